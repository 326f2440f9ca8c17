// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class QAction;
class QMainWindow;
class QUrl;

// The German manual, an HTML page: installed beside the package's documentation (found from the
// program's folder, as the configuration is), else the source tree's for a program run from its
// build folder.
QString ManualFile(const QString& programDir);

// Shows the manual in the desktop's browser. Throws EVelmoraError naming the file when it is missing.
void OpenManual(const QString& programDir);
// Tests see the address instead of a browser starting; nullptr restores the desktop's.
void SetManualOpener(std::function<void(const QUrl&)> opener);

// Puts "Hilfe" with F1 first into the window's "?" menu; the key works wherever the focus is in
// the window.
QAction* AddHelpEntry(QMainWindow& window, const QString& programDir);
