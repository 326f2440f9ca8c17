// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSettings>

class QString;
class QWidget;

// The user's own settings of the program (never the shared INI file): the export folder, the
// windows' places.
QSettings UserSettings();

// Gives a top-level window, when it is first shown, the size and position it had when the user
// last closed it (under key in UserSettings), and saves them each time it is hidden. Until then
// the window keeps the size its construction gave it; a saved size below its minimum is raised
// to it by the window itself.
void RememberWindowGeometry(QWidget* window, const QString& key);
