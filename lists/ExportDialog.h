// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/ListExport.h"

#include <QString>
#include <functional>

class QWidget;

// The export of a list window: asks for the file in the save dialog (the four types, .xls first;
// a typed suffix of a known type wins over the chosen type), then writes it through
// ExportWithOverwriteCheck. Returns the path written, or an empty string when nothing was.
QString ExportThroughDialog(QWidget* parent, const QString& suggestedName,
                            const std::function<void(const QString& path, TListFormat format)>& write);
