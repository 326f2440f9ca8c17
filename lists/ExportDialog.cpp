// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/ExportDialog.h"

#include "platform/core/MessageDlg.h"
#include "platform/gui/FileDialog.h"

// Drives a list export from the save dialog. It suggests a dated name and offers only the file
// types that fit the list's length. It takes the format from a typed suffix, or else from the
// chosen type. It refuses an overlong .xls, and it passes everything else to the overwrite check
// and the caller's writer.
QString DatedExportName(const QString& baseName, const QDate& date)
{
    return baseName + QLatin1Char('_') + date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString ExportThroughDialog(QWidget* parent, const QString& baseName, qsizetype sheetRows,
                            const std::function<void(const QString& path, TListFormat format)>& write)
{
    QString filter;
    const QString path
        = TFileDialog::GetSaveFileName(parent, ExportDialogTitle, DatedExportName(baseName, QDate::currentDate()),
                                       ExportDialogFiltersFor(sheetRows), &filter);
    if (path.isEmpty())
        return {};
    // Example: "a.ods" with the .xlsx type chosen gives Ods, and "a.txt" gives the chosen type.
    const TListFormat format = ListFormatOf(path, ListFormatOfFilter(filter));
    // Typing ".xls" by hand gets past the shortened type list, so the length is checked again
    // here.
    if (format == TListFormat::Xls && sheetRows > XlsSheetRows) {
        // Refused before the overwrite question: an existing file stays as it is.
        ShowError(EXlsTooLong(sheetRows).message());
        return {};
    }
    return ExportWithOverwriteCheck(path, [&](const QString& target) { write(target, format); }) ? path : QString();
}
