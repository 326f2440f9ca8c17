// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli: lists, creates, changes and deletes projects from the command line, with the
// window's settings, login, rights and refusals. Exit codes in README.md.
#include "cli/Apply.h"
#include "cli/Export.h"
#include "cli/Report.h"
#include "cli/Stats.h"
#include "directory/ndk_u.h"
#include "lists/ListExport.h"
#include "main/Catalogue.h"
#include "main/ProjectOps.h"
#include "main/ProjectRules.h"
#include "platform/core/Csv.h"
#include "platform/core/Errors.h"
#include "platform/network/OpenNetwork.h"
#include "platform/network/controls/NetworkBackend.h"
#include "platform/network/ldap/LdapConnection.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "settings/Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

// The codes returned by Guarded and the commands, with the same numbers kProgramHelp tells the
// user. CmdMembers and CmdApply return ExitRefused themselves when some users or rows failed while
// the rest went on.
enum ExitCode : int { ExitOk = 0, ExitOther = 1, ExitUsage = 2, ExitRefused = 3, ExitNetwork = 4 };

// One stream on stdout for the whole run, made on first use. main flushes it and checks its status
// before exiting.
QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

// The stream for messages, progress and prompts, so stdout carries only results a script reads.
QTextStream& Err()
{
    static QTextStream err(stderr);
    return err;
}

// Messages separate their lines by carriage returns, as the window's boxes take them.
QString Lines(QString text)
{
    // Pairs are replaced first, so "\r\n" becomes one line break and not two: "a\r\nb\rc" gives
    // "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// A refusal: the window's text, exit code 3.
struct TRefused
{
    // Passed through Lines by Guarded before it is printed to stderr.
    QString Text;
};

// A wrong command line: the text and the usage of the command, exit code 2.
struct TUsage
{
    QString Text;
};

// apply --dry-run (or without --yes): each row's command checks all it checks before it writes,
// then stops; what it would have changed is noted in the run's listing for the rows after it.
bool g_checkOnly = false;

void Progress(const QString& text)
{
    // Only a person watching needs to see the steps; scripts read stdout and the exit code.
    if (isatty(STDERR_FILENO))
        Err() << text << Qt::endl;
}

// The help printed for "--help", "-h", or "help" alone or followed by an unknown word. Each
// command's own help is built from kCommands by CommandHelp.
const QString kProgramHelp
    = QStringLiteral("Aufruf: velmora-cli [--ini DATEI] BEFEHL [ARGUMENTE] [OPTIONEN]\n"
                     "\n"
                     "Projekte verwalten wie im Fenster von Velmora: dieselbe Inidatei, dieselbe Anmeldung,\n"
                     "dieselben Rechte und Ablehnungen.\n"
                     "\n"
                     "Befehle:\n"
                     "  list [--no-stats]                      Projekte mit Ordnerstatistik auflisten\n"
                     "  show NAME                              ein Projekt mit seinen Mitgliedern zeigen\n"
                     "  report [--days N] [--threshold P] [--output DATEI.xls|.xlsx|.ods|.csv [--yes]]\n"
                     "                                         Jahresrückblick\n"
                     "  create NAME --owner BENUTZER [--space-mb N | --no-limit] [--yes]\n"
                     "                                         Projekt anlegen\n"
                     "  delete NAME [--yes]                    Projekt löschen (nur mit leerem Projektordner)\n"
                     "  members add|remove NAME BENUTZER...    Mitglieder hinzufügen oder entfernen\n"
                     "  members add NAME --container CONTAINER alle Benutzer eines Containers hinzufügen\n"
                     "  owner NAME BENUTZER [--yes]            Eigentümer ändern\n"
                     "  space NAME (--mb N | --none)           Platzbeschränkung ändern\n"
                     "  apply DATEI.csv [--dry-run] [--yes]    Änderungen zeilenweise aus einer CSV-Datei\n"
                     "  export projects|members [NAME] --output DATEI.xls|.xlsx|.ods|.csv [--yes]\n"
                     "                                         Projekt- oder Mitgliederliste als Tabelle\n"
                     "\n"
                     "Optionen für alle Befehle:\n"
                     "  --ini DATEI   die Inidatei (wie das Argument des Programms; ohne Ordner im Programmordner)\n"
                     "  --help        Hilfe zum Befehl\n"
                     "\n"
                     "Benutzer werden mit Punkten geschrieben (lehrer1.Lehrer.SCHULE).\n"
                     "Rückgabewerte: 0 erledigt, 2 falscher Aufruf, 3 abgelehnt, 4 Netz- oder Verzeichnisfehler,\n"
                     "1 anderer Fehler.\n");

// A command's name, synopsis and description as UTF-8 literals, used both to look the command up
// and to build its help.
struct TCommandInfo
{
    const char* Name;
    const char* Synopsis;
    const char* Description;
};

// The commands known by name. Each entry also needs a row in Run's table, and the five commands
// apply can run are looked up here by name as well.
const TCommandInfo kCommands[] = {
    {"list", "list [--format table|json|csv] [--no-stats]",
     "Listet die Projekte, die Sie sehen dürfen, mit der Ordnerstatistik des Fensters (Ordner, Dateien,\n"
     "Größe, letzte Änderung, Belegung). --no-stats lässt die Ordner ungezählt."},
    {"show", "show NAME [--format table|json|csv]", "Zeigt ein Projekt mit seinen Mitgliedern."},
    {"report",
     "report [--days N] [--threshold P] [--format table|json|csv | --output DATEI.xls|.xlsx|.ods|.csv [--yes]]",
     "Jahresrückblick: leere Projekte, Projekte ohne Änderung seit N Tagen (365), Projekte ohne\n"
     "Eigentümer, Projekte über der Platzbeschränkung oder ab P % belegt (90), Gruppen ohne\n"
     "Projektordner und Ordner ohne Gruppe; je Abschnitt eine Tabelle.\n"
     "Mit --output wird der Bericht als Datei geschrieben wie der Export im Fenster; die Endung wählt\n"
     "das Format: .xlsx, .ods, .csv (alle Abschnitte als eine Tabelle, erste Spalte \"Abschnitt\",\n"
     "Semikolon); jede andere Endung ergibt die Exceltabelle (.xls). Eine vorhandene Datei wird nur\n"
     "mit --yes überschrieben."},
    {"create", "create NAME --owner BENUTZER [--space-mb N | --no-limit] [--yes]",
     "Legt ein Projekt an: Gruppe, Projektordner, Eigentümer als Mitglied, Platzbeschränkung.\n"
     "Ohne --space-mb und --no-limit gilt die voreingestellte Platzbeschränkung der Inidatei.\n"
     "Ohne --yes wird die Frage des Fensters gezeigt und nichts angelegt."},
    {"delete", "delete NAME [--yes]",
     "Löscht ein eigenes Projekt (als Administrator jedes), wenn sein Projektordner leer ist.\n"
     "Ohne --yes wird die Frage des Fensters gezeigt und nichts gelöscht."},
    {"members", "members add|remove NAME BENUTZER... | members add NAME --container CONTAINER",
     "Fügt Benutzer dem Projekt hinzu oder entfernt sie; der Eigentümer bleibt Mitglied.\n"
     "Mit --container kommen alle Benutzer hinzu, die direkt im Container stehen (eine Klasse);\n"
     "wer schon Mitglied ist, wird übergangen."},
    {"owner", "owner NAME BENUTZER [--yes]",
     "Macht BENUTZER zum Eigentümer des Projekts (und zu seinem Mitglied).\n"
     "Ohne --yes wird die Frage des Fensters gezeigt und nichts geändert."},
    {"space", "space NAME (--mb N | --none)",
     "Setzt die Platzbeschränkung des Projektordners auf N MB oder hebt sie auf, in den Grenzen des Fensters."},
    {"apply", "apply DATEI.csv [--dry-run] [--yes]",
     "Führt die Zeilen einer CSV-Datei aus (Spalten action;project;owner;space_mb;users, siehe README).\n"
     "Jede Zeile läuft wie ihr Befehl; eine fehlgeschlagene Zeile hält die folgenden nicht auf.\n"
     "--dry-run prüft jede Zeile wie der echte Lauf (Namen, Zahlen, Benutzer, Projekte, Rechte) und\n"
     "ändert nichts; ohne --yes ebenso. Benutzernamen mit Leerzeichen stehen in Anführungszeichen."},
    {"export", "export projects|members [NAME] --output DATEI.xls|.xlsx|.ods|.csv [--yes]",
     "Schreibt die Projektliste oder die Mitgliederliste des Projekts NAME als Tabelle, wie der\n"
     "Export im Fenster, mit der Ordnerstatistik. Die Endung der Datei wählt das Format: .xlsx\n"
     "(Excel-Arbeitsmappe), .ods (OpenDocument-Tabelle), .csv (nur die Tabelle, Semikolon); jede\n"
     "andere Endung ergibt die Exceltabelle (.xls) des Fensters. Eine vorhandene Datei wird nur mit\n"
     "--yes überschrieben. Mit --output - geht die Exceltabelle auf die Standardausgabe."},
};

// Matches the command name exactly, with letter case. Anything else gives nullptr, which Run and
// "help COMMAND" treat as unknown.
const TCommandInfo* FindCommand(const QString& name)
{
    for (const TCommandInfo& c : kCommands)
        if (name == QLatin1String(c.Name))
            return &c;
    return nullptr;
}

// The command's synopsis and description, followed by options, which Parse builds from the
// command's option list.
QString CommandHelp(const TCommandInfo& c, const QString& options)
{
    return QStringLiteral("Aufruf: velmora-cli [--ini DATEI] ") + QString::fromUtf8(c.Synopsis) + QStringLiteral("\n\n")
        + QString::fromUtf8(c.Description) + QStringLiteral("\n") + options;
}

// ---- Output -------------------------------------------------------------------------------

enum class TFormat { Table, Json, Csv };

// QCommandLineParser returns an empty text for an option that was not given, so no --format means
// the table.
TFormat ParseFormat(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("table"))
        return TFormat::Table;
    if (text == QLatin1String("json"))
        return TFormat::Json;
    if (text == QLatin1String("csv"))
        return TFormat::Csv;
    throw TUsage {QStringLiteral("Unbekanntes Format %1 (table, json oder csv)").arg(text)};
}

// Rows of text under heads; columns as wide as their widest cell.
void PrintTable(const QStringList& heads, const QList<QStringList>& rows)
{
    // Columns start as wide as their heads and grow to their widest cell. Cells past the last head
    // leave the widths alone.
    QList<qsizetype> widths;
    for (const QString& head : heads)
        widths.append(head.size());
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    // Columns are parted by two spaces with no indent. Only the last cell is left unpadded, so
    // lines end without trailing blanks.
    const auto line = [&](const QStringList& cells) {
        QString text;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0)
                text += QStringLiteral("  ");
            text += i + 1 < cells.size() ? cells[i].leftJustified(widths[i]) : cells[i];
        }
        Out() << text << '\n';
    };
    line(heads);
    for (const QStringList& row : rows)
        line(row);
}

// ---- The session: settings, login and rights as the window's start-up makes them --------------

// A create or delete that an earlier run left part way: taken back or finished; the rest named on
// stderr (list shows them too). A failure here is the command's own to meet.
void FinishInterrupted(TNDK& ndk)
{
    // Any failure here is swallowed: the command that follows meets the same network and reports
    // the failure itself.
    try {
        for (const TIncompleteProject& p : FinishInterruptedProjects(ndk)) {
            // Only the login's own incomplete projects are named.
            if (p.Own)
                Err() << QStringLiteral("Unvollständiges Projekt ") << p.Name << QStringLiteral(": ") << p.Missing
                      << Qt::endl;
        }
    } catch (const std::exception&) {
    }
}

// What StartUp builds; TNet keeps it until the command ends.
struct TSession
{
    // Owned by the session. Every command reaches it through TNet's call operator.
    std::unique_ptr<TNDK> Ndk;
    // One command reads each entry once, however long it runs; its own changes are read anew.
    std::shared_ptr<void> HeldReads;
};

// Builds the session in the window's order. The INI file must exist before the network is opened,
// reads are held before settings load, the tree is set before the login name is asked, and rights
// are worked out last from the loaded paths.
TSession StartUp(const QStringList& iniArguments, const QString& programDir)
{
    TSettings& s = Settings();
    s.IniFileName = IniFileNameFor(iniArguments, programDir);
    if (!QFileInfo(s.IniFileName).isFile())
        throw std::runtime_error(
            (QStringLiteral("Inidatei ") + s.IniFileName + QStringLiteral(" nicht gefunden")).toStdString());
    TSession session;
    session.Ndk = std::make_unique<TNDK>(OpenNetwork(programDir));
    TNDK& ndk = *session.Ndk;
    session.HeldReads = ndk.HoldReads();
    LoadSettings(s.IniFileName, ndk);
    // The tree name from the INI file gets the prefix the directory wants: a tree T becomes
    // NDS:\\T.
    s.TreeName = QStringLiteral("NDS:\\\\") + s.TreeName;
    ndk.SetTree(s.TreeName);
    s.LoginName = ndk.GetLoginName(1);
    SetAdministration(ndk);
    // Settings count as editable when the effective rights on the program folder include W.
    s.CanEditSettings = ndk.EffectiveRights(QDir::toNativeSeparators(programDir)).contains(QLatin1Char('W'));
    s.CanManageProjects = MayManageProjects(ndk.EffectiveRights(s.ProjectRoot),
                                            ndk.MayCreateEntry(s.ProjectsOU, QStringLiteral("Group")));
    // Finishing earlier runs changes the directory, so it is tried only with the right to manage
    // projects.
    if (s.CanManageProjects)
        FinishInterrupted(ndk);
    return session;
}

// Logs in on first use: help and usage errors need neither the INI file nor the network.
class TNet
{
public:
    // Only stores the arguments; nothing is read until the first call.
    TNet(QStringList iniArguments, QString programDir)
        : m_ini(std::move(iniArguments))
        , m_dir(std::move(programDir))
    {
    }
    // The first call logs in. A StartUp that throws leaves no session, so a later call tries
    // again; every other call returns the same TNDK.
    TNDK& operator()()
    {
        if (!m_session.Ndk)
            m_session = StartUp(m_ini, m_dir);
        return *m_session.Ndk;
    }

private:
    QStringList m_ini;
    QString m_dir;
    TSession m_session;
};

// Throws the window's refusal, naming ProjectRoot, when StartUp found no right to manage projects.
// Commands call it after net(), once the right is known.
void RequireManageRight()
{
    const TSettings& s = Settings();
    if (!s.CanManageProjects)
        throw TRefused {ManageRefusedText(s.ProjectRoot)};
}

// One project as a user sees it in the window's list.
struct TListed
{
    QString Name;
    QString Group; // full name
    QString OwnerAttribute; // full name or empty
    bool Planned = false; // made by an earlier row of a dry run: not in the directory
};

// The visibility test for a single owner full name, used where one owner is known rather than a
// group's owner list.
bool IsListedFor(const QString& owner)
{
    const TSettings& s = Settings();
    return s.SeeAllProjects || IsProjectVisibleTo(owner, s.LoginName, s.AdministersProjects);
}

// Stable, so projects whose names ProjectNameLess deems equal keep the directory's order.
void SortListed(QList<TListed>& projects)
{
    std::stable_sort(projects.begin(), projects.end(),
                     [](const TListed& a, const TListed& b) { return ProjectNameLess(a.Name, b.Name); });
}

// apply lists the projects container once, not once per row (with every group's owner read):
// the rows' own creates, deletes and owner changes keep the list current, and a failed row drops
// it, so that the next row lists the directory again.
struct TRunListing
{
    // Set only by apply, so the first listing of a run is kept.
    bool Keep = false;
    // Empty when nothing has been listed yet or a failed row dropped the list; VisibleProjects
    // then asks the directory.
    std::optional<QList<TListed>> Projects;
};
TRunListing g_runListing;

// Returns the run's kept list when there is one. Otherwise it lists every group in ProjectsOU,
// keeps those the login sees, sorts them by name and, during apply, keeps a copy for the rows
// after.
QList<TListed> VisibleProjects(TNDK& ndk)
{
    if (g_runListing.Projects)
        return *g_runListing.Projects;
    const TSettings& s = Settings();
    // The filter limits the listing to entries of class Group. UsersIn sets a different filter, so
    // each listing sets its own.
    ndk.SetFilter(QStringLiteral("Group"));
    TNDSList groups;
    ndk.ListEntries(s.ProjectsOU, groups);
    QList<TListed> projects;
    for (const TNDSItem& group : std::as_const(groups)) {
        // A group may have several owners: each sees it; the first is the one the lists name.
        const QStringList owners = ndk.GetFieldValues(group.Object.EntryName, QStringLiteral("Owner"));
        const TSettings& s = Settings();
        if (s.SeeAllProjects || IsProjectVisibleTo(owners, s.LoginName, s.AdministersProjects))
            projects.append({group.Text, group.Object.EntryName, owners.value(0)});
    }
    SortListed(projects);
    if (g_runListing.Keep)
        g_runListing.Projects = projects;
    return projects;
}

// A project the run has just created or given a new owner, as a fresh listing would show it.
void NoteListed(const TListed& project)
{
    // Outside apply, or after a failed row dropped the list, there is nothing to update.
    if (!g_runListing.Projects)
        return;
    QList<TListed>& projects = *g_runListing.Projects;
    // The old entry is removed by group name in any letter case, so a new owner replaces the entry
    // rather than doubling it. It comes back only if IsListedFor accepts its new owner, so a
    // handover to someone else can hide the project from later rows.
    projects.removeIf([&](const TListed& p) { return p.Group.compare(project.Group, Qt::CaseInsensitive) == 0; });
    if (IsListedFor(project.OwnerAttribute)) {
        projects.append(project);
        SortListed(projects);
    }
}

void NoteDeleted(const QString& group)
{
    // Removes the group from the kept list by name, ignoring letter case. Without a list, nothing
    // is done.
    if (g_runListing.Projects)
        g_runListing.Projects->removeIf(
            [&](const TListed& p) { return p.Group.compare(group, Qt::CaseInsensitive) == 0; });
}

// The list finds a name without regard to letter case, as the window's list does.
std::optional<TListed> FindVisible(TNDK& ndk, const QString& name)
{
    // Returns the first visible project whose name matches regardless of case. Names that differ
    // only in case are tried in sorted order.
    for (const TListed& p : VisibleProjects(ndk))
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return std::nullopt;
}

TListed RequireProject(TNDK& ndk, const QString& name)
{
    if (auto p = FindVisible(ndk, name))
        return *p;
    // A project that does not exist and one the login cannot see get the same refusal, so the text
    // reveals nothing about projects out of sight.
    throw TRefused {QStringLiteral("Ein Projekt mit dem Namen %1 gibt es nicht (oder Sie sehen es nicht).").arg(name)};
}

QString ProjectFolderOf(const QString& name)
{
    // ProjectRoot and the name joined by a backslash: root R and name Chor give R\Chor.
    return Settings().ProjectRoot + QLatin1Char('\\') + name;
}

// What list and show print of a project.
struct TDetails
{
    QString Name;
    QString Owner; // short name
    QString OwnerDn; // dotted
    QString Created; // yyyy-MM-dd, empty without a folder
    int MemberCount = 0;
    int SpaceLimitKB = 0;
    QString Folder;
    bool FolderMissing = false;
    QString Missing; // what the project lacks; empty when complete
};

// The members of the projects' groups by group, from one question for the whole container where
// the network answers it; a group it leaves out is asked for itself.
using TMembersByGroup = QHash<QString, QStringList>;

// Asks once for the members of every group in ProjectsOU and files them under upper-case keys, so
// MembersOf can match them regardless of case.
TMembersByGroup ProjectMembers(TNDK& ndk)
{
    TMembersByGroup members;
    const QHash<QString, QStringList> all = ndk.GroupMembers(Settings().ProjectsOU);
    for (auto it = all.begin(); it != all.end(); ++it)
        members.insert(it.key().toUpper(), it.value());
    return members;
}

QStringList MembersOf(TNDK& ndk, const TMembersByGroup& known, const QString& group)
{
    // Upper-cased like the keys of ProjectMembers. A group not found there is listed on its own,
    // which is always the case for an empty map.
    const auto it = known.constFind(group.toUpper());
    if (it != known.cend())
        return *it;
    TNDSList list;
    ndk.ListGroupMembers(group, list);
    QStringList members;
    for (const TNDSItem& m : std::as_const(list))
        members.append(m.Object.EntryName);
    return members;
}

// Gathers what list, show and report print of one project. Owner names come from the group's owner
// attribute and members through MembersOf; creation date, owner and limit come from the folder
// when it exists.
TDetails ReadDetails(TNDK& ndk, const TListed& p, const TMembersByGroup& known)
{
    TDetails d;
    d.Name = p.Name;
    d.Folder = ProjectFolderOf(p.Name);
    d.OwnerDn = p.OwnerAttribute.isEmpty() ? QString() : TNDK::FullNameToDN(p.OwnerAttribute);
    // Both owner names stay empty when the group has no owner; the folder's owner then fills in
    // the short name.
    d.Owner = p.OwnerAttribute.isEmpty() ? QString() : ndk.GetShortName(p.OwnerAttribute);
    // The members themselves, not only their count: is the owner among them?
    const QStringList members = MembersOf(ndk, known, p.Group);
    d.MemberCount = int(members.size());
    const bool ownerIsMember = members.contains(p.OwnerAttribute, Qt::CaseInsensitive);
    // A missing folder leaves Created empty and SpaceLimitKB at 0.
    d.FolderMissing = !ndk.Backend().FolderExists(d.Folder);
    if (!d.FolderMissing) {
        // The second argument tells GetFolderFacts whether the owner is still unknown and must be
        // read from the folder.
        const TFolderFacts facts = ndk.GetFolderFacts(d.Folder, d.Owner.isEmpty(), true);
        if (d.Owner.isEmpty())
            d.Owner = facts.Owner;
        // A zero creation time gives no date at all, rather than a date derived from zero.
        if (facts.Created != 0)
            d.Created = FromTDateTime(facts.Created).date().toString(Qt::ISODate);
        d.SpaceLimitKB = facts.SpaceLimitKB;
    }
    // The group's description, whether an owner is set, whether the owner is a member, whether the
    // folder exists and the member count decide the text; an empty result means the project is
    // complete.
    d.Missing = ProjectMissingText({ndk.GetFieldValue(p.Group, QStringLiteral("Description")),
                                    !p.OwnerAttribute.isEmpty(), ownerIsMember, !d.FolderMissing, d.MemberCount});
    return d;
}

// The fields shared by list and show. CmdList adds the statistics and an incomplete key, CmdShow
// the members.
QJsonObject ToJson(const TDetails& d)
{
    return QJsonObject {{QStringLiteral("name"), d.Name},
                        {QStringLiteral("owner"), d.Owner},
                        {QStringLiteral("owner_dn"), d.OwnerDn},
                        {QStringLiteral("created"), d.Created},
                        {QStringLiteral("member_count"), d.MemberCount},
                        {QStringLiteral("space_limit_kb"), d.SpaceLimitKB},
                        {QStringLiteral("folder"), d.Folder},
                        {QStringLiteral("folder_missing"), d.FolderMissing}};
}

// The CSV heads in the order of CsvRow's cells. CmdList appends StatsFieldNames, CmdShow the
// member columns.
const QStringList kCsvFields
    = {QStringLiteral("name"),    QStringLiteral("owner"),         QStringLiteral("owner_dn"),
       QStringLiteral("created"), QStringLiteral("member_count"),  QStringLiteral("space_limit_kb"),
       QStringLiteral("folder"),  QStringLiteral("folder_missing")};

QStringList CsvRow(const TDetails& d)
{
    return {d.Name,
            d.Owner,
            d.OwnerDn,
            d.Created,
            QString::number(d.MemberCount),
            QString::number(d.SpaceLimitKB),
            d.Folder,
            d.FolderMissing ? QStringLiteral("true") : QStringLiteral("false")};
}

// No line end is added here.
void PrintCsvLine(const QStringList& cells)
{
    Out() << CsvLine(cells);
}

QString SpaceText(int kb)
{
    // 0 KB means no limit. Any other limit is shown in MB, rounded up: 1024 KB gives 1 MB, 1025 KB
    // gives 2 MB.
    return kb == 0 ? QStringLiteral("keine") : QStringLiteral("%1 MB").arg((kb + 1023) / 1024);
}

// ---- Commands -----------------------------------------------------------------------------

// Parses the command's own options; --help prints the command's help and ends with 0.
struct TParsed
{
    // Options are added to this parser and read back after parsing, so it lives as long as the
    // command.
    QCommandLineParser Parser;
    QStringList Positional;
};

// The option parser's messages, which Qt writes in English, in German as every other message.
QString ParserErrorText(const QString& english)
{
    // The patterns are tried in order, and the first match fills %1 with its first capture:
    // "Unknown option 'x'." becomes "Unbekannte Option x". A text that matches none stays in
    // English.
    static const struct
    {
        const char* Pattern;
        const char* German;
    } known[] = {{"^Unknown options?:? '?(.*?)'?\\.?$", "Unbekannte Option %1"},
                 {"^Missing value after '(.*)'\\.?$", "Wert fehlt nach %1"},
                 {"^Unexpected value after '(.*)'\\.?$", "Unerwarteter Wert nach %1"}};
    for (const auto& k : known) {
        const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(k.Pattern)).match(english);
        if (m.hasMatch())
            return QString::fromUtf8(k.German).arg(m.captured(1));
    }
    return english;
}

// Adds -h/--help and the command's options, then parses, throwing TUsage with the German text on a
// parse error. It returns false after printing the command's help, and the caller then returns 0.
// Otherwise it stores the positional arguments and returns true.
bool Parse(TParsed& p, const TCommandInfo& command, const QStringList& args, const QList<QCommandLineOption>& options)
{
    QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Hilfe"));
    p.Parser.addOption(help);
    for (const QCommandLineOption& o : options)
        p.Parser.addOption(o);
    // Single-dash words are long options, so -yes is read as --yes rather than as -y -e -s.
    p.Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The parser skips its first argument as the program name, so one is put in front of the
    // command's own arguments.
    if (!p.Parser.parse(QStringList {QStringLiteral("velmora-cli")} + args))
        throw TUsage {ParserErrorText(p.Parser.errorText())};
    if (p.Parser.isSet(help)) {
        QString text;
        for (const QCommandLineOption& o : options) {
            // Each option is shown under its first name with its value name, padded to 20 columns.
            // --ini is added by hand below, because Run removes it before the command parses.
            QString names = QStringLiteral("--") + o.names().constFirst();
            if (!o.valueName().isEmpty())
                names += QLatin1Char(' ') + o.valueName();
            text += QStringLiteral("  ") + names.leftJustified(20) + QLatin1Char(' ') + o.description()
                + QLatin1Char('\n');
        }
        text += QStringLiteral("  ") + QStringLiteral("--ini DATEI").leftJustified(20)
            + QStringLiteral(" die Inidatei\n");
        text += QStringLiteral("  ") + QStringLiteral("--help").leftJustified(20) + QStringLiteral(" diese Hilfe\n");
        Out() << CommandHelp(command, QStringLiteral("\nOptionen:\n") + text);
        return false;
    }
    p.Positional = p.Parser.positionalArguments();
    return true;
}

// names: the positional arguments in order, as the synopsis calls them; the missing ones are named.
void RequireCount(const QStringList& positional, qsizetype minimum, qsizetype maximum, const QStringList& names = {})
{
    // Names the missing arguments from names by position. With NAME and BENUTZER wanted and none
    // given, both are named; with one given, only BENUTZER. Without names, a generic text is used.
    if (positional.size() < minimum) {
        const QStringList missing = names.mid(positional.size(), minimum - positional.size());
        if (missing.isEmpty())
            throw TUsage {QStringLiteral("Zu wenige Argumente")};
        throw TUsage {(missing.size() == 1 ? QStringLiteral("Zu wenige Argumente: %1 fehlt")
                                           : QStringLiteral("Zu wenige Argumente: %1 fehlen"))
                          .arg(missing.join(QStringLiteral(" und ")))};
    }
    // A negative maximum means no upper limit; otherwise the surplus arguments are quoted back.
    if (maximum >= 0 && positional.size() > maximum)
        throw TUsage {QStringLiteral("Zu viele Argumente: ") + positional.mid(maximum).join(QLatin1Char(' '))};
}

int ParseMegabytes(const QString& text)
{
    bool ok = false;
    // toInt accepts only a whole number, so "12MB" or "1.5" is refused. The accepted range is 0 to
    // MaxSpaceMegabytes.
    const int mb = text.toInt(&ok);
    if (!ok || mb < 0 || mb > MaxSpaceMegabytes)
        throw TUsage {
            QStringLiteral("Keine gültige Zahl von Megabyte (0 bis %1): %2").arg(MaxSpaceMegabytes).arg(text)};
    return mb;
}

// A value the window's spin edit would not take, or a box it would not let be ticked.
void CheckSpace(const TSpaceControls& c, bool noRestriction, int megabytes)
{
    // Lifting the limit is refused where the window disables its box. The bounds are checked only
    // for a real limit, and only when the controls are bounded.
    if (noRestriction && !c.BoxEnabled)
        throw TRefused {QStringLiteral("Die Platzbeschränkung dürfen Sie nicht aufheben.")};
    if (!noRestriction && c.Bounded && (megabytes < c.Minimum || megabytes > c.Maximum))
        throw TRefused {
            QStringLiteral("Die Platzbeschränkung muss zwischen %1 und %2 MB liegen.").arg(c.Minimum).arg(c.Maximum)};
}

// Options are checked before net(), so a wrong call never logs in. Then the details of every
// visible project are read using one member query for the whole container, and the folders are
// scanned unless --no-stats is given.
int CmdList(TNet& net, const TCommandInfo& command, const QStringList& args)
{
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("table, json oder csv"),
                                    QStringLiteral("FORMAT"));
    const QCommandLineOption noStats(QStringLiteral("no-stats"), QStringLiteral("ohne Ordnerstatistik"));
    TParsed p;
    if (!Parse(p, command, args, {format, noStats}))
        return ExitOk;
    RequireCount(p.Positional, 0, 0);
    const TFormat f = ParseFormat(p.Parser.value(format));
    TNDK& ndk = net();
    QList<TDetails> all;
    const QList<TListed> listed = VisibleProjects(ndk);
    const TMembersByGroup members = ProjectMembers(ndk);
    for (const TListed& project : listed)
        all.append(ReadDetails(ndk, project, members));
    const bool withStats = !p.Parser.isSet(noStats);
    QList<TProjectPtr> stats;
    if (withStats) {
        QList<TStatsInput> inputs;
        for (const TDetails& d : std::as_const(all))
            inputs.append({d.Name, QString(), d.Folder, d.FolderMissing, d.SpaceLimitKB});
        stats = ScanStatistics(ndk, inputs);
    }
    if (f == TFormat::Json) {
        QJsonArray array;
        for (qsizetype i = 0; i < all.size(); ++i) {
            QJsonObject o = ToJson(all.at(i));
            if (withStats)
                AddStatsJson(o, *stats.at(i));
            // The incomplete key appears only for projects that lack something.
            if (!all.at(i).Missing.isEmpty())
                o.insert(QStringLiteral("incomplete"), all.at(i).Missing);
            array.append(o);
        }
        Out() << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
    } else if (f == TFormat::Csv) {
        // Heads and cells gain the statistics columns together or not at all, so every line has as
        // many cells as the head line.
        PrintCsvLine(withStats ? kCsvFields + StatsFieldNames() : kCsvFields);
        for (qsizetype i = 0; i < all.size(); ++i)
            PrintCsvLine(withStats ? CsvRow(all.at(i)) + StatsCsvCells(*stats.at(i)) : CsvRow(all.at(i)));
    } else {
        QList<QStringList> rows;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const TDetails& d = all.at(i);
            // A project without a folder shows a placeholder in the date column instead of an
            // empty cell.
            QStringList row {d.Name, d.Owner, d.Created.isEmpty() ? QStringLiteral("(kein Ordner)") : d.Created,
                             QString::number(d.MemberCount), SpaceText(d.SpaceLimitKB)};
            if (withStats)
                row += StatsTableCells(*stats.at(i));
            rows.append(row);
        }
        QStringList heads {QStringLiteral("Projekt"), QStringLiteral("Eigentümer"), QStringLiteral("Angelegt"),
                           QStringLiteral("Mitglieder"), QStringLiteral("Platzbeschränkung")};
        if (withStats)
            heads += StatsTableHeads();
        PrintTable(heads, rows);
        // The incomplete projects follow the table, each with what it lacks; JSON carries this as
        // the incomplete key.
        QStringList incomplete;
        for (const TDetails& d : std::as_const(all)) {
            if (!d.Missing.isEmpty())
                incomplete << QStringLiteral("  ") + d.Name + QStringLiteral(": ") + d.Missing;
        }
        if (!incomplete.isEmpty())
            Out() << '\n'
                  << QStringLiteral("Unvollständige Projekte:") << '\n'
                  << incomplete.join(QLatin1Char('\n')) << '\n';
    }
    return ExitOk;
}

// Parses a whole number in minimum..maximum and names the option in the refusal: --days 0 against
// 1..36500 is refused.
int ParseBounded(const QString& option, const QString& text, int minimum, int maximum)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        throw TUsage {QStringLiteral("--%1 braucht eine ganze Zahl von %2 bis %3, nicht %4")
                          .arg(option)
                          .arg(minimum)
                          .arg(maximum)
                          .arg(text)};
    return value;
}

// Declared here because WriteOutput calls it before its definition.
void RequireYes(bool yes, const QString& question);

// A typo in the suffix (p.cvs) is refused before anything is read, rather than written as .xls.
void RequireListSuffix(const QString& path)
{
    // A single dash stands for stdout and is accepted without a suffix.
    if (path != QLatin1String("-") && !HasListSuffix(path))
        throw TUsage {
            QStringLiteral("Unbekannte Dateiendung bei --output %1: bekannt sind %2").arg(path, ListSuffixesText())};
}

// --output: write(file) writes the file. "-" is stdout: the file is written in a temporary folder
// as .xls and copied out; otherwise an existing file
// is replaced only with --yes, and the command says what it wrote.
void WriteOutput(const QString& path, bool yes, const std::function<void(const QString& file)>& write)
{
    // For a file path, an existing file needs --yes; then write runs and the written path is
    // reported on stdout.
    if (path != QLatin1String("-")) {
        if (QFileInfo::exists(path))
            RequireYes(yes, QStringLiteral("Datei existiert bereits.\rVorhandene Datei überschreiben ?"));
        write(path);
        Out() << QStringLiteral("%1 geschrieben").arg(QDir::toNativeSeparators(path)) << '\n';
        return;
    }
    // The temporary folder and the file in it are removed when dir leaves scope at the end of the
    // function.
    const QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error(QStringLiteral("Ein temporärer Ordner kann nicht angelegt werden: %1")
                                     .arg(dir.errorString())
                                     .toStdString());
    // The .xls suffix makes write produce the Excel sheet, the one format that goes to stdout.
    const QString file = dir.filePath(QStringLiteral("ausgabe.xls"));
    write(file);
    QFile written(file);
    if (!written.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("%1 kann nicht gelesen werden: %2").arg(file, written.errorString()).toStdString());
    // Text already in the stream goes out first, because the raw bytes bypass it.
    Out().flush();
    QFile out;
    // Copies the file's bytes to a QFile opened on stdout, and fails if fewer bytes are written
    // than the file holds or the flush fails.
    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(written.readAll()) != written.size() || !out.flush())
        throw std::runtime_error(
            QStringLiteral("Die Ausgabe kann nicht geschrieben werden: %1").arg(out.errorString()).toStdString());
}

int CmdReport(TNet& net, const TCommandInfo& command, const QStringList& args)
{
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("table, json oder csv"),
                                    QStringLiteral("FORMAT"));
    const QCommandLineOption days(QStringLiteral("days"), QStringLiteral("Tage ohne Änderung (365)"),
                                  QStringLiteral("N"));
    const QCommandLineOption threshold(QStringLiteral("threshold"), QStringLiteral("Belegung in Prozent (90)"),
                                       QStringLiteral("P"));
    const QCommandLineOption output(
        QStringLiteral("output"),
        QStringLiteral("der Bericht als Datei; ihre Endung wählt das Format (.xls, .xlsx, .ods, .csv)"),
        QStringLiteral("DATEI"));
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("eine vorhandene Datei überschreiben"));
    TParsed p;
    if (!Parse(p, command, args, {format, days, threshold, output, yes}))
        return ExitOk;
    RequireCount(p.Positional, 0, 0);
    const TFormat f = ParseFormat(p.Parser.value(format));
    const QString path = p.Parser.value(output);
    // --output= with no name is refused rather than read as no output.
    if (p.Parser.isSet(output) && path.isEmpty())
        throw TUsage {QStringLiteral("--output braucht einen Dateinamen")};
    if (!path.isEmpty() && p.Parser.isSet(format))
        throw TUsage {QStringLiteral("--format und --output schließen einander aus")};
    // The suffix is checked before logging in, so a mistyped one fails at once.
    if (!path.isEmpty())
        RequireListSuffix(path);
    // Without --days and --threshold, the defaults of TReportOptions apply.
    TReportOptions options;
    if (p.Parser.isSet(days))
        options.Days = ParseBounded(QStringLiteral("days"), p.Parser.value(days), 1, 36500);
    if (p.Parser.isSet(threshold))
        options.ThresholdPercent = ParseBounded(QStringLiteral("threshold"), p.Parser.value(threshold), 1, 100);
    TNDK& ndk = net();
    QList<TReportProject> projects;
    const QList<TListed> visible = VisibleProjects(ndk);
    const TMembersByGroup members = ProjectMembers(ndk);
    // The details of each visible project become one report project. The folders are measured
    // later, inside BuildReport.
    for (const TListed& listed : visible) {
        const TDetails d = ReadDetails(ndk, listed, members);
        projects.append({d.Name, listed.Group, listed.OwnerAttribute, d.Owner, d.Created, d.Folder, d.FolderMissing,
                         d.SpaceLimitKB});
    }
    if (!path.isEmpty()) {
        // The report is built inside write, so its folder scan runs only after any overwrite has
        // been confirmed.
        WriteOutput(path, p.Parser.isSet(yes),
                    [&](const QString& file) { WriteReportFile(BuildReport(ndk, projects, options), file); });
        return ExitOk;
    }
    const QList<TReportSection> report = BuildReport(ndk, projects, options);
    if (f == TFormat::Json)
        WriteReportJson(report, Out());
    else if (f == TFormat::Csv)
        WriteReportCsv(report, Out());
    else
        WriteReportTable(report, Out());
    return ExitOk;
}

// A member's short and dotted names, as show prints them.
struct TMember
{
    QString Name; // short
    QString Dn; // dotted
};

QList<TMember> Members(TNDK& ndk, const QString& group)
{
    TNDSList list;
    ndk.ListGroupMembers(group, list);
    QList<TMember> members;
    for (const TNDSItem& m : std::as_const(list))
        members.append({ndk.GetShortName(m.Object.EntryName), TNDK::FullNameToDN(m.Object.EntryName)});
    // Sorted by short name with ProjectNameLess; stable for equal names.
    std::stable_sort(members.begin(), members.end(),
                     [](const TMember& a, const TMember& b) { return ProjectNameLess(a.Name, b.Name); });
    return members;
}

int CmdShow(TNet& net, const TCommandInfo& command, const QStringList& args)
{
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("table, json oder csv"),
                                    QStringLiteral("FORMAT"));
    TParsed p;
    if (!Parse(p, command, args, {format}))
        return ExitOk;
    RequireCount(p.Positional, 1, 1, {QStringLiteral("NAME")});
    const TFormat f = ParseFormat(p.Parser.value(format));
    TNDK& ndk = net();
    const TListed listed = RequireProject(ndk, p.Positional.at(0));
    // An empty map makes MembersOf list this one group directly.
    const TDetails d = ReadDetails(ndk, listed, {});
    const QList<TMember> members = Members(ndk, listed.Group);
    if (f == TFormat::Json) {
        QJsonObject o = ToJson(d);
        QJsonArray array;
        for (const TMember& m : members)
            array.append(QJsonObject {{QStringLiteral("name"), m.Name}, {QStringLiteral("dn"), m.Dn}});
        o.insert(QStringLiteral("members"), array);
        Out() << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
    } else if (f == TFormat::Csv) {
        // One row per member, the project's fields repeated: a sheet filters and counts it as it is.
        PrintCsvLine(kCsvFields + QStringList {QStringLiteral("member"), QStringLiteral("member_dn")});
        for (const TMember& m : members)
            PrintCsvLine(CsvRow(d) + QStringList {m.Name, m.Dn});
    } else {
        // The project name forms the head row and each field one row below it; the members follow,
        // one indented line each.
        PrintTable({QStringLiteral("Projekt"), d.Name},
                   {{QStringLiteral("Eigentümer"),
                     d.Owner + (d.OwnerDn.isEmpty() ? QString() : QStringLiteral(" (") + d.OwnerDn + QLatin1Char(')'))},
                    {QStringLiteral("Angelegt"), d.Created.isEmpty() ? QStringLiteral("(kein Ordner)") : d.Created},
                    {QStringLiteral("Projektordner"), d.Folder},
                    {QStringLiteral("Platzbeschränkung"), SpaceText(d.SpaceLimitKB)},
                    {QStringLiteral("Mitglieder"), QString::number(d.MemberCount)}});
        for (const TMember& m : members)
            Out() << "  " << m.Name << "  (" << m.Dn << ")\n";
    }
    return ExitOk;
}

void RequireYes(bool yes, const QString& question)
{
    // Thrown as a refusal, so a missing --yes ends with exit code 3 and the question on stderr.
    if (!yes)
        throw TRefused {question + QStringLiteral("\n\nNichts geändert: bestätigen Sie mit --yes.")};
}

// The full names of users named on the command line (dotted or full), each checked in the
// directory before anything changes; unknown names are refused as they were typed.
QStringList RequireUsers(TNDK& ndk, const QStringList& typed)
{
    QStringList fullNames;
    QStringList unknown;
    for (const QString& user : typed) {
        // Both spellings are turned into a full name before the lookup.
        const QString fullName = ndk.DNToFullName(user);
        QString className;
        try {
            className = ndk.GetEntryClassName(fullName);
        } catch (const EVelmoraError& e) {
            // A refusal from the directory means the entry cannot be read, and the user counts as
            // unknown. Any other error, such as a network failure, propagates.
            if (!IsRefusal(e))
                throw;
        }
        // An entry of any other class, such as a group, counts as unknown just like a missing one.
        if (className.compare(QLatin1String("User"), Qt::CaseInsensitive) == 0)
            fullNames << fullName;
        else
            unknown << user;
    }
    // Every name is checked before anything is refused, so one message names all unknown users.
    // Without unknowns, the full names come back in the order typed.
    if (unknown.size() == 1)
        throw TRefused {QStringLiteral("Den Benutzer %1 gibt es nicht. Nichts geändert.").arg(unknown.constFirst())};
    if (!unknown.isEmpty())
        throw TRefused {QStringLiteral("Diese Benutzer gibt es nicht: %1. Nichts geändert.")
                            .arg(unknown.join(QStringLiteral(", ")))};
    return fullNames;
}

QString RequireUser(TNDK& ndk, const QString& typed)
{
    // Either the one name comes back or RequireUsers throws, so constFirst always has an element.
    return RequireUsers(ndk, {typed}).constFirst();
}

int CmdCreate(TNet& net, const TCommandInfo& command, const QStringList& args)
{
    const QCommandLineOption owner(QStringLiteral("owner"), QStringLiteral("der Eigentümer"),
                                   QStringLiteral("BENUTZER"));
    const QCommandLineOption spaceMb(QStringLiteral("space-mb"), QStringLiteral("Platzbeschränkung in MB"),
                                     QStringLiteral("N"));
    const QCommandLineOption noLimit(QStringLiteral("no-limit"), QStringLiteral("keine Platzbeschränkung"));
    const QCommandLineOption member(
        QStringLiteral("member"),
        QStringLiteral("ein Mitglied neben dem Eigentümer, mit der Gruppe angelegt (mehrfach)"),
        QStringLiteral("BENUTZER"));
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("die Frage mit Ja beantworten"));
    TParsed p;
    if (!Parse(p, command, args, {owner, spaceMb, noLimit, member, yes}))
        return ExitOk;
    RequireCount(p.Positional, 1, 1, {QStringLiteral("NAME")});
    // value is empty both when --owner is missing and when it was given empty.
    if (p.Parser.value(owner).isEmpty())
        throw TUsage {QStringLiteral("--owner fehlt")};
    if (p.Parser.isSet(spaceMb) && p.Parser.isSet(noLimit))
        throw TUsage {QStringLiteral("--space-mb und --no-limit schließen einander aus")};
    const QString name = p.Positional.at(0);
    const QString ownerName = p.Parser.value(owner);
    TNDK& ndk = net();
    const TSettings& s = Settings();
    // The defaults the window's new-project page would show. --no-limit and --space-mb override
    // them; giving both was refused above.
    const TSpaceControls space = NewProjectSpace(s.CanEditSettings, s.ConfiguredSpaceLimit);
    bool noRestriction = space.NoRestriction;
    int megabytes = space.Megabytes;
    if (p.Parser.isSet(noLimit))
        noRestriction = true;
    if (p.Parser.isSet(spaceMb)) {
        noRestriction = false;
        megabytes = ParseMegabytes(p.Parser.value(spaceMb));
    }
    // The list is read to see whether the name is taken only with the right and a valid name;
    // otherwise CreateProjectRefusal refuses on its own grounds.
    const bool listed = s.CanManageProjects && IsValidProjectName(name) && FindVisible(ndk, name).has_value();
    if (const TRefusal refusal = CreateProjectRefusal(ndk, name, listed))
        throw TRefused {refusal.Text};
    // Checked after the name, so a bad name is reported before a bad limit.
    CheckSpace(space, noRestriction, megabytes);
    const int kb = SpaceLimitKB(noRestriction, megabytes);
    // Before the group is made: an unknown owner would leave a group to take back.
    const QString ownerFullName = RequireUser(ndk, ownerName);
    const QStringList typedMembers = p.Parser.values(member);
    const QStringList memberFullNames = RequireUsers(ndk, typedMembers);
    RequireYes(p.Parser.isSet(yes), CreateProjectQuestion(name, ownerName, noRestriction, megabytes));
    // A checked row stops here and notes the project as planned, so later rows of the same run
    // find it.
    if (g_checkOnly) {
        NoteListed({name, s.ProjectsOU + QLatin1Char('\\') + name, ownerFullName, true});
        return ExitOk;
    }
    // The wait callback sleeps for the given milliseconds, taking a negative value as zero.
    // Progress reports the steps on a terminal.
    CreateProject(
        ndk, name, ownerName, kb, [](int ms) { QThread::msleep(static_cast<unsigned long>(std::max(ms, 0))); },
        Progress, memberFullNames);
    NoteListed({name, s.ProjectsOU + QLatin1Char('\\') + name, ownerFullName});
    Out() << QStringLiteral("Projekt %1 angelegt").arg(name) << '\n';
    // As members add says it: each new member once, the owner not.
    QSet<QString> joined {ownerFullName.toLower()};
    for (qsizetype i = 0; i < typedMembers.size(); ++i)
        if (!joined.contains(memberFullNames.at(i).toLower())) {
            joined.insert(memberFullNames.at(i).toLower());
            Out() << QStringLiteral("%1 zum Projekt %2 hinzugefügt").arg(typedMembers.at(i), name) << '\n';
        }
    return ExitOk;
}

int CmdDelete(TNet& net, const TCommandInfo& command, const QStringList& args)
{
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("die Frage mit Ja beantworten"));
    TParsed p;
    if (!Parse(p, command, args, {yes}))
        return ExitOk;
    RequireCount(p.Positional, 1, 1, {QStringLiteral("NAME")});
    TNDK& ndk = net();
    // The right is checked before the project is looked up, so without it the refusal is about the
    // right and not the name.
    RequireManageRight();
    const TListed project = RequireProject(ndk, p.Positional.at(0));
    const QString folder = ProjectFolderOf(project.Name);
    if (const TRefusal refusal = DeleteProjectRefusal(ndk, project.Name, project.Group, folder))
        throw TRefused {refusal.Text};
    RequireYes(p.Parser.isSet(yes), DeleteProjectQuestion(project.Name));
    // A checked row only removes the project from the run's list.
    if (g_checkOnly) {
        NoteDeleted(project.Group);
        return ExitOk;
    }
    Progress(QStringLiteral("Projekt %1 wird gelöscht …").arg(project.Name));
    DeleteProject(ndk, project.Group, folder);
    // The kept list loses the project, so later rows do not find it.
    NoteDeleted(project.Group);
    Out() << QStringLiteral("Projekt %1 gelöscht").arg(project.Name) << '\n';
    return ExitOk;
}

// Lists the group anew on each call, so a failed change is checked against the directory as it is
// now.
bool IsMemberOf(TNDK& ndk, const QString& group, const QString& fullName)
{
    TNDSList list;
    ndk.ListGroupMembers(group, list);
    return std::any_of(list.cbegin(), list.cend(), [&](const TNDSItem& m) {
        return m.Object.EntryName.compare(fullName, Qt::CaseInsensitive) == 0;
    });
}

// Lower-cased full names, the keys CmdMembers compares.
QSet<QString> MemberKeys(TNDK& ndk, const QString& group)
{
    TNDSList list;
    ndk.ListGroupMembers(group, list);
    QSet<QString> keys;
    for (const TNDSItem& m : std::as_const(list))
        keys.insert(m.Object.EntryName.toLower());
    return keys;
}

// The users directly in a container (a class), dotted; the container dotted or full.
QStringList UsersIn(TNDK& ndk, const QString& container)
{
    // Limits the listing to User entries; the container may be given dotted or full.
    ndk.SetFilter(QStringLiteral("User"));
    TNDSList list;
    ndk.ListEntries(ndk.DNToFullName(container), list);
    QStringList users;
    for (const TNDSItem& user : std::as_const(list))
        users << TNDK::FullNameToDN(user.Object.EntryName);
    return users;
}

int CmdMembers(TNet& net, const TCommandInfo& command, const QStringList& args)
{
    const QCommandLineOption container(QStringLiteral("container"),
                                       QStringLiteral("alle Benutzer direkt in diesem Container (nur add)"),
                                       QStringLiteral("CONTAINER"));
    TParsed p;
    if (!Parse(p, command, args, {container}))
        return ExitOk;
    const bool byContainer = p.Parser.isSet(container);
    // With --container, the action and the name are enough; otherwise at least one user is needed.
    // There is no upper limit.
    RequireCount(p.Positional, byContainer ? 2 : 3, -1,
                 {QStringLiteral("add|remove"), QStringLiteral("NAME"), QStringLiteral("BENUTZER")});
    const QString action = p.Positional.at(0);
    const bool add = action == QLatin1String("add");
    if (!add && action != QLatin1String("remove"))
        throw TUsage {QStringLiteral("add oder remove erwartet, nicht %1").arg(action)};
    if (byContainer && !add)
        throw TUsage {QStringLiteral("--container nur mit add")};
    TNDK& ndk = net();
    const TListed project = RequireProject(ndk, p.Positional.at(1));
    // Every typed name is checked before the first change: an unknown one changes nothing.
    const QStringList typed = p.Positional.mid(2);
    QList<std::pair<QString, QString>> users; // as typed (or listed), full name
    // An unknown typed user refuses the whole command before any change. With only --container,
    // typed is empty and nothing is checked here.
    const QStringList typedFullNames = RequireUsers(ndk, typed);
    for (qsizetype i = 0; i < typed.size(); ++i)
        users.append({typed.at(i), typedFullNames.at(i)});
    // Container users skip RequireUsers: the User filter in UsersIn already found them as users.
    if (byContainer)
        for (const QString& user : UsersIn(ndk, p.Parser.value(container)))
            users.append({user, ndk.DNToFullName(user)});
    // The owner as the directory has it now, not as a listing at the start of an apply run had it.
    const QString owner
        = add || project.Planned ? project.OwnerAttribute : ndk.GetFieldValue(project.Group, QStringLiteral("Owner"));
    // Listed once for all users; the command's own changes keep the set current (full names in
    // lower case: directory names ignore letter case). A project an earlier row of a dry run made
    // has its owner as its one member.
    QSet<QString> members
        = project.Planned ? QSet<QString> {project.OwnerAttribute.toLower()} : MemberKeys(ndk, project.Group);
    // The new members in one change where the network can; after a refusal (someone else added
    // one meanwhile) they go one by one below, which says what happened to each.
    if (add && !g_checkOnly) {
        // The distinct new members, by lower-cased full name.
        QStringList joining;
        QSet<QString> keys;
        for (const auto& pair : std::as_const(users)) {
            const QString key = pair.second.toLower();
            if (!members.contains(key) && !keys.contains(key)) {
                keys.insert(key);
                joining.append(pair.second);
            }
        }
        bool added = false;
        try {
            // The single change is tried only for two or more new members. One user, or any
            // exception here, leaves the work to the loop below.
            added = joining.size() > 1 && ndk.AddGroupMembers(project.Group, joining);
        } catch (const std::exception&) {
        }
        // After the single change every user is marked a member and reported once, so the loop
        // below skips them all.
        if (added) {
            for (const auto& [user, fullName] : std::as_const(users))
                if (!members.contains(fullName.toLower())) {
                    members.insert(fullName.toLower());
                    Out() << QStringLiteral("%1 zum Projekt %2 hinzugefügt").arg(user, project.Name) << '\n';
                }
        }
    }
    bool refused = false;
    for (const auto& [user, fullName] : std::as_const(users)) {
        const QString key = fullName.toLower();
        if (add) {
            // Already a member, by the listing or by an earlier user of this command: nothing is
            // done or said.
            if (members.contains(key))
                continue;
            if (!g_checkOnly) {
                try {
                    ndk.AddGroupMember(project.Group, fullName);
                } catch (const std::exception&) {
                    // Someone else may have added the user since the members were listed: nothing left to do.
                    if (!IsMemberOf(ndk, project.Group, fullName))
                        throw;
                    // The user turned out to be a member after all. This counts as done, with no
                    // report line.
                    members.insert(key);
                    continue;
                }
            }
            // The set gains the user, so a name given twice is handled once; a checked run prints
            // nothing.
            members.insert(key);
            if (!g_checkOnly)
                Out() << QStringLiteral("%1 zum Projekt %2 hinzugefügt").arg(user, project.Name) << '\n';
        } else {
            // As on the page: the owner is refused, the others are still removed.
            if (IsProjectOwner(fullName, owner)) {
                // The owner stays a member. The refusal goes to stderr and the exit code becomes
                // 3, while the other users are still handled.
                Err() << Lines(RemoveOwnerRefusedText()) << Qt::endl;
                refused = true;
                continue;
            }
            // In a checked run, membership comes only from the set, so the not-a-member message
            // still appears for users who would fail.
            bool member = members.contains(key);
            if (member && !g_checkOnly) {
                try {
                    ndk.RemoveGroupMember(project.Group, fullName);
                } catch (const std::exception&) {
                    // Someone else may have removed the user since the members were listed.
                    if (IsMemberOf(ndk, project.Group, fullName))
                        throw;
                    // Someone else removed the user meanwhile; this is reported below as not a
                    // member.
                    member = false;
                }
            }
            members.remove(key);
            if (!member) {
                Err() << QStringLiteral("%1 ist kein Mitglied des Projekts %2").arg(user, project.Name) << Qt::endl;
                refused = true;
                continue;
            }
            if (!g_checkOnly)
                Out() << QStringLiteral("%1 aus dem Projekt %2 entfernt").arg(user, project.Name) << '\n';
        }
    }
    // 3 when any user was refused, even if others were changed.
    return refused ? ExitRefused : ExitOk;
}

int CmdOwner(TNet& net, const TCommandInfo& command, const QStringList& args)
{
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("die Frage mit Ja beantworten"));
    TParsed p;
    if (!Parse(p, command, args, {yes}))
        return ExitOk;
    RequireCount(p.Positional, 2, 2, {QStringLiteral("NAME"), QStringLiteral("BENUTZER")});
    TNDK& ndk = net();
    // The right is checked before the project is looked up, as in CmdDelete.
    RequireManageRight();
    const TListed project = RequireProject(ndk, p.Positional.at(0));
    const QString fullName = RequireUser(ndk, p.Positional.at(1));
    // A project an earlier row of a dry run made has no group to read owners from yet.
    const QStringList owners
        = project.Planned ? QStringList {} : ndk.GetFieldValues(project.Group, QStringLiteral("Owner"));
    // The current owners' short names, for the question and the note below.
    QStringList shortNames;
    for (const QString& owner : owners)
        shortNames << ndk.GetShortName(owner);
    const TSettings& s = Settings();
    // The question also says whether the login may still delete the project once the new owner has
    // it.
    RequireYes(p.Parser.isSet(yes),
               HandOverQuestion(project.Name, shortNames, ndk.GetShortName(fullName),
                                MayDeleteProject(s.LoginName, fullName, s.AdministersProjects)));
    if (g_checkOnly) {
        // A checked row records the new owner in the run's list, keeping the planned mark of a
        // project made earlier in the run.
        NoteListed({project.Name, project.Group, fullName, project.Planned});
        return ExitOk;
    }
    // Scripts that said yes are still told what the change replaced.
    if (owners.size() > 1)
        Err() << QStringLiteral("Hinweis: Projekt %1 hatte %2 Eigentümer (%3); %4 ersetzt sie alle.")
                     .arg(project.Name)
                     .arg(owners.size())
                     .arg(shortNames.join(QStringLiteral(", ")), ndk.GetShortName(fullName))
              << Qt::endl;
    Progress(QStringLiteral("Projekt %1 wird geändert …").arg(project.Name));
    // As the change page: the new owner becomes a member first.
    SetProjectOwner(ndk, project.Group, ProjectFolderOf(project.Name), fullName,
                    !IsMemberOf(ndk, project.Group, fullName));
    // The run's list takes the new owner, and drops the project if the login no longer sees it.
    NoteListed({project.Name, project.Group, fullName});
    Out() << QStringLiteral("Projekt %1 geändert").arg(project.Name) << '\n';
    return ExitOk;
}

int CmdSpace(TNet& net, const TCommandInfo& command, const QStringList& args)
{
    const QCommandLineOption mb(QStringLiteral("mb"), QStringLiteral("Platzbeschränkung in MB"), QStringLiteral("N"));
    const QCommandLineOption none(QStringLiteral("none"), QStringLiteral("keine Platzbeschränkung"));
    TParsed p;
    if (!Parse(p, command, args, {mb, none}))
        return ExitOk;
    RequireCount(p.Positional, 1, 1, {QStringLiteral("NAME")});
    // Both options or neither are refused alike.
    if (p.Parser.isSet(mb) == p.Parser.isSet(none))
        throw TUsage {QStringLiteral("Genau eines von --mb und --none angeben")};
    // --none leaves megabytes at 0; SpaceLimitKB then goes by noRestriction.
    const int megabytes = p.Parser.isSet(mb) ? ParseMegabytes(p.Parser.value(mb)) : 0;
    TNDK& ndk = net();
    RequireManageRight();
    const TListed project = RequireProject(ndk, p.Positional.at(0));
    const QString folder = ProjectFolderOf(project.Name);
    const TSettings& s = Settings();
    // A project an earlier row of a dry run made has no folder yet; its bounds are a new one's.
    const TSpaceControls space = project.Planned
        ? NewProjectSpace(s.CanEditSettings, s.ConfiguredSpaceLimit)
        : ChangeProjectSpace(s.CanEditSettings, s.ConfiguredSpaceLimit, ndk.GetSpaceLimit(folder));
    const bool noRestriction = p.Parser.isSet(none);
    // For an existing project, the bounds follow from the folder's current limit.
    CheckSpace(space, noRestriction, megabytes);
    // A checked row ends once the value passes, before the folder is touched.
    if (g_checkOnly)
        return ExitOk;
    ndk.SetSpaceLimit(folder, SpaceLimitKB(noRestriction, megabytes));
    Out() << QStringLiteral("Projekt %1 geändert").arg(project.Name) << '\n';
    return ExitOk;
}

int CmdExport(TNet& net, const TCommandInfo& command, const QStringList& args)
{
    const QCommandLineOption output(
        QStringLiteral("output"), QStringLiteral("die Tabelle; ihre Endung wählt das Format (.xls, .xlsx, .ods, .csv)"),
        QStringLiteral("DATEI"));
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("eine vorhandene Datei überschreiben"));
    TParsed p;
    if (!Parse(p, command, args, {output, yes}))
        return ExitOk;
    // First at least the kind is required, so the check below can name it; then the exact count
    // for that kind follows: members needs NAME, projects takes none.
    RequireCount(p.Positional, 1, 2, {QStringLiteral("projects|members"), QStringLiteral("NAME")});
    const QString what = p.Positional.at(0);
    const bool members = what == QLatin1String("members");
    if (!members && what != QLatin1String("projects"))
        throw TUsage {QStringLiteral("projects oder members erwartet, nicht %1").arg(what)};
    RequireCount(p.Positional, members ? 2 : 1, members ? 2 : 1,
                 {QStringLiteral("projects|members"), QStringLiteral("NAME")});
    const QString path = p.Parser.value(output);
    // Unlike report, export has no other output, so --output is required.
    if (path.isEmpty())
        throw TUsage {QStringLiteral("--output fehlt")};
    RequireListSuffix(path);
    TNDK& ndk = net();
    QList<TExportProject> listed;
    if (members) {
        const TListed project = RequireProject(ndk, p.Positional.at(1));
        listed.append({project.Name, project.Group, project.OwnerAttribute});
    } else {
        for (const TListed& project : VisibleProjects(ndk))
            listed.append({project.Name, project.Group, project.OwnerAttribute});
    }
    WriteOutput(path, p.Parser.isSet(yes), [&](const QString& file) {
        TProjectList catalogue;
        // The records are made inside write, after any overwrite was confirmed. For members there
        // is exactly one, read back by At(0).
        AddCatalogueRecords(ndk, listed, catalogue);
        if (members) {
            const TProjectPtr project = catalogue.At(0);
            WriteMemberListFile(ndk, project->Name, project->GroupFullName, project->OwnerName, file);
        } else {
            // Only the project list counts folder statistics; the member list is written without
            // them.
            CountFolderStatistics(ndk, catalogue);
            WriteProjectListFile(ndk, catalogue, file);
        }
    });
    return ExitOk;
}

// Declared early because CmdApply runs each row through it.
int Guarded(const std::function<int()>& run);

int CmdApply(TNet& net, const TCommandInfo& command, const QStringList& args)
{
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("nur zeigen, was getan würde"));
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("die Zeilen ausführen"));
    TParsed p;
    if (!Parse(p, command, args, {dryRun, yes}))
        return ExitOk;
    RequireCount(p.Positional, 1, 1, {QStringLiteral("DATEI.csv")});
    QFile file(p.Positional.at(0));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("%1 kann nicht gelesen werden: %2").arg(file.fileName(), file.errorString()).toStdString());
    // DecodeCsvText turns the file's bytes into text before ApplyRows parses the rows.
    const QString text = DecodeCsvText(file.readAll());
    // Without --yes the rows are only checked, as create and delete only ask without it.
    const bool onlyShow = p.Parser.isSet(dryRun) || !p.Parser.isSet(yes);
    net(); // a failed login ends the run before the first row
    // From here on, the first listing is kept for all rows, and every row command only checks when
    // onlyShow is set. Both stay set until the process ends.
    g_runListing.Keep = true;
    g_checkOnly = onlyShow;
    // The commands a row may run; list, show, report, export and apply are not among them.
    const struct
    {
        const char* Name;
        int (*Run)(TNet&, const TCommandInfo&, const QStringList&);
    } commands[] = {{"create", CmdCreate},
                    {"delete", CmdDelete},
                    {"members", CmdMembers},
                    {"owner", CmdOwner},
                    {"space", CmdSpace}};
    TApplyIo io;
    // Each row runs through Guarded, so a failing row prints its message and returns its code
    // while the run goes on. An unknown action gives 1, and FindCommand finds each of these names
    // in kCommands.
    io.Run = [&](const QStringList& command) {
        for (const auto& c : commands)
            if (command.constFirst() == QLatin1String(c.Name)) {
                const int code
                    = Guarded([&] { return c.Run(net, *FindCommand(command.constFirst()), command.mid(1)); });
                // What a failed row left behind is not known: the next row lists again. A checked
                // row changed nothing, and the listing holds what the rows before it would make.
                if (code != ExitOk && !g_checkOnly)
                    g_runListing.Projects.reset();
                return code;
            }
        return int(ExitOther);
    };
    // True only when the runner may manage projects, sees projects of the row's owner and knows
    // every user. Any failure makes the rows run one by one instead.
    io.JoinsCreate = [&](const TApplyRow& create, const QStringList& users) {
        // The add rows would run as the runner's changes of a project she sees, each user known.
        try {
            TNDK& ndk = net();
            return Settings().CanManageProjects && IsListedFor(RequireUser(ndk, create.Owner))
                && RequireUsers(ndk, users).size() == users.size();
        } catch (...) {
            return false; // the rows run alone and say what is wrong
        }
    };
    // Each line is flushed at once, so output and messages appear in the order the rows ran.
    io.Out = [](const QString& line) { Out() << line << '\n' << Qt::flush; };
    io.Err = [](const QString& line) { Err() << line << Qt::endl; };
    // Progress lines appear only on a terminal, as with Progress.
    if (isatty(STDERR_FILENO))
        io.Progress = [](const QString& line) { Err() << line << Qt::endl; };
    TApplyCounts counts;
    try {
        counts = ApplyRows(text, onlyShow, io);
    } catch (const std::invalid_argument& e) {
        throw TUsage {QString::fromStdString(e.what())};
    }
    Out() << ApplySummary(counts, onlyShow) << '\n';
    // A check without --dry-run means --yes was left out, so after the summary the run ends as a
    // refusal with exit 3. A dry run's code depends only on failed rows.
    if (onlyShow && !p.Parser.isSet(dryRun))
        throw TRefused {QStringLiteral("Nichts geändert: bestätigen Sie mit --yes.")};
    return counts.Failed > 0 ? ExitRefused : ExitOk;
}

int Run(const QStringList& arguments, const QString& programDir)
{
    // --ini anywhere; the rest is the command and its own arguments.
    QStringList iniArguments;
    QStringList rest;
    // --ini may stand anywhere and more than once, and the last one counts: --ini=a.ini gives
    // a.ini. --ini as the last argument is refused.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--ini")) {
            if (i + 1 >= arguments.size())
                throw TUsage {QStringLiteral("--ini braucht einen Dateinamen")};
            iniArguments = {arguments.at(++i)};
        } else if (a.startsWith(QLatin1String("--ini="))) {
            iniArguments = {a.mid(6)};
        } else {
            rest.append(a);
        }
    }
    if (rest.isEmpty())
        throw TUsage {QStringLiteral("Befehl fehlt")};
    const QString command = rest.takeFirst();
    // "help COMMAND" is "COMMAND --help".
    if (command == QLatin1String("help") && !rest.isEmpty() && FindCommand(rest.constFirst()))
        return Run({rest.constFirst(), QStringLiteral("--help")}, programDir);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        Out() << kProgramHelp;
        return ExitOk;
    }
    if (command == QLatin1String("--version")) {
        Out() << "velmora-cli " << Defaults::Version << '\n';
        return ExitOk;
    }
    const TCommandInfo* info = FindCommand(command);
    if (!info)
        throw TUsage {QStringLiteral("Unbekannter Befehl %1").arg(command)};
    // Each name in kCommands needs an entry here; a name found there but not here ends as an
    // unknown command.
    const struct
    {
        const char* Name;
        int (*Run)(TNet&, const TCommandInfo&, const QStringList&);
    } table[] = {{"list", CmdList},     {"show", CmdShow},       {"report", CmdReport}, {"create", CmdCreate},
                 {"delete", CmdDelete}, {"members", CmdMembers}, {"owner", CmdOwner},   {"space", CmdSpace},
                 {"apply", CmdApply},   {"export", CmdExport}};
    for (const auto& entry : table) {
        if (command != QLatin1String(entry.Name))
            continue;
        // TNet logs in only when the command first asks for the directory, so parse errors and
        // help work without the INI file or the network.
        TNet net(iniArguments, programDir);
        return entry.Run(net, *info, rest);
    }
    throw TUsage {QStringLiteral("Unbekannter Befehl %1").arg(command)};
}

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before applicationDirPath is read and before the scan's
    // event loop runs.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-cli"));
    QCoreApplication::setApplicationVersion(Defaults::Version);
    const QString programDir = QCoreApplication::applicationDirPath();
    // A directory server reached by simple bind asks for the password; a script gives it on stdin.
    SetLdapPasswordPrompt([](const QString& user, const QString& uri) -> std::optional<QString> {
        // The prompt goes to stderr and is flushed at once, because stdout may be piped to a
        // script.
        Err() << QStringLiteral("Kennwort für %1 auf %2: ").arg(user, uri) << Qt::flush;
        // Typed at a terminal, the password is not shown.
        termios shown {};
        // Echo is turned off only on a terminal whose settings could be read; piped input is read
        // as it is.
        const bool hidden = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &shown) == 0;
        if (hidden) {
            termios quiet = shown;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // TCSAFLUSH discards input not yet read, so nothing typed ahead ends up in the
            // password.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
        QTextStream in(stdin);
        const QString line = in.readLine();
        if (hidden)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
        // Nothing typed was shown (hidden, or read from a pipe): the prompt's line ends here.
        Err() << Qt::endl;
        // A null line means end of input, so no password is given and the prompt returns no
        // answer.
        if (line.isNull())
            return std::nullopt;
        return line;
    });
    QStringList arguments = QCoreApplication::arguments();
    // The program name is dropped, so Run gets only the user's arguments.
    arguments.removeFirst();
    const int code = Guarded([&] { return Run(arguments, programDir); });
    // What a script reads is the output: when it could not all be written (a full disk, a closed
    // pipe), the run has not done its work.
    Out().flush();
    if (Out().status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Err() << QStringLiteral("Die Ausgabe kann nicht geschrieben werden: %1").arg(qt_error_string(errno))
              << Qt::endl;
        // An output failure turns success into 1; any other failing code stays as it was.
        return code == ExitOk ? ExitOther : code;
    }
    return code;
}

namespace {

// The one edge where failures become messages and exit codes; apply runs each row through it.
int Guarded(const std::function<int()>& run)
{
    // Each exception type maps to one exit code, and Lines turns the window's carriage returns
    // into line breaks for the terminal.
    try {
        return run();
    } catch (const TUsage& usage) {
        // Only usage errors get the program name and a pointer to the help.
        Err() << "velmora-cli: " << Lines(usage.Text) << "\n"
              << "Hilfe: velmora-cli --help" << Qt::endl;
        return ExitUsage;
    } catch (const TRefused& refused) {
        Err() << Lines(refused.Text) << Qt::endl;
        return ExitRefused;
    } catch (const ELdapLoginCancelled& e) {
        Err() << Lines(e.message()) << Qt::endl;
        return ExitNetwork;
    } catch (const EXlsTooLong& e) {
        // The file type was the caller's choice, as a wrong argument is.
        Err() << "velmora-cli: " << Lines(e.message()) << Qt::endl;
        return ExitUsage;
    } catch (const ERangeError& e) {
        Err() << Lines(e.message()) << Qt::endl;
        return ExitOther;
    } catch (const EIntOverflow& e) {
        Err() << Lines(e.message()) << Qt::endl;
        return ExitOther;
    } catch (const EVelmoraError& e) {
        Err() << Lines(e.message()) << Qt::endl;
        // A directory error that is a refusal gives 3; any other is taken as a network or
        // directory failure and gives 4.
        return IsRefusal(e) ? ExitRefused : ExitNetwork;
    } catch (const std::exception& e) {
        // Anything else gives 1, with its text from ExceptionText.
        Err() << Lines(ExceptionText(e)) << Qt::endl;
        return ExitOther;
    }
}

} // namespace
