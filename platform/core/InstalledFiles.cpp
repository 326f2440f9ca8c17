// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/InstalledFiles.h"

#include <QDir>
#include <QFileInfo>

QString InstalledConfigDir(const QString& programDir)
{
    // A relative VELMORA_INSTALLED_CONFIG_DIR is taken from the program's folder, and cleanPath
    // removes the ".." steps this leaves.
    return QDir::cleanPath(QDir(programDir).absoluteFilePath(QStringLiteral(VELMORA_INSTALLED_CONFIG_DIR)));
}

QString ConfigFileFor(const QString& programDir, const QString& name)
{
    const QString beside = QDir(programDir).absoluteFilePath(name);
    // The copy beside the program wins even when the installed folder holds one too.
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = QDir(InstalledConfigDir(programDir)).absoluteFilePath(name);
    return QFileInfo::exists(installed) ? installed : beside;
}
