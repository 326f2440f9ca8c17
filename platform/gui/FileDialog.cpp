// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

std::optional<QString> TFileDialog::s_nextFileName;
QString TFileDialog::s_lastPresetName;

namespace {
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
        const QString answer = *s_nextFileName;
        s_nextFileName.reset();
        return WithSuffix(answer, defaultSuffix);
    }
    QFileDialog dialog(parent, title, QString(), filter);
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
    return dialog.selectedFiles().constFirst();
}

void TFileDialog::SetNextFileName(const QString& fileName)
{
    s_nextFileName = fileName;
}

QString TFileDialog::LastPresetName()
{
    return s_lastPresetName;
}
