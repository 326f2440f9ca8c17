// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/ExportDialog.h"

#include "platform/gui/FileDialog.h"

QString ExportThroughDialog(QWidget* parent, const QString& suggestedName,
                            const std::function<void(const QString& path, TListFormat format)>& write)
{
    QString filter;
    const QString path
        = TFileDialog::GetSaveFileName(parent, ExportDialogTitle, suggestedName, ExportDialogFilters, &filter);
    if (path.isEmpty())
        return {};
    const TListFormat format = ListFormatOf(path, ListFormatOfFilter(filter));
    return ExportWithOverwriteCheck(path, [&](const QString& target) { write(target, format); }) ? path : QString();
}
