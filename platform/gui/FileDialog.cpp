// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/FileDialog.h"

#include "platform/gui/WindowGeometry.h"

#include "platform/core/DateTime.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QRegularExpression>

std::optional<QString> TFileDialog::s_nextFileName;
QString TFileDialog::s_nextFilter;
QString TFileDialog::s_lastPresetName;

namespace {
const QString kLastFolderKey = QStringLiteral("Export/LastFolder");
const QString kLastTypeKey = QStringLiteral("Export/LastType");

void RememberChoice(const QString& fileName, const QString& filter)
{
    if (fileName.isEmpty())
        return;
    QSettings settings = UserSettings();
    settings.setValue(kLastFolderKey, QFileInfo(fileName).absolutePath());
    settings.setValue(kLastTypeKey, filter);
}

QString WithSuffix(const QString& fileName, const QString& defaultSuffix)
{
    if (fileName.isEmpty() || defaultSuffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + defaultSuffix;
}

// "xlsx" of "Excel-Arbeitsmappe (*.xlsx)": the first mask's suffix; empty for a mask like "*".
QString SuffixOfFilter(const QString& filter)
{
    static const QRegularExpression firstMask(QStringLiteral("\\(\\*\\.([^ )*?]+)"));
    return firstMask.match(filter).captured(1);
}
// Qt's file model writes sizes and dates in the system's locale ("2.62 KiB", "17 Dec" under
// LANG=C); the program speaks German whatever the desktop does.
class TGermanFileColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale german = ProgramLocale();
        if (index.column() == 1)
            return files->isDir(source) ? QString() : german.formattedDataSize(files->size(source));
        return german.toString(files->lastModified(source), QLocale::ShortFormat);
    }
};
} // namespace

QString TFileDialog::GetSaveFileName(QWidget* parent, const QString& title, const QString& presetName,
                                     const QStringList& filters, QString* selectedFilter)
{
    s_lastPresetName = presetName;
    const QString preselected = filters.value(0);
    if (s_nextFileName) {
        const QString filter = s_nextFilter.isEmpty() ? preselected : s_nextFilter;
        const QString answer = WithSuffix(*s_nextFileName, SuffixOfFilter(filter));
        s_nextFileName.reset();
        s_nextFilter.clear();
        RememberChoice(answer, filter);
        if (selectedFilter)
            *selectedFilter = answer.isEmpty() ? QString() : filter;
        return answer;
    }
    QFileDialog dialog(parent, title, LastFolder());
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    // Qt's own dialog, in German: a desktop's dialog follows the desktop's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setProxyModel(new TGermanFileColumns(&dialog));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks itself before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters(filters);
    // The real dialog opens on the type chosen last; answered dialogs keep the first, so that
    // a test's answer does not depend on the one before.
    const QString lastType = LastFilter();
    const QString shown = filters.contains(lastType) ? lastType : preselected;
    dialog.selectNameFilter(shown);
    if (!presetName.isEmpty())
        dialog.selectFile(WithSuffix(presetName, SuffixOfFilter(shown)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // The suffix of the type chosen last, not the dialog's default suffix, which would have to
    // follow every change of the type box.
    const QString filter = dialog.selectedNameFilter();
    const QString chosen = WithSuffix(dialog.selectedFiles().constFirst(), SuffixOfFilter(filter));
    RememberChoice(chosen, filter);
    if (selectedFilter)
        *selectedFilter = filter;
    return chosen;
}

QString TFileDialog::LastFilter()
{
    return UserSettings().value(kLastTypeKey).toString();
}

QString TFileDialog::LastFolder()
{
    const QString folder = UserSettings().value(kLastFolderKey).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void TFileDialog::SetNextFileName(const QString& fileName, const QString& filter)
{
    s_nextFileName = fileName;
    s_nextFilter = filter;
}

QString TFileDialog::LastPresetName()
{
    return s_lastPresetName;
}
