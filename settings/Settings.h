// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

class TNDK;

// The program's configuration and process-wide state. Directory names are full names in memory
// and dotted names in the file. Everything belongs to the main thread except ScanFinished, which
// the folder scan sets.
struct TSettings
{
    QString IniFileName;
    QString LoginName; // full directory name of the logged-in user
    QString ProjectsOU; // full name
    QString OwnerOU; // full name
    QString ProjectRoot; // UNC path
    QString TreeName; // bare name after loading; "NDS:\\" + name after start-up
    QString FolderFlags;
    bool ShowInfo = false;
    QStringList MemberOUs{QString(), QString(), QString()}; // dotted or empty
    QString WindowTitle;
    int ConfiguredSpaceLimit = 0; // KB; 0 = no restriction offered
    int IconIndex = 0;
    QString InstitutionName;
    QString InstitutionPlace;
    QString AdminGroup; // "Admins", full name; empty: the login name decides (AdministrationByName)
    bool SeeAllProjects = false;
    bool AdministersProjects = false; // sees every project and may delete any
    bool CanEditSettings = false;
    bool CanManageProjects = false;
    unsigned FormColor = 0; // RGB of the main window's background
    std::atomic<bool> ScanFinished{false};
    bool SettingsChanged = false;
};

// The one instance of the running program.
TSettings& Settings();
// Puts every value back to its state before start-up (for tests that start the window twice).
void ResetSettings();

namespace Defaults {
inline const QString ProgramName = QStringLiteral("Velmora");
inline const QString Version = QStringLiteral("27.03.04");
// The tree the directory controls name before start-up, and the default of "Tree".
inline const QString TreeName = QStringLiteral("SCHULNETZ");
// Only the volume and folder parts take part in deriving ProjectRoot.
inline const QString ProjectPath = QStringLiteral("\\\\SRV1\\DATA\\Projekte");
QString WindowTitle();
} // namespace Defaults

// The INI file for the command-line arguments (without the program name): the first argument,
// in the program's folder when it names no folder; without arguments "Velmora.ini" there. A
// name not in the program's folder is taken from the installation's configuration folder when
// it is there (ConfigFileFor).
QString IniFileNameFor(const QStringList& arguments, const QString& programDir);

// Fill Settings() from the file; missing keys take their defaults. Needs the facade for the name
// conversions and the session's connections. A file that exists but cannot be read throws before
// any setting changes.
void LoadSettings(const QString& fileName, TNDK& ndk);
// Write the settings the dialog edits; everything else in the file stays as it was. Throws on
// failure, also when the file cannot be read, with the old file untouched.
void SaveSettings(const QString& fileName);
