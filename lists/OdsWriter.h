// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/ListSheet.h"

#include <QByteArray>
#include <QString>

// A worksheet as an OpenDocument spreadsheet (.ods) for LibreOffice, Gnumeric and Excel: typed
// cells with their number formats, column widths, the cell looks, and the page setup with header,
// footer and the head row repeated on every printed page.

// The complete file: a zip archive whose first entry is the uncompressed "mimetype", as readers
// that sniff the type expect. Throws EVelmoraError when the archive cannot be built.
QByteArray OdsFileBytes(const TSheet& sheet);

// Writes OdsFileBytes to path; an existing file is replaced only by the complete new one.
// Throws ESheetSaveError.
void WriteOdsFile(const TSheet& sheet, const QString& path);
