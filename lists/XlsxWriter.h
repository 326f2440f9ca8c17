// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/ListSheet.h"

#include <QString>

// Writes sheet as an Excel workbook (.xlsx) with libxlsxwriter: typed cells with their number
// formats, the columns' widths and alignment, bold heads and titles, framed and shaded heads, and
// the sheet's page setup (A4, orientation, margins, header, footer, the head row repeated on every
// printed page). The workbook is finished in a temporary folder and then saved whole with
// SaveSheetFile, so a failure never leaves a partial file or replaces an existing one.
// Throws ESheetSaveError with a German cause.
void WriteXlsxFile(const TSheet& sheet, const QString& path);
