// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli as a script runs it: a process with an INI file and a client configuration, against
// an embedded network or a throwaway slapd, whose state the test reads through a session of its own.
#include "directory/ndk_u.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "tests/cli/CliRig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#ifdef VELMORA_LDAP_ROW
#include <algorithm>
#include <chrono>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Chor (lehrer1, a file in its folder) and Theater (lehrer2, empty folder); a folder Leer without a
// group. Teachers and services may manage projects (A on the root), pupils may not. hausmeister
// sees every project (services) but is no administrator.
const char* const kSchool = R"({
  "tree": "NETZ",
  "objects": [
    {"name": "SCHULE", "class": "Organization", "entryTrustees": {"DIENSTE.SCHULE": "S"}, "children": [
      {"name": "DIENSTE", "class": "Organizational Unit", "children": [
        {"name": "ADMIN", "class": "User"},
        {"name": "hausmeister", "class": "User"}]},
      {"name": "Lehrer", "class": "Organizational Unit", "children": [
        {"name": "lehrer1", "class": "User"},
        {"name": "lehrer2", "class": "User"}]},
      {"name": "Schueler", "class": "Organizational Unit", "children": [
        {"name": "5a", "class": "Organizational Unit", "children": [
          {"name": "schueler1", "class": "User"},
          {"name": "schueler2", "class": "User"}]}]},
      {"name": "Projekte", "class": "Organizational Unit", "entryTrustees": {"Lehrer.SCHULE": "C"}, "children": [
        {"name": "Theater", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"},
         "members": ["lehrer2.Lehrer.SCHULE"]},
        {"name": "Chor", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"},
         "members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"]}]}]}],
  "servers": [
    {"name": "SRV1", "context": "SCHULE", "volumes": [
      {"name": "DATA", "folders": [
        {"path": "", "trustees": {"ADMIN.DIENSTE.SCHULE": "S"}},
        {"path": "Projekte", "trustees": {"Lehrer.SCHULE": "RFCA", "DIENSTE.SCHULE": "RFCA", "Schueler.SCHULE": "RF"}},
        {"path": "Projekte/Chor", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-09-01",
         "spaceLimit": 2048, "trustees": {"Chor.Projekte.SCHULE": "RWECMF"}, "files": {"noten.txt": "Do Re Mi"}},
        {"path": "Projekte/Theater", "owner": "lehrer2.Lehrer.SCHULE", "created": "2025-10-05",
         "trustees": {"Theater.Projekte.SCHULE": "RWECMF"}},
        {"path": "Projekte/Leer"}]}]}]
})";

const QString kLehrer1 = QStringLiteral("lehrer1.Lehrer.SCHULE");
const QString kLehrer2 = QStringLiteral("lehrer2.Lehrer.SCHULE");
const QString kSchueler1 = QStringLiteral("schueler1.5a.Schueler.SCHULE");
const QString kSchueler2 = QStringLiteral("schueler2.5a.Schueler.SCHULE");
const QString kAdmin = QStringLiteral("ADMIN.DIENSTE.SCHULE");

// A school network in a temporary folder with the INI file and one client configuration per user,
// its directory embedded or on a directory server.
class CliTest : public ::testing::TestWithParam<TCliBackend>, public TCliRig
{
protected:
    // Not the test framework's own Run.
    using TCliRig::Run;

    void SetUp() override
    {
        if (!Available(GetParam()))
            GTEST_SKIP() << "the directory server is not installed";
        UseBackend(GetParam());
        Prepare(School());
        // The network exists before the first run, so that the state before it can be read.
        OpenAs(kAdmin);
    }

    virtual const char* School() const { return kSchool; }

    static QString Group(const QString& name) { return QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte\\") + name; }
    static QString Folder(const QString& name) { return QStringLiteral("\\\\SRV1\\DATA\\Projekte\\") + name; }

    QStringList Members(TNDK& ndk, const QString& project)
    {
        TNDSList list;
        ndk.ListGroupMembers(Group(project), list);
        QStringList names;
        for (const TNDSItem& m : std::as_const(list))
            names << TNDK::FullNameToDN(m.Object.EntryName);
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    // Every group of the projects container with its owner and members, and every file and folder
    // on the volumes: what a refused or failed command must leave as it was.
    QString State()
    {
        auto ndk = OpenAs(kAdmin);
        QStringList lines;
        ndk->SetFilter(QStringLiteral("Group"));
        TNDSList groups;
        ndk->ListEntries(QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte"), groups);
        for (const TNDSItem& g : std::as_const(groups))
            lines << g.Text + QLatin1Char(' ') + ndk->GetFieldValue(g.Object.EntryName, QStringLiteral("Owner"))
                    + QLatin1Char(' ') + Members(*ndk, g.Text).join(QLatin1Char(','));
        QDir volumes(m_dir.filePath(QStringLiteral("volumes")));
        const auto walk = [&](const auto& self, const QString& path) -> void {
            const QDir dir(path);
            for (const QFileInfo& fi :
                 dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
                lines << volumes.relativeFilePath(fi.filePath());
                if (fi.isDir())
                    self(self, fi.filePath());
            }
        };
        walk(walk, volumes.path());
        for (const QString& project : {QStringLiteral("Chor"), QStringLiteral("Theater")})
            if (FolderThere(project))
                lines << project + QStringLiteral(" limit ") + QString::number(ndk->GetSpaceLimit(Folder(project)));
        return lines.join(QLatin1Char('\n'));
    }

    bool FolderThere(const QString& name)
    {
        return QFileInfo(m_dir.filePath(QStringLiteral("volumes/SRV1_DATA/Projekte/") + name)).isDir();
    }
};

// One project through every command, each step checked on the network.
TEST_P(CliTest, CreatesChangesAndDeletesAProject)
{
    TRun run = Run(kLehrer1, {u"create"_s, u"Neu"_s, u"--owner"_s, kLehrer1, u"--space-mb"_s, u"10"_s, u"--yes"_s});
    ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    {
        auto ndk = OpenAs(kAdmin);
        EXPECT_EQ(TNDK::FullNameToDN(ndk->GetFieldValue(Group(u"Neu"_s), QStringLiteral("Owner"))), kLehrer1);
        EXPECT_TRUE(ndk->GetFieldValue(Group(u"Neu"_s), QStringLiteral("Description")).startsWith(u"angelegt am "_s));
        EXPECT_EQ(Members(*ndk, u"Neu"_s), QStringList {kLehrer1});
        EXPECT_EQ(ndk->GetSpaceLimit(Folder(u"Neu"_s)), 10 * 1024);
        EXPECT_TRUE(FolderThere(u"Neu"_s));
    }

    run = Run(kLehrer1, {u"members"_s, u"add"_s, u"Neu"_s, kSchueler1, kSchueler2});
    ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    EXPECT_EQ(Members(*OpenAs(kAdmin), u"Neu"_s), (QStringList {kLehrer1, kSchueler1, kSchueler2}));

    run = Run(kLehrer1, {u"members"_s, u"remove"_s, u"Neu"_s, kSchueler2});
    ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    EXPECT_EQ(Members(*OpenAs(kAdmin), u"Neu"_s), (QStringList {kLehrer1, kSchueler1}));

    run = Run(kLehrer1, {u"space"_s, u"Neu"_s, u"--mb"_s, u"20"_s});
    ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    EXPECT_EQ(OpenAs(kAdmin)->GetSpaceLimit(Folder(u"Neu"_s)), 20 * 1024);
    run = Run(kLehrer1, {u"space"_s, u"Neu"_s, u"--none"_s});
    ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    EXPECT_EQ(OpenAs(kAdmin)->GetSpaceLimit(Folder(u"Neu"_s)), 0);

    // The new owner becomes a member as well; the project then is hers, no longer lehrer1's.
    run = Run(kLehrer1, {u"owner"_s, u"Neu"_s, kLehrer2, u"--yes"_s});
    ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    {
        auto ndk = OpenAs(kAdmin);
        EXPECT_EQ(TNDK::FullNameToDN(ndk->GetFieldValue(Group(u"Neu"_s), QStringLiteral("Owner"))), kLehrer2);
        EXPECT_EQ(TNDK::FullNameToDN(ndk->GetFolderOwner(Folder(u"Neu"_s))), kLehrer2);
        EXPECT_EQ(Members(*ndk, u"Neu"_s), (QStringList {kLehrer1, kLehrer2, kSchueler1}));
    }

    run = Run(kLehrer2, {u"delete"_s, u"Neu"_s, u"--yes"_s});
    ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    EXPECT_FALSE(FolderThere(u"Neu"_s));
    EXPECT_FALSE(State().contains(QStringLiteral("Neu")));
}

// What the window refuses, the command line refuses with the window's text, exit code 3, and
// changes nothing.
TEST_P(CliTest, RefusesWhatTheWindowRefusesAndChangesNothing)
{
    const struct
    {
        QString User;
        QStringList Arguments;
        QString Says;
    } cases[] = {
        {kSchueler1, {u"create"_s, u"Neu"_s, u"--owner"_s, kSchueler1, u"--yes"_s}, u"Ihnen fehlt das Recht \"A\""_s},
        {kSchueler1, {u"space"_s, u"Chor"_s, u"--mb"_s, u"5"_s}, u"Ihnen fehlt das Recht \"A\""_s},
        // A colleague's project is not in a teacher's list.
        {kLehrer1, {u"delete"_s, u"Theater"_s, u"--yes"_s}, u"Ein Projekt mit dem Namen Theater gibt es nicht"_s},
        {kLehrer1, {u"owner"_s, u"Theater"_s, kLehrer1}, u"Ein Projekt mit dem Namen Theater gibt es nicht"_s},
        // Services see every project but delete only their own.
        {u"hausmeister.DIENSTE.SCHULE"_s, {u"delete"_s, u"Theater"_s, u"--yes"_s}, u"Löschen verweigert !"_s},
        {kLehrer1, {u"delete"_s, u"Chor"_s, u"--yes"_s}, u"befinden sich noch Dateien bzw. Unterverzeichnisse."_s},
        {kLehrer1, {u"delete"_s, u"Chor"_s}, u"befinden sich noch Dateien"_s},
        {kLehrer2, {u"delete"_s, u"Theater"_s}, u"Soll das Projekt Theater wirklich gelöscht werden?"_s},
        {kLehrer1, {u"create"_s, u"Neu"_s, u"--owner"_s, kLehrer1}, u"Soll das Projekt erstellt werden?"_s},
        // A hand-over is asked as in the window: without --yes nothing changes.
        {kLehrer1, {u"owner"_s, u"Chor"_s, kLehrer2}, u"Sie können das Projekt danach nicht mehr ändern."_s},
        {kLehrer1,
         {u"create"_s, u"chor"_s, u"--owner"_s, kLehrer1, u"--yes"_s},
         u"Ein Projekt mit dem Namen chor existiert bereits"_s},
        {kLehrer1, {u"create"_s, u"Neu-1"_s, u"--owner"_s, kLehrer1, u"--yes"_s}, u"Der Projektname darf nur aus"_s},
        {kLehrer1,
         {u"create"_s, u"Leer"_s, u"--owner"_s, kLehrer1, u"--yes"_s},
         u"Der Projektordner \\\\SRV1\\DATA\\Projekte\\Leer existiert bereits."_s},
        {kLehrer1,
         {u"members"_s, u"remove"_s, u"Chor"_s, kLehrer1},
         u"Der Projekteigentümer kann nicht gelöscht werden !"_s},
        {kLehrer1, {u"members"_s, u"remove"_s, u"Chor"_s, kSchueler2}, u"ist kein Mitglied des Projekts Chor"_s},
    };
    const QString before = State();
    for (const auto& c : cases) {
        SCOPED_TRACE((c.User + QLatin1Char(' ') + c.Arguments.join(QLatin1Char(' '))).toStdString());
        const TRun run = Run(c.User, c.Arguments);
        EXPECT_EQ(run.Code, 3) << ::testing::PrintToString(run);
        EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
        EXPECT_EQ(State(), before);
    }
}

// Every user named is looked up before the first change: one unknown name refuses the whole
// command (3), named as it was typed, and nothing changes; an unknown owner is refused before a
// group is made.
TEST_P(CliTest, UnknownUsersAreRefusedBeforeAnythingChanges)
{
    const struct
    {
        QStringList Arguments;
        QString Says;
    } cases[] = {
        {{u"members"_s, u"add"_s, u"Chor"_s, kSchueler2, u"niemand.5a.Schueler.SCHULE"_s},
         u"Den Benutzer niemand.5a.Schueler.SCHULE gibt es nicht"_s},
        {{u"members"_s, u"add"_s, u"Chor"_s, u"x.5a.Schueler.SCHULE"_s, kSchueler2, u"y.Lehrer.SCHULE"_s},
         u"Diese Benutzer gibt es nicht: x.5a.Schueler.SCHULE, y.Lehrer.SCHULE"_s},
        // A container is no user.
        {{u"members"_s, u"add"_s, u"Chor"_s, u"5a.Schueler.SCHULE"_s},
         u"Den Benutzer 5a.Schueler.SCHULE gibt es nicht"_s},
        {{u"members"_s, u"remove"_s, u"Chor"_s, kSchueler1, u"niemand.5a.Schueler.SCHULE"_s},
         u"Den Benutzer niemand.5a.Schueler.SCHULE gibt es nicht"_s},
        {{u"owner"_s, u"Chor"_s, u"niemand.Lehrer.SCHULE"_s}, u"Den Benutzer niemand.Lehrer.SCHULE gibt es nicht"_s},
        {{u"create"_s, u"Neu"_s, u"--owner"_s, u"niemand.Lehrer.SCHULE"_s, u"--yes"_s},
         u"Den Benutzer niemand.Lehrer.SCHULE gibt es nicht"_s},
        {{u"create"_s, u"Neu"_s, u"--owner"_s, u"SCHULE"_s, u"--yes"_s}, u"Den Benutzer SCHULE gibt es nicht"_s},
    };
    const QString before = State();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        const TRun run = Run(kLehrer1, c.Arguments);
        EXPECT_EQ(run.Code, 3) << ::testing::PrintToString(run);
        EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
        EXPECT_FALSE(run.Err.contains(u"NDS:"_s)) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_EQ(State(), before);
    }
    EXPECT_FALSE(FolderThere(u"Neu"_s));
}

// Wrong calls say in German what is wrong, naming the missing argument or the option.
TEST_P(CliTest, UsageErrorsNameWhatIsWrong)
{
    const struct
    {
        QStringList Arguments;
        QString Says;
    } cases[] = {
        {{u"show"_s}, u"Zu wenige Argumente: NAME fehlt"_s},
        {{u"members"_s, u"add"_s, u"Chor"_s}, u"Zu wenige Argumente: BENUTZER fehlt"_s},
        {{u"members"_s, u"add"_s}, u"Zu wenige Argumente: NAME und BENUTZER fehlen"_s},
        {{u"owner"_s, u"Chor"_s}, u"Zu wenige Argumente: BENUTZER fehlt"_s},
        {{u"list"_s, u"--unbekannt"_s}, u"Unbekannte Option unbekannt"_s},
        {{u"create"_s, u"Neu"_s, u"--owner"_s}, u"Wert fehlt nach --owner"_s},
        {{u"delete"_s, u"Chor"_s, u"--yes=ja"_s}, u"Unerwarteter Wert nach --yes"_s},
        // A suffix no format has, a typo among them, is no .xls.
        {{u"export"_s, u"projects"_s, u"--output"_s, u"p.txt"_s},
         u"Unbekannte Dateiendung bei --output p.txt: bekannt sind .xls, .xlsx, .ods und .csv"_s},
        {{u"export"_s, u"members"_s, u"Chor"_s, u"--output"_s, u"p.cvs"_s}, u"Unbekannte Dateiendung"_s},
        {{u"report"_s, u"--output"_s, u"bericht"_s}, u"Unbekannte Dateiendung bei --output bericht"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        const TRun run = Run(kLehrer1, c.Arguments);
        EXPECT_EQ(run.Code, 2) << ::testing::PrintToString(run);
        EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
        for (const char* english : {"Unknown", "Missing value", "Unexpected value"})
            EXPECT_FALSE(run.Err.contains(QLatin1String(english))) << run.Err.toStdString();
    }
}

TEST_P(CliTest, UsageErrorsEndWithTwoAndChangeNothing)
{
    const QList<QStringList> cases = {
        {},
        {u"projekte"_s},
        {u"create"_s, u"Neu"_s},
        {u"create"_s, u"Neu"_s, u"--owner"_s, kLehrer1, u"--space-mb"_s, u"5"_s, u"--no-limit"_s},
        {u"create"_s, u"Neu"_s, u"--owner"_s, kLehrer1, u"--space-mb"_s, u"viel"_s, u"--yes"_s},
        {u"create"_s, u"Neu"_s, u"Alt"_s, u"--owner"_s, kLehrer1},
        {u"space"_s, u"Chor"_s},
        {u"space"_s, u"Chor"_s, u"--mb"_s, u"5"_s, u"--none"_s},
        {u"list"_s, u"--format"_s, u"xml"_s},
        {u"list"_s, u"--unbekannt"_s},
        {u"show"_s},
        {u"members"_s, u"tauschen"_s, u"Chor"_s, kSchueler2},
        {u"members"_s, u"add"_s, u"Chor"_s},
        {u"owner"_s, u"Chor"_s},
        {u"--ini"_s},
    };
    const QString before = State();
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const TRun run = Run(kLehrer1, arguments);
        EXPECT_EQ(run.Code, 2) << ::testing::PrintToString(run);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("velmora-cli --help"))) << run.Err.toStdString();
    }
    EXPECT_EQ(State(), before);
}

// Help needs neither the INI file nor the network.
TEST_P(CliTest, EveryCommandHasHelp)
{
    for (const char* command : {"list", "show", "create", "delete", "members", "owner", "space"}) {
        SCOPED_TRACE(command);
        const TRun run = Run(kLehrer1, {QString::fromLatin1(command), u"--help"_s}, false);
        EXPECT_EQ(run.Code, 0) << ::testing::PrintToString(run);
        EXPECT_TRUE(run.Out.startsWith(QStringLiteral("Aufruf: velmora-cli [--ini DATEI] ") + QLatin1String(command)))
            << run.Out.toStdString();
    }
    const TRun run = Run(kLehrer1, {u"--help"_s}, false);
    EXPECT_EQ(run.Code, 0);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("4 Netz- oder Verzeichnisfehler")));
    // "help COMMAND" is the command's help.
    for (const char* command : {"list", "apply"}) {
        const TRun help = Run(kLehrer1, {u"help"_s, QString::fromLatin1(command)}, false);
        EXPECT_EQ(help.Code, 0) << ::testing::PrintToString(help);
        EXPECT_EQ(help.Out, Run(kLehrer1, {QString::fromLatin1(command), u"--help"_s}, false).Out);
        EXPECT_TRUE(help.Out.startsWith(QStringLiteral("Aufruf: velmora-cli [--ini DATEI] ") + QLatin1String(command)))
            << help.Out.toStdString();
    }
}

// Output that cannot be written is a failed run: a script would otherwise take a cut list for
// the whole one.
TEST_P(CliTest, AFullStdoutEndsWithOne)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_CLIENT_CONFIG"), ConfigFor(kAdmin));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(VELMORA_CLI), {u"--ini"_s, m_dir.filePath(u"Velmora.ini"_s), u"list"_s});
#ifdef VELMORA_LDAP_ROW
    process.write((TSlapd::Password() + QLatin1Char('\n')).toUtf8());
#endif
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(u"Die Ausgabe kann nicht geschrieben werden"_s)) << err.toStdString();
}

QJsonDocument ParseJson(const TRun& run)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.Out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.Out.toStdString();
    return doc;
}

// The list is what the user may see: a teacher her own projects, the administrator all.
TEST_P(CliTest, ListsAsJsonWhatTheUserSees)
{
    const struct
    {
        QString User;
        QStringList Names;
    } cases[]
        = {{kLehrer1, {u"Chor"_s}}, {kLehrer2, {u"Theater"_s}}, {kAdmin, {u"Chor"_s, u"Theater"_s}}, {kSchueler1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.User.toStdString());
        const TRun run = Run(c.User, {u"list"_s, u"--format"_s, u"json"_s});
        ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
        const QJsonArray list = ParseJson(run).array();
        QStringList names;
        for (const QJsonValue& v : list)
            names << v[QStringLiteral("name")].toString();
        EXPECT_EQ(names, c.Names);
    }

    const QJsonArray all = ParseJson(Run(kAdmin, {u"list"_s, u"--format"_s, u"json"_s})).array();
    ASSERT_EQ(all.size(), 2);
    const QJsonObject chor = all.at(0).toObject();
    EXPECT_EQ(chor[QStringLiteral("owner")].toString(), QStringLiteral("lehrer1"));
    EXPECT_EQ(chor[QStringLiteral("owner_dn")].toString(), kLehrer1);
    EXPECT_EQ(chor[QStringLiteral("created")].toString(), QStringLiteral("2025-09-01"));
    EXPECT_EQ(chor[QStringLiteral("member_count")].toInt(), 2);
    EXPECT_EQ(chor[QStringLiteral("space_limit_kb")].toInt(), 2048);
    EXPECT_EQ(chor[QStringLiteral("folder")].toString(), Folder(u"Chor"_s));
    EXPECT_FALSE(chor[QStringLiteral("folder_missing")].toBool());
}

// A create another run left part way (its group marked, nothing else made): another user's list
// shows it as incomplete with what it lacks; its maker's next command takes it back. A project
// whose owner is no member is incomplete too.
TEST_P(CliTest, ListsIncompleteProjectsAndTakesBackTheUsersOwnInterruptedCreate)
{
    OpenAs(kAdmin)->SetFieldValue(Group(u"Chor"_s), QStringLiteral("Owner"),
                                  QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer2"));
    const QString before = State();
    {
        auto ndk = OpenAs(kLehrer1);
        ndk->CreateGroup(QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte"), QStringLiteral("Halb"));
        ndk->SetFieldValue(Group(u"Halb"_s), QStringLiteral("Description"),
                           QStringLiteral("Velmora: wird angelegt von lehrer1.Lehrer.SCHULE am 01.02.2026"));
    }
    const TRun table = Run(kAdmin, {u"list"_s, u"--no-stats"_s});
    ASSERT_EQ(table.Code, 0) << ::testing::PrintToString(table);
    const qsizetype section = table.Out.indexOf(QStringLiteral("\nUnvollständige Projekte:\n"));
    ASSERT_GE(section, 0) << table.Out.toStdString();
    const QString lines = table.Out.mid(section);
    EXPECT_TRUE(lines.contains(QStringLiteral("\n  Chor: Eigentümer ist kein Mitglied\n"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("\n  Halb: Anlegen abgebrochen (lehrer1.Lehrer.SCHULE am 01.02.2026), ")))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("kein Projektordner"))) << lines.toStdString();
    const QJsonArray all = ParseJson(Run(kAdmin, {u"list"_s, u"--format"_s, u"json"_s, u"--no-stats"_s})).array();
    QStringList incomplete;
    for (const QJsonValue& v : all)
        incomplete << v[QStringLiteral("name")].toString() + QLatin1Char(' ')
                + v[QStringLiteral("incomplete")].toString();
    EXPECT_TRUE(incomplete.contains(QStringLiteral("Chor Eigentümer ist kein Mitglied")))
        << incomplete.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(std::any_of(incomplete.begin(), incomplete.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("Halb Anlegen abgebrochen"));
    })) << incomplete.join(QLatin1Char('|')).toStdString();

    const TRun own = Run(kLehrer1, {u"list"_s, u"--format"_s, u"json"_s, u"--no-stats"_s});
    ASSERT_EQ(own.Code, 0) << ::testing::PrintToString(own);
    EXPECT_FALSE(own.Err.contains(QStringLiteral("Unvollständig"))) << own.Err.toStdString();
    EXPECT_EQ(State(), before);
}

TEST_P(CliTest, ShowsAProjectWithItsMembersInEachFormat)
{
    const TRun json = Run(kLehrer1, {u"show"_s, u"chor"_s, u"--format"_s, u"json"_s});
    ASSERT_EQ(json.Code, 0) << ::testing::PrintToString(json);
    const QJsonObject chor = ParseJson(json).object();
    EXPECT_EQ(chor[QStringLiteral("name")].toString(), QStringLiteral("Chor"));
    QStringList members;
    for (const QJsonValue& m : chor[QStringLiteral("members")].toArray())
        members << m[QStringLiteral("name")].toString() + QLatin1Char('=') + m[QStringLiteral("dn")].toString();
    EXPECT_EQ(members, (QStringList {u"lehrer1="_s + kLehrer1, u"schueler1="_s + kSchueler1}));

    const TRun csv = Run(kLehrer1, {u"show"_s, u"Chor"_s, u"--format"_s, u"csv"_s});
    ASSERT_EQ(csv.Code, 0) << ::testing::PrintToString(csv);
    const QStringList rows = csv.Out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3) << csv.Out.toStdString();
    EXPECT_EQ(rows.at(0),
              QStringLiteral("name,owner,owner_dn,created,member_count,space_limit_kb,folder,"
                             "folder_missing,member,member_dn"));
    EXPECT_TRUE(rows.at(2).endsWith(QStringLiteral(",schueler1,") + kSchueler1)) << rows.at(2).toStdString();

    const TRun table = Run(kLehrer1, {u"show"_s, u"Chor"_s});
    ASSERT_EQ(table.Code, 0) << ::testing::PrintToString(table);
    EXPECT_TRUE(table.Out.contains(QStringLiteral("Platzbeschränkung  2 MB"))) << table.Out.toStdString();
}

VELMORA_CLI_BACKEND_ROWS(CliTest);

// Theater is lehrer2's; the group Verwaist (lehrer2's too) has no folder. aushilfe sees every
// project (a services login) but has no right on the project groups.
const char* const kRefusingSchool = R"({
  "tree": "NETZ",
  "objects": [
    {"name": "SCHULE", "class": "Organization", "children": [
      {"name": "DIENSTE", "class": "Organizational Unit", "children": [{"name": "ADMIN", "class": "User"}]},
      {"name": "HAUSDIENSTE", "class": "Organizational Unit", "children": [{"name": "aushilfe", "class": "User"}]},
      {"name": "Lehrer", "class": "Organizational Unit", "children": [
        {"name": "lehrer1", "class": "User"},
        {"name": "lehrer2", "class": "User"}]},
      {"name": "Projekte", "class": "Organizational Unit", "entryTrustees": {"Lehrer.SCHULE": "C"}, "children": [
        {"name": "Theater", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"},
         "members": ["lehrer2.Lehrer.SCHULE"]},
        {"name": "Verwaist", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"},
         "members": ["lehrer2.Lehrer.SCHULE"]}]}]}],
  "servers": [
    {"name": "SRV1", "context": "SCHULE", "volumes": [
      {"name": "DATA", "folders": [
        {"path": "", "trustees": {"ADMIN.DIENSTE.SCHULE": "S"}},
        {"path": "Projekte", "trustees": {"Lehrer.SCHULE": "RFCA", "HAUSDIENSTE.SCHULE": "RF"}},
        {"path": "Projekte/Theater", "owner": "lehrer2.Lehrer.SCHULE", "created": "2025-10-05",
         "trustees": {"Theater.Projekte.SCHULE": "RWECMF"}}]}]}]
})";

// The directory's own refusals end with 3 as the program's do: 4 is kept for a network that
// cannot be reached or fails. Nothing changes.
class CliExitCodes : public CliTest
{
protected:
    const char* School() const override { return kRefusingSchool; }
};

TEST_P(CliExitCodes, TheDirectorysRefusalsEndWithThree)
{
    const struct
    {
        QString User;
        QStringList Arguments;
    } cases[] = {
        // No right to write the group.
        {u"aushilfe.HAUSDIENSTE.SCHULE"_s, {u"members"_s, u"add"_s, u"Theater"_s, kLehrer1}},
        // The name is taken by a group she does not see (a create that lost a race looks the same).
        {kLehrer1, {u"create"_s, u"Verwaist"_s, u"--owner"_s, kLehrer1, u"--yes"_s}},
    };
    const QString before = State();
    for (const auto& c : cases) {
        SCOPED_TRACE((c.User + QLatin1Char(' ') + c.Arguments.join(QLatin1Char(' '))).toStdString());
        const TRun run = Run(c.User, c.Arguments);
        EXPECT_EQ(run.Code, 3) << ::testing::PrintToString(run);
        EXPECT_FALSE(run.Err.isEmpty());
        EXPECT_EQ(State(), before);
    }
}

VELMORA_CLI_BACKEND_ROWS(CliExitCodes);

#ifdef VELMORA_LDAP_ROW
// Only a directory server asks for a password: one line on stdin, never shown again; a wrong one
// or none ends with 4 before anything is changed.
using CliLogin = CliTest;

TEST_P(CliLogin, TakesThePasswordFromStdin)
{
    const QString before = State();
    const QStringList create {u"create"_s, u"Neu"_s, u"--owner"_s, kLehrer1, u"--yes"_s};
    const struct
    {
        QByteArray Input;
        QString Says;
    } cases[] = {
        {"falsch\n", u"Kennwort für lehrer1.Lehrer.SCHULE auf ldap://127.0.0.1:"_s},
        {"", u"Anmeldung abgebrochen"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input.toStdString());
        const TRun run = RunWithInput(kLehrer1, create, c.Input);
        EXPECT_EQ(run.Code, 4) << ::testing::PrintToString(run);
        EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
        EXPECT_EQ(State(), before);
    }
    const TRun run = Run(kLehrer1, create);
    EXPECT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    EXPECT_FALSE((run.Out + run.Err).contains(TSlapd::Password()));
    // Read from a pipe, nothing typed is shown: the prompt's line still ends.
    EXPECT_TRUE(run.Err.startsWith(u"Kennwort für lehrer1.Lehrer.SCHULE auf "_s)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.endsWith(u": \n"_s)) << run.Err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, CliLogin, testing::Values(TCliBackend::Ldap),
                         [](const testing::TestParamInfo<TCliBackend>&) { return std::string("Ldap"); });

// What the terminal shows of velmora-cli run on it, the password typed once the program reads.
struct TTerminalRun
{
    QByteArray Shown;
    bool EchoWasOff = false;
    int Code = -1;
};

TTerminalRun TypePasswordAtATerminal(const QByteArray& config, const QByteArray& ini, const QByteArray& password)
{
    using Clock = std::chrono::steady_clock;
    TTerminalRun run;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        return run;
    if (pid == 0) {
        setenv("VELMORA_CLIENT_CONFIG", config.constData(), 1);
        execl(VELMORA_CLI, "velmora-cli", "--ini", ini.constData(), "list", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto readFor = [&](std::chrono::milliseconds span, const std::function<bool()>& done) {
        const auto end = Clock::now() + span;
        while (!done() && Clock::now() < end) {
            pollfd p {terminal, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                return; // the program has ended
            run.Shown.append(buffer, n);
        }
    };
    readFor(std::chrono::seconds(30), [&] { return run.Shown.contains("Kennwort"); });
    // The prompt comes before the echo is switched off: wait for that, or give up and type anyway.
    termios mode {};
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end && tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ECHO))
        usleep(10000);
    run.EchoWasOff = !(mode.c_lflag & ECHO);
    const QByteArray line = password + '\n';
    if (write(terminal, line.constData(), size_t(line.size())) != line.size())
        ADD_FAILURE() << "the password could not be typed";
    readFor(std::chrono::seconds(30), [] { return false; });
    close(terminal);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.Code = WEXITSTATUS(status);
    return run;
}

// Typed at a terminal the password is not shown. The server is not there: the login fails after
// the password was read, as a mistyped one would.
TEST(CliPassword, NotShownWhenTypedAtATerminal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(u"school.json"_s, R"({"tree": "NETZ", "objects": [{"name": "SCHULE", "class": "Organization"}]})");
    write(u"client.json"_s, R"({"directory": "ldap", "ldap": {"uri": "ldap://127.0.0.1:9", "base": "dc=schulnetz",
        "tree": "NETZ", "bind": "simple", "user": "lehrer1.Lehrer.SCHULE", "startTLS": false,
        "allowUnencrypted": true}, "database": "network.sqlite", "volumes": "volumes", "seed": "school.json"})");
    write(u"Velmora.ini"_s, "[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\nPfad=\\\\SRV1\\DATA\\Projekte\r\n");

    const TTerminalRun run = TypePasswordAtATerminal(dir.filePath(u"client.json"_s).toLocal8Bit(),
                                                     dir.filePath(u"Velmora.ini"_s).toLocal8Bit(), "geheim123");
    EXPECT_TRUE(run.Shown.contains("Kennwort für lehrer1.Lehrer.SCHULE auf ldap://127.0.0.1:9:"))
        << run.Shown.toStdString();
    EXPECT_TRUE(run.EchoWasOff);
    EXPECT_FALSE(run.Shown.contains("geheim123")) << run.Shown.toStdString();
    EXPECT_TRUE(run.Shown.contains("ist nicht erreichbar")) << run.Shown.toStdString();
    EXPECT_EQ(run.Code, 4);
}
#endif

} // namespace
