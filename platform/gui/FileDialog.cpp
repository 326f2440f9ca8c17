// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

std::optional<QString> TFileDialog::s_nextFileName;
QString TFileDialog::s_lastPresetName;

namespace {
const QString kLastFolderKey = QStringLiteral("Export/LastFolder");

QSettings UserSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmora"),
                     QStringLiteral("Velmora"));
}

void RememberFolder(const QString& fileName)
{
    if (!fileName.isEmpty())
        UserSettings().setValue(kLastFolderKey, QFileInfo(fileName).absolutePath());
}

QString WithSuffix(const QString& fileName, const QString& defaultSuffix)
{
    if (fileName.isEmpty() || defaultSuffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + defaultSuffix;
}
} // namespace

QString TFileDialog::GetSaveFileName(QWidget* parent, const QString& title, const QString& presetName,
                                     const QString& filter, const QString& defaultSuffix)
{
    s_lastPresetName = presetName;
    if (s_nextFileName) {
        const QString answer = WithSuffix(*s_nextFileName, defaultSuffix);
        s_nextFileName.reset();
        RememberFolder(answer);
        return answer;
    }
    QFileDialog dialog(parent, title, LastFolder(), filter);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks itself before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(defaultSuffix);
    if (!presetName.isEmpty())
        dialog.selectFile(presetName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString chosen = dialog.selectedFiles().constFirst();
    RememberFolder(chosen);
    return chosen;
}

QString TFileDialog::LastFolder()
{
    const QString folder = UserSettings().value(kLastFolderKey).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void TFileDialog::SetNextFileName(const QString& fileName)
{
    s_nextFileName = fileName;
}

QString TFileDialog::LastPresetName()
{
    return s_lastPresetName;
}
