// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Settings.h"

#include "directory/ndk_u.h"
#include "platform/core/InstalledFiles.h"
#include "settings/IniFile.h"

#include <QDir>

namespace {

// Section names of the INI file. SaveSettings writes only under kSettings; kSchool is only read.
const QString kSettings = QStringLiteral("Einstellungen");
const QString kSchool = QStringLiteral("Schule");

// The single instance that Settings() returns. TSettings holds a std::atomic, so it cannot be
// copy-assigned, and ResetSettings restores it field by field instead.
TSettings g_settings;

// Places a dotted name under the given tree; a full name stays as it is.
QString fullNameInTree(TNDK& ndk, const QString& name, const QString& treeRoot)
{
    // The first TreeRoot().size() characters of full are taken as the facade's current tree root.
    // For a dotted name, that prefix is replaced by the configured treeRoot.
    const QString full = ndk.DNToFullName(name);
    if (name.contains(QLatin1Char('\\')))
        return full;
    return treeRoot + full.mid(ndk.TreeRoot().size());
}

// "\\SRV\DATA\Projekte" -> "DATA" and "Projekte".
QString dropThroughBackslash(const QString& text, int times)
{
    // Each pass drops everything up to and including the next backslash. When none is left, the
    // rest becomes empty, and stays empty on later passes. With times 0 the text comes back
    // unchanged.
    QString rest = text;
    for (int i = 0; i < times; ++i) {
        const qsizetype bs = rest.indexOf(QLatin1Char('\\'));
        rest = bs < 0 ? QString() : rest.mid(bs + 1);
    }
    return rest;
}

} // namespace

TSettings& Settings()
{
    return g_settings;
}

void ResetSettings()
{
    TSettings& s = g_settings;
    s.IniFileName.clear();
    s.LoginName.clear();
    s.ProjectsOU.clear();
    s.OwnerOU.clear();
    s.ProjectRoot.clear();
    s.TreeName.clear();
    s.FolderFlags.clear();
    s.ShowInfo = false;
    // Three empty entries, as in the field's initializer; SaveSettings reads positions 0 to 2.
    s.MemberOUs = QStringList{QString(), QString(), QString()};
    s.WindowTitle.clear();
    s.ConfiguredSpaceLimit = 0;
    s.IconIndex = 0;
    s.InstitutionName.clear();
    s.InstitutionPlace.clear();
    s.AdminGroup.clear();
    s.SeeAllProjects = false;
    s.AdministersProjects = false;
    s.CanEditSettings = false;
    s.CanManageProjects = false;
    s.FormColor = 0;
    s.ScanFinished = false;
    s.SettingsChanged = false;
}

QString Defaults::WindowTitle()
{
    return QStringLiteral("Projekte - Projekte verwalten") + QString(80, QLatin1Char(' ')) + Version;
}

QString IniFileNameFor(const QStringList& arguments, const QString& programDir)
{
    if (arguments.isEmpty())
        return ConfigFileFor(programDir, Defaults::ProgramName + QStringLiteral(".ini"));
    const QString& name = arguments.first();
    // A slash, backslash or colon counts as naming a folder, so "D:schule.ini" is taken as given.
    // "schule.ini" goes through ConfigFileFor.
    const bool hasFolder
        = name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':'));
    return hasFolder ? name : ConfigFileFor(programDir, name);
}

void LoadSettings(const QString& fileName, TNDK& ndk)
{
    TSettings& s = g_settings;
    // The constructor throws on an unreadable file before any field of s is assigned, so the
    // settings keep their previous values.
    const TMemIniFile ini(fileName);

    s.InstitutionName = ini.ReadString(kSchool, QStringLiteral("Name"), QString());
    s.InstitutionPlace = ini.ReadString(kSchool, QStringLiteral("Ort"), QString());

    // Dotted names belong to the configured tree, not to whatever tree the controls name before
    // the start-up hands them the configured one.
    s.TreeName = ini.ReadString(kSettings, QStringLiteral("Tree"), Defaults::TreeName);
    // Built from the bare TreeName read just above; with the default tree this gives
    // NDS:\\SCHULNETZ.
    const QString treeRoot = QStringLiteral("NDS:\\\\") + s.TreeName;
    s.ProjectsOU = fullNameInTree(ndk, ini.ReadString(kSettings, QStringLiteral("OU"), QStringLiteral("Projekte.Unterricht")), treeRoot);
    s.OwnerOU = fullNameInTree(ndk, ini.ReadString(kSettings, QStringLiteral("Owner"), QStringLiteral("Lehrer.Unterricht")), treeRoot);
    s.ConfiguredSpaceLimit = ini.ReadInteger(kSettings, QStringLiteral("SpaceLimit"), 0);
    // A blank or whitespace-only value leaves AdminGroup empty instead of being converted, so the
    // empty value keeps its meaning.
    const QString admins = ini.ReadString(kSettings, QStringLiteral("Admins"), QString()).trimmed();
    s.AdminGroup = admins.isEmpty() ? QString() : fullNameInTree(ndk, admins, treeRoot);

    s.ProjectRoot = ini.ReadString(kSettings, QStringLiteral("Pfad"), QString());
    if (s.ProjectRoot.isEmpty()) {
        const QString volume = dropThroughBackslash(TNDK::ServerVolumeOf(Defaults::ProjectPath).mid(2), 1);
        TNDSList connections;
        ndk.ListConnections(connections);
        for (const TNDSItem& item : connections) {
            if (item.Text.compare(volume, Qt::CaseInsensitive) == 0)
                s.ProjectRoot = item.Object.EntryName; // the last match wins
        }
        // The path after server and volume is appended. For the default "\\SRV1\DATA\Projekte",
        // mid(2) gives "SRV1\DATA\Projekte" and two drops leave "Projekte". When no connection
        // matched, ProjectRoot is just "\Projekte".
        s.ProjectRoot += QLatin1Char('\\') + dropThroughBackslash(Defaults::ProjectPath.mid(2), 2);
    }

    // Member containers are kept as read, in dotted form, unlike ProjectsOU and OwnerOU.
    s.MemberOUs = QStringList{
        ini.ReadString(kSettings, QStringLiteral("Auswahl_1"), QStringLiteral("Lehrer.Unterricht")),
        ini.ReadString(kSettings, QStringLiteral("Auswahl_2"), QStringLiteral("Schueler.Unterricht")),
        ini.ReadString(kSettings, QStringLiteral("Auswahl_3"), QString()),
    };
    // Only "true" in any letter case switches the info on; "1" or "yes" give false.
    s.ShowInfo = ini.ReadString(kSettings, QStringLiteral("ShowInfo"), QStringLiteral("false")).toUpper()
        == QLatin1String("TRUE");
    s.FolderFlags = ini.ReadString(kSettings, QStringLiteral("Flags"), QStringLiteral("+DI +RI"));
    s.IconIndex = ini.ReadInteger(kSettings, QStringLiteral("Icon"), 0);
    s.WindowTitle = ini.ReadString(kSettings, QStringLiteral("Title"), Defaults::WindowTitle());
}

void SaveSettings(const QString& fileName)
{
    const TSettings& s = g_settings;
    // The constructor reads the existing file, so keys not written here (Tree, Admins, Icon,
    // Title, the Schule section) keep their lines. A read failure throws before anything is
    // written.
    TMemIniFile ini(fileName);
    ini.WriteString(kSettings, QStringLiteral("Pfad"), s.ProjectRoot);
    ini.WriteString(kSettings, QStringLiteral("OU"), TNDK::FullNameToDN(s.ProjectsOU));
    ini.WriteString(kSettings, QStringLiteral("Owner"), TNDK::FullNameToDN(s.OwnerOU));
    // The first member entry is always written, even when empty.
    ini.WriteString(kSettings, QStringLiteral("Auswahl_1"), TNDK::FullNameToDN(s.MemberOUs.value(0)));
    for (int i = 1; i < 3; ++i) {
        const QString key = QStringLiteral("Auswahl_%1").arg(i + 1);
        const QString value = s.MemberOUs.value(i);
        // An empty second or third entry removes its key instead of leaving an empty value.
        if (value.isEmpty())
            ini.DeleteKey(kSettings, key);
        else
            ini.WriteString(kSettings, key, TNDK::FullNameToDN(value));
    }
    ini.WriteString(kSettings, QStringLiteral("ShowInfo"), s.ShowInfo ? QStringLiteral("true") : QStringLiteral("false"));
    // Stored in kilobytes, as LoadSettings reads it.
    ini.WriteInteger(kSettings, QStringLiteral("SpaceLimit"), s.ConfiguredSpaceLimit);
    ini.WriteString(kSettings, QStringLiteral("Flags"), s.FolderFlags);
    ini.UpdateFile();
}
