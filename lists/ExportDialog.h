// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/ListExport.h"

#include <QDate>
#include <QString>
#include <functional>

class QWidget;

// The export of a list window: asks for the file in the save dialog (the four types, .xls first;
// a typed suffix of a known type wins over the chosen type), then writes it through
// ExportWithOverwriteCheck. The dialog suggests baseName with today's date
// ("Projektliste_2026-12-17"). sheetRows: the rows the list takes in a .xls sheet; a list too long
// for one is offered the other types only, and a typed ".xls" is refused with a message before
// anything is written. Returns the path written, or an empty string when
// nothing was.
QString ExportThroughDialog(QWidget* parent, const QString& baseName, qsizetype sheetRows,
                            const std::function<void(const QString& path, TListFormat format)>& write);

// The name the save dialog suggests: "<baseName>_<yyyy-MM-dd>".
QString DatedExportName(const QString& baseName, const QDate& date);
