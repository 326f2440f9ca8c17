// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli apply and members add --container: the CSV reading on its own, then the command run
// as a process against an embedded network whose state the test reads through a session of its own.
#include "cli/Apply.h"
#include "directory/ndk_u.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "tests/cli/CliRig.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// ---- Reading the file --------------------------------------------------------------------------

TEST(ApplyCsv, DecodesUtf8WithOrWithoutMarkElseWindows1252)
{
    const struct
    {
        QByteArray Bytes;
        QString Text;
    } cases[] = {
        {"M\xc3\xbcller;\xc3\x9f", u"Müller;ß"_s},
        {"\xef\xbb\xbf"
         "M\xc3\xbcller",
         u"Müller"_s},
        {"M\xfcller;Stra\xdf"
         "e",
         u"Müller;Straße"_s},
        // Where Windows-1252 is not Latin-1: euro sign and typographic quotes.
        {"\x80 \x84"
         "Chor\x93",
         u"€ „Chor“"_s},
        // One stray byte makes the whole file Windows-1252, also its valid-looking UTF-8 pairs.
        {"\xc3\xbc \xfc", u"Ã¼ ü"_s},
        {"", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes.toHex().toStdString());
        EXPECT_EQ(DecodeCsvText(c.Bytes), c.Text);
    }
}

TEST(ApplyCsv, SplitsRecordsWithQuotesAndLineBreaks)
{
    const struct
    {
        QString Text;
        QList<int> Lines;
        QList<QStringList> Fields;
    } cases[] = {
        {u"a;b\r\nc;d\r\n"_s, {1, 2}, {{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}}},
        {u"a;b\nc;d"_s, {1, 2}, {{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}}},
        {u"\"x;y\";\"sagt \"\"ja\"\"\""_s, {1}, {{u"x;y"_s, u"sagt \"ja\""_s}}},
        // A quoted line break stays in the field; the next record starts on the line after it.
        {u"\"a\nb\";c\nd;e\n"_s, {1, 3}, {{u"a\nb"_s, u"c"_s}, {u"d"_s, u"e"_s}}},
        {u"a;;\n;\n"_s, {1, 2}, {{u"a"_s, u""_s, u""_s}, {u""_s, u""_s}}},
        {u"a;b\n\nc\n"_s, {1, 2, 3}, {{u"a"_s, u"b"_s}, {u""_s}, {u"c"_s}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const QList<TCsvRecord> records = ParseCsv(c.Text, QLatin1Char(';'));
        QList<int> lines;
        QList<QStringList> fields;
        for (const TCsvRecord& r : records) {
            lines << r.Line;
            fields << r.Fields;
        }
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(fields, c.Fields);
    }
    EXPECT_EQ(DetectCsvSeparator(u"action;project\nadd,x"_s), QLatin1Char(';'));
    EXPECT_EQ(DetectCsvSeparator(u"action,project\nadd;x"_s), QLatin1Char(','));
}

// Each action becomes the command it runs alone, the row's cells after "--" so that none is read
// as an option; what a row lacks is said before anything runs.
TEST(ApplyCsv, TurnsRowsIntoCommands)
{
    const struct
    {
        QString Csv;
        QStringList Command; // empty: the row is refused
    } cases[] = {
        {u"create;Neu;lehrer1.Lehrer.SCHULE;;"_s,
         {u"create"_s, u"--owner=lehrer1.Lehrer.SCHULE"_s, u"--yes"_s, u"--"_s, u"Neu"_s}},
        {u"create;Neu;l1;25;"_s, {u"create"_s, u"--owner=l1"_s, u"--space-mb=25"_s, u"--yes"_s, u"--"_s, u"Neu"_s}},
        {u"CREATE;Neu;l1;none;"_s, {u"create"_s, u"--owner=l1"_s, u"--no-limit"_s, u"--yes"_s, u"--"_s, u"Neu"_s}},
        {u"create;-h;--yes;--help;"_s,
         {u"create"_s, u"--owner=--yes"_s, u"--space-mb=--help"_s, u"--yes"_s, u"--"_s, u"-h"_s}},
        {u"create;Neu;;5;"_s, {}},
        {u"delete;Alt;;;"_s, {u"delete"_s, u"--yes"_s, u"--"_s, u"Alt"_s}},
        {u"delete;-h;;;"_s, {u"delete"_s, u"--yes"_s, u"--"_s, u"-h"_s}},
        {u"owner;Chor;l2;;"_s, {u"owner"_s, u"--yes"_s, u"--"_s, u"Chor"_s, u"l2"_s}},
        {u"owner;Chor;--help;;"_s, {u"owner"_s, u"--yes"_s, u"--"_s, u"Chor"_s, u"--help"_s}},
        {u"owner;Chor;;;"_s, {}},
        {u"space;Chor;;7;"_s, {u"space"_s, u"--mb=7"_s, u"--"_s, u"Chor"_s}},
        {u"space;Chor;;None;"_s, {u"space"_s, u"--none"_s, u"--"_s, u"Chor"_s}},
        {u"space;--none;;7;"_s, {u"space"_s, u"--mb=7"_s, u"--"_s, u"--none"_s}},
        {u"space;Chor;;;"_s, {}},
        {u"add;Chor;;;\"s1  s2|s3\""_s, {u"members"_s, u"--"_s, u"add"_s, u"Chor"_s, u"s1"_s, u"s2"_s, u"s3"_s}},
        {u"add;Chor;;;--container=5a.Schueler.SCHULE"_s,
         {u"members"_s, u"--"_s, u"add"_s, u"Chor"_s, u"--container=5a.Schueler.SCHULE"_s}},
        {u"remove;Chor;;;s1"_s, {u"members"_s, u"--"_s, u"remove"_s, u"Chor"_s, u"s1"_s}},
        {u"add;Chor;;;"_s, {}},
        {u"rename;Chor;;;"_s, {}},
        {u"delete;;;;"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Csv.toStdString());
        const QList<TApplyRow> rows = ReadApplyRows(u"action;project;owner;space_mb;users\n"_s + c.Csv);
        ASSERT_EQ(rows.size(), 1);
        if (c.Command.isEmpty())
            EXPECT_THROW(ApplyRowCommand(rows.at(0)), std::invalid_argument);
        else
            EXPECT_EQ(ApplyRowCommand(rows.at(0)), c.Command);
    }
}

// A users cell names users apart by blanks and "|"; quotes keep a name's blanks together.
TEST(ApplyCsv, SplitsAUsersCellWithQuotedNames)
{
    const struct
    {
        QString Cell;
        QStringList Users;
    } cases[] = {
        {u"s1  s2|s3"_s, {u"s1"_s, u"s2"_s, u"s3"_s}},
        {u"\"Ünal Çelik.Lehrer.SCHULE\" s2"_s, {u"Ünal Çelik.Lehrer.SCHULE"_s, u"s2"_s}},
        {u"'Ünal Çelik'.Lehrer.SCHULE|s2"_s, {u"Ünal Çelik.Lehrer.SCHULE"_s, u"s2"_s}},
        {u"\"O'Brien x.Lehrer\""_s, {u"O'Brien x.Lehrer"_s}},
        {u"s1 \"\""_s, {u"s1"_s, u""_s}},
        {u" | "_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cell.toStdString());
        EXPECT_EQ(SplitUsersCell(c.Cell), c.Users);
    }
}

TEST(ApplyCsv, TakesColumnsByTheirNamesAndRefusesAWrongHeader)
{
    const QList<TApplyRow> rows = ReadApplyRows(u"Users,Project,Action\r\n\"a, b\",Chor,add\r\n"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).Line, 2);
    EXPECT_EQ(ApplyRowCommand(rows.at(0)), (QStringList {u"members"_s, u"--"_s, u"add"_s, u"Chor"_s, u"a,"_s, u"b"_s}));
    for (const QString& text : {u""_s, u"action;owner\nadd;x"_s, u"project;owner\nChor;x"_s,
                                u"action;project;mitglieder\nadd;Chor;x"_s, u"add;Chor;;;s1\n"_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_THROW(ReadApplyRows(text), std::invalid_argument);
    }
}

// ---- As a process ----------------------------------------------------------------------------

// Chor (lehrer1, members lehrer1 and schueler1) and class 5a with three pupils, one with an umlaut,
// a group (with a member: a directory server keeps no empty group) and a class below it.
const char* const kSchool = R"({
  "tree": "NETZ",
  "objects": [
    {"name": "SCHULE", "class": "Organization", "children": [
      {"name": "DIENSTE", "class": "Organizational Unit", "children": [{"name": "ADMIN", "class": "User"}]},
      {"name": "Lehrer", "class": "Organizational Unit", "children": [
        {"name": "lehrer1", "class": "User"},
        {"name": "lehrer2", "class": "User"},
        {"name": "Ünal Çelik", "class": "User"}]},
      {"name": "Schueler", "class": "Organizational Unit", "children": [
        {"name": "5a", "class": "Organizational Unit", "children": [
          {"name": "schueler1", "class": "User"},
          {"name": "schueler2", "class": "User"},
          {"name": "müller", "class": "User"},
          {"name": "Gruppe5a", "class": "Group", "members": ["schueler1.5a.Schueler.SCHULE"]},
          {"name": "AG", "class": "Organizational Unit", "children": [{"name": "schueler9", "class": "User"}]}]}]},
      {"name": "Projekte", "class": "Organizational Unit", "entryTrustees": {"Lehrer.SCHULE": "C"}, "children": [
        {"name": "Chor", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"},
         "members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"]}]}]}],
  "servers": [
    {"name": "SRV1", "context": "SCHULE", "volumes": [
      {"name": "DATA", "folders": [
        {"path": "", "trustees": {"ADMIN.DIENSTE.SCHULE": "S"}},
        {"path": "Projekte", "trustees": {"Lehrer.SCHULE": "RFCA", "Schueler.SCHULE": "RF"}},
        {"path": "Projekte/Chor", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-09-01",
         "spaceLimit": 2048, "trustees": {"Chor.Projekte.SCHULE": "RWECMF"}}]}]}]
})";

const QString kLehrer1 = u"lehrer1.Lehrer.SCHULE"_s;
const QString kSchueler1 = u"schueler1.5a.Schueler.SCHULE"_s;
const QString kSchueler2 = u"schueler2.5a.Schueler.SCHULE"_s;
const QString kMueller = u"müller.5a.Schueler.SCHULE"_s;
const QString kAdmin = u"ADMIN.DIENSTE.SCHULE"_s;
const QByteArray kHeader = "action;project;owner;space_mb;users\r\n";

class ApplyTest : public ::testing::TestWithParam<TCliBackend>, public TCliRig
{
protected:
    void SetUp() override
    {
        if (!Available(GetParam()))
            GTEST_SKIP() << "the directory server is not installed";
        UseBackend(GetParam());
        Prepare(kSchool);
        OpenAs(kAdmin);
    }

    // Every run as the teacher lehrer1.
    TRun Run(const QStringList& arguments) { return TCliRig::Run(kLehrer1, arguments); }

    TRun Apply(const QByteArray& csv, const QStringList& options)
    {
        Write(u"rows.csv"_s, csv);
        return Run(QStringList {u"apply"_s, m_dir.filePath(u"rows.csv"_s)} + options);
    }

    static QString Group(const QString& name) { return u"NDS:\\\\NETZ\\SCHULE\\Projekte\\"_s + name; }
    static QString Folder(const QString& name) { return u"\\\\SRV1\\DATA\\Projekte\\"_s + name; }

    QStringList Members(const QString& project)
    {
        auto ndk = OpenAs(kAdmin);
        TNDSList list;
        ndk->ListGroupMembers(Group(project), list);
        QStringList names;
        for (const TNDSItem& m : std::as_const(list))
            names << TNDK::FullNameToDN(m.Object.EntryName);
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    // The groups with owners and members, the files and folders, Chor's limit.
    QString State()
    {
        auto ndk = OpenAs(kAdmin);
        QStringList lines;
        ndk->SetFilter(u"Group"_s);
        TNDSList groups;
        ndk->ListEntries(u"NDS:\\\\NETZ\\SCHULE\\Projekte"_s, groups);
        for (const TNDSItem& g : std::as_const(groups))
            lines << g.Text + QLatin1Char(' ') + ndk->GetFieldValue(g.Object.EntryName, u"Owner"_s) + QLatin1Char(' ')
                    + Members(g.Text).join(QLatin1Char(','));
        const QDir volumes(m_dir.filePath(u"volumes"_s));
        const auto walk = [&](const auto& self, const QString& path) -> void {
            for (const QFileInfo& fi :
                 QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
                lines << volumes.relativeFilePath(fi.filePath());
                if (fi.isDir())
                    self(self, fi.filePath());
            }
        };
        walk(walk, volumes.path());
        lines << u"Chor limit "_s + QString::number(ndk->GetSpaceLimit(Folder(u"Chor"_s)));
        return lines.join(QLatin1Char('\n'));
    }

    bool FolderThere(const QString& name)
    {
        return QFileInfo(m_dir.filePath(u"volumes/SRV1_DATA/Projekte/"_s + name)).isDir();
    }
};

// A create that fails half way, an unknown action and a refused remove in the middle: each is
// reported with its line, leaves nothing behind, and the rows after it are still applied.
TEST_P(ApplyTest, AFailedRowChangesNothingAndTheRunGoesOn)
{
    const TRun run = Apply(kHeader
                               + "add;Chor;;;schueler2.5a.Schueler.SCHULE\r\n"
                                 "create;Neu;niemand.Lehrer.SCHULE;;\r\n"
                                 "rename;Chor;;;\r\n"
                                 "\r\n"
                                 "remove;Chor;;;lehrer1.Lehrer.SCHULE\r\n"
                                 "space;Chor;;5;\r\n"
                                 "owner;Chor;lehrer2.Lehrer.SCHULE;;\r\n",
                           {u"--yes"_s});
    EXPECT_EQ(run.Code, 3) << ::testing::PrintToString(run);
    EXPECT_TRUE(run.Out.endsWith(u"Fertig: 3 ausgeführt, 1 übersprungen, 3 fehlgeschlagen\n"_s))
        << run.Out.toStdString();
    for (const QString& says : {u"Zeile 3: fehlgeschlagen (3)"_s, u"Den Benutzer niemand.Lehrer.SCHULE gibt es nicht"_s,
                                u"Zeile 4: Unbekannte Aktion rename"_s, u"Zeile 6: fehlgeschlagen (3)"_s,
                                u"Der Projekteigentümer kann nicht gelöscht werden !"_s}) {
        EXPECT_TRUE(run.Err.contains(says)) << says.toStdString() << "\n" << run.Err.toStdString();
    }
    // Progress is for a terminal only.
    EXPECT_FALSE(run.Err.contains(u" von "_s)) << run.Err.toStdString();
    EXPECT_FALSE(FolderThere(u"Neu"_s));
    EXPECT_FALSE(State().contains(u"Neu"_s));
    EXPECT_EQ(Members(u"Chor"_s), (QStringList {kLehrer1, u"lehrer2.Lehrer.SCHULE"_s, kSchueler1, kSchueler2}));
    auto ndk = OpenAs(kAdmin);
    EXPECT_EQ(ndk->GetSpaceLimit(Folder(u"Chor"_s)), 5 * 1024);
    EXPECT_EQ(TNDK::FullNameToDN(ndk->GetFieldValue(Group(u"Chor"_s), u"Owner"_s)), u"lehrer2.Lehrer.SCHULE"_s);
}

TEST_P(ApplyTest, EveryRowDoneEndsWithZero)
{
    const TRun run = Apply(kHeader
                               + "create;Neu;lehrer1.Lehrer.SCHULE;12;\r\n"
                                 "add;Neu;;;\"schueler1.5a.Schueler.SCHULE schueler2.5a.Schueler.SCHULE\"\r\n"
                                 "# schueler1 again: already a member, not an error\r\n"
                                 "add;Neu;;;schueler1.5a.Schueler.SCHULE\r\n",
                           {u"--yes"_s});
    EXPECT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    EXPECT_TRUE(run.Out.endsWith(u"Fertig: 3 ausgeführt, 1 übersprungen, 0 fehlgeschlagen\n"_s))
        << run.Out.toStdString();
    EXPECT_EQ(Members(u"Neu"_s), (QStringList {kLehrer1, kSchueler1, kSchueler2}));
    EXPECT_EQ(OpenAs(kAdmin)->GetSpaceLimit(Folder(u"Neu"_s)), 12 * 1024);
}

// Add rows right after a create go with it (the group made with its members, on LDAP in one add),
// yet each row prints and counts as it would alone; rows that would fail alone (an unknown user,
// a project the runner will not see) still run alone and fail.
TEST_P(ApplyTest, AddRowsRightAfterACreateGoWithIt)
{
    const TRun run = Apply(kHeader
                               + "create;Neu;lehrer1.Lehrer.SCHULE;;\r\n"
                                 "add;Neu;;;schueler1.5a.Schueler.SCHULE lehrer1.Lehrer.SCHULE\r\n"
                                 "add;neu;;;schueler2.5a.Schueler.SCHULE schueler1.5a.Schueler.SCHULE\r\n"
                                 "create;Zwei;lehrer1.Lehrer.SCHULE;;\r\n"
                                 "add;Zwei;;;niemand.5a.Schueler.SCHULE\r\n"
                                 "create;Fremd;lehrer2.Lehrer.SCHULE;;\r\n"
                                 "add;Fremd;;;schueler1.5a.Schueler.SCHULE\r\n",
                           {u"--yes"_s});
    EXPECT_EQ(run.Code, 3) << ::testing::PrintToString(run);
    EXPECT_TRUE(run.Out.endsWith(u"Fertig: 5 ausgeführt, 0 übersprungen, 2 fehlgeschlagen\n"_s))
        << run.Out.toStdString();
    for (const QString& says : {u"Zeile 6: fehlgeschlagen (3)"_s, u"Zeile 8: fehlgeschlagen (3)"_s})
        EXPECT_TRUE(run.Err.contains(says)) << says.toStdString() << "\n" << run.Err.toStdString();
    for (const int line : {2, 3, 4, 5, 7})
        EXPECT_FALSE(run.Err.contains(u"Zeile %1: fehlgeschlagen"_s.arg(line))) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(u"Zeile 4: members -- add neu schueler2.5a.Schueler.SCHULE"_s))
        << run.Out.toStdString();
    EXPECT_EQ(run.Out.count(u"schueler1.5a.Schueler.SCHULE zum Projekt Neu hinzugefügt"_s), 1) << run.Out.toStdString();
    EXPECT_EQ(run.Out.count(u"schueler2.5a.Schueler.SCHULE zum Projekt Neu hinzugefügt"_s), 1) << run.Out.toStdString();
    EXPECT_FALSE(run.Out.contains(u"lehrer1.Lehrer.SCHULE zum Projekt"_s)) << run.Out.toStdString();
    EXPECT_EQ(Members(u"Neu"_s), (QStringList {kLehrer1, kSchueler1, kSchueler2}));
    EXPECT_EQ(Members(u"Zwei"_s), QStringList {kLehrer1});
    EXPECT_EQ(Members(u"Fremd"_s), QStringList {u"lehrer2.Lehrer.SCHULE"_s});
    auto ndk = OpenAs(kAdmin);
    EXPECT_TRUE(ndk->GetFieldValue(Group(u"Neu"_s), u"Description"_s).startsWith(u"angelegt am "_s))
        << ndk->GetFieldValue(Group(u"Neu"_s), u"Description"_s).toStdString();
}

// One run lists the projects once and each row its members once: later rows must still see what
// earlier rows of the same file created, deleted, re-owned, added and removed, and refuse just as
// separate commands would.
TEST_P(ApplyTest, LaterRowsSeeWhatEarlierRowsChanged)
{
    const struct
    {
        QByteArray Row;
        int Code; // of the row's command
    } rows[] = {
        {"create;Neu;lehrer1.Lehrer.SCHULE;;", 0},
        {"create;neu;lehrer1.Lehrer.SCHULE;;", 3}, // exists: names ignore letter case
        {"add;Neu;;;schueler1.5a.Schueler.SCHULE schueler1.5a.Schueler.SCHULE SCHUELER1.5a.Schueler.SCHULE", 0},
        {"remove;Neu;;;schueler1.5a.Schueler.SCHULE schueler1.5a.Schueler.SCHULE", 3}, // the second: no member
        {"delete;Neu;;;", 0},
        {"add;Neu;;;schueler2.5a.Schueler.SCHULE", 3}, // gone
        {"create;Neu;lehrer1.Lehrer.SCHULE;;", 0},
        {"add;Neu;;;schueler2.5a.Schueler.SCHULE", 0},
        {"owner;Neu;lehrer2.Lehrer.SCHULE;;", 0},
        {"space;Neu;;5;", 3}, // lehrer1 no longer sees it
        {"create;Fremd;lehrer2.Lehrer.SCHULE;;", 0},
        {"add;Fremd;;;schueler1.5a.Schueler.SCHULE", 3}, // never seen by lehrer1
    };
    QByteArray csv = kHeader;
    for (const auto& r : rows)
        csv += r.Row + "\r\n";
    const TRun run = Apply(csv, {u"--yes"_s});
    EXPECT_EQ(run.Code, 3) << ::testing::PrintToString(run);
    EXPECT_TRUE(run.Out.endsWith(u"Fertig: 7 ausgeführt, 0 übersprungen, 5 fehlgeschlagen\n"_s))
        << run.Out.toStdString();
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const QString failed = u"Zeile %1: fehlgeschlagen"_s.arg(i + 2);
        SCOPED_TRACE(rows[i].Row.toStdString());
        if (rows[i].Code == 0)
            EXPECT_FALSE(run.Err.contains(failed)) << run.Err.toStdString();
        else
            EXPECT_TRUE(run.Err.contains(u"%1 (%2)"_s.arg(failed).arg(rows[i].Code))) << run.Err.toStdString();
    }
    EXPECT_TRUE(run.Err.contains(u"Ein Projekt mit dem Namen neu existiert bereits"_s)) << run.Err.toStdString();
    EXPECT_EQ(run.Out.count(u"schueler1.5a.Schueler.SCHULE zum Projekt Neu hinzugefügt"_s), 1) << run.Out.toStdString();
    EXPECT_EQ(run.Out.count(u"schueler1.5a.Schueler.SCHULE aus dem Projekt Neu entfernt"_s), 1)
        << run.Out.toStdString();
    EXPECT_EQ(Members(u"Neu"_s), (QStringList {kLehrer1, u"lehrer2.Lehrer.SCHULE"_s, kSchueler2}));
    EXPECT_EQ(Members(u"Fremd"_s), QStringList {u"lehrer2.Lehrer.SCHULE"_s});
    EXPECT_EQ(Members(u"Chor"_s), (QStringList {kLehrer1, kSchueler1}));
    EXPECT_TRUE(FolderThere(u"Neu"_s));
    auto ndk = OpenAs(kAdmin);
    EXPECT_EQ(TNDK::FullNameToDN(ndk->GetFieldValue(Group(u"Neu"_s), u"Owner"_s)), u"lehrer2.Lehrer.SCHULE"_s);
    EXPECT_NE(ndk->GetSpaceLimit(Folder(u"Neu"_s)), 5 * 1024);
}

// A dry run and a run without --yes print the rows' commands, check each row as its real run
// would, and change nothing; a dry run ends with 0 unless a row would fail, a run without --yes
// always with 3. A row sees what the rows before it would have made or removed.
TEST_P(ApplyTest, DryRunAndMissingYesChangeNothing)
{
    const QByteArray good = kHeader
        + "create;Neu;lehrer1.Lehrer.SCHULE;;\r\n"
          "add;Neu;;;schueler2.5a.Schueler.SCHULE\r\n"
          "delete;Chor;;;\r\n";
    const QByteArray bad = good + "space;Chor;;;\r\n";
    const struct
    {
        QByteArray Csv;
        QStringList Options;
        int Code;
        QString Summary;
    } cases[] = {
        {good, {u"--dry-run"_s}, 0, u"Probelauf, nichts geändert: 3 auszuführen, 0 übersprungen, 0 fehlerhaft"_s},
        {good,
         {u"--dry-run"_s, u"--yes"_s},
         0,
         u"Probelauf, nichts geändert: 3 auszuführen, 0 übersprungen, 0 fehlerhaft"_s},
        {good, {}, 3, u"Probelauf, nichts geändert: 3 auszuführen, 0 übersprungen, 0 fehlerhaft"_s},
        {bad, {u"--dry-run"_s}, 3, u"Probelauf, nichts geändert: 3 auszuführen, 0 übersprungen, 1 fehlerhaft"_s},
    };
    const QString before = State();
    for (const auto& c : cases) {
        SCOPED_TRACE((c.Options.join(QLatin1Char(' ')) + QString::number(c.Csv.size())).toStdString());
        const TRun run = Apply(c.Csv, c.Options);
        EXPECT_EQ(run.Code, c.Code) << ::testing::PrintToString(run);
        EXPECT_EQ(State(), before);
        EXPECT_EQ(run.Out,
                  u"Zeile 2: velmora-cli create --owner=lehrer1.Lehrer.SCHULE --yes -- Neu\n"
                  "Zeile 3: velmora-cli members -- add Neu schueler2.5a.Schueler.SCHULE\n"
                  "Zeile 4: velmora-cli delete --yes -- Chor\n"_s
                      + c.Summary + QLatin1Char('\n'));
        EXPECT_EQ(run.Err.contains(u"Zeile 5: space braucht die Spalte space_mb"_s), c.Csv == bad)
            << run.Err.toStdString();
        EXPECT_EQ(run.Err.contains(u"bestätigen Sie mit --yes"_s), c.Options.isEmpty()) << run.Err.toStdString();
    }
}

// What the real run would refuse, the dry run refuses: names, numbers, users, owners, projects
// that exist or do not, rights; each row alone, the message and nothing changed.
TEST_P(ApplyTest, DryRunRefusesWhatTheRunWouldRefuse)
{
    const struct
    {
        QByteArray Row;
        int Code;
        QString Says;
    } cases[] = {
        {"create;Neu-1;lehrer1.Lehrer.SCHULE;;", 3, u"Der Projektname darf nur aus"_s},
        {"create;Neu;lehrer1.Lehrer.SCHULE;abc;", 2, u"Keine gültige Zahl von Megabyte"_s},
        {"create;Neu;niemand.Lehrer.SCHULE;;", 3, u"Den Benutzer niemand.Lehrer.SCHULE gibt es nicht"_s},
        {"create;chor;lehrer1.Lehrer.SCHULE;;", 3, u"Ein Projekt mit dem Namen chor existiert bereits"_s},
        {"add;Chor;;;schueler2.5a.Schueler.SCHULE niemand.5a.Schueler.SCHULE", 3,
         u"Den Benutzer niemand.5a.Schueler.SCHULE gibt es nicht"_s},
        {"add;Fehlt;;;schueler2.5a.Schueler.SCHULE", 3, u"Ein Projekt mit dem Namen Fehlt gibt es nicht"_s},
        {"remove;Chor;;;lehrer1.Lehrer.SCHULE", 3, u"Der Projekteigentümer kann nicht gelöscht werden !"_s},
        {"owner;Chor;5a.Schueler.SCHULE;;", 3, u"Den Benutzer 5a.Schueler.SCHULE gibt es nicht"_s},
        {"space;Chor;;abc;", 2, u"Keine gültige Zahl von Megabyte"_s},
    };
    const QString before = State();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Row.toStdString());
        const TRun run = Apply(kHeader + c.Row + "\r\n", {u"--dry-run"_s});
        EXPECT_EQ(run.Code, 3) << ::testing::PrintToString(run);
        EXPECT_TRUE(run.Err.contains(u"Zeile 2: würde fehlschlagen (%1)"_s.arg(c.Code))) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.endsWith(u"0 auszuführen, 0 übersprungen, 1 fehlerhaft\n"_s)) << run.Out.toStdString();
        EXPECT_EQ(State(), before);
    }
    // A pupil may not manage projects: the dry run says so as the real run does.
    Write(u"rows.csv"_s, kHeader + "create;Neu;schueler1.5a.Schueler.SCHULE;;\r\n");
    const TRun refused = TCliRig::Run(kSchueler1, {u"apply"_s, m_dir.filePath(u"rows.csv"_s), u"--dry-run"_s});
    EXPECT_EQ(refused.Code, 3) << ::testing::PrintToString(refused);
    EXPECT_TRUE(refused.Err.contains(u"Ihnen fehlt das Recht \"A\""_s)) << refused.Err.toStdString();
    EXPECT_EQ(State(), before);
}

// A cell is data, never an option: a users cell "--container=..." is a name (unknown), a project
// "-h" is a project (not listed), and no help is printed or counted as done.
TEST_P(ApplyTest, CellsAreNeverOptions)
{
    const TRun run = Apply(kHeader
                               + "add;Chor;;;--container=5a.Schueler.SCHULE\r\n"
                                 "delete;-h;;;\r\n"
                                 "create;--help;lehrer1.Lehrer.SCHULE;;\r\n"
                                 "owner;Chor;--help;;\r\n"
                                 "space;--help;;5;\r\n",
                           {u"--yes"_s});
    EXPECT_EQ(run.Code, 3) << ::testing::PrintToString(run);
    EXPECT_TRUE(run.Out.endsWith(u"Fertig: 0 ausgeführt, 0 übersprungen, 5 fehlgeschlagen\n"_s))
        << run.Out.toStdString();
    EXPECT_FALSE(run.Out.contains(u"Aufruf:"_s)) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(u"Den Benutzer --container=5a.Schueler.SCHULE gibt es nicht"_s))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(u"Ein Projekt mit dem Namen -h gibt es nicht"_s)) << run.Err.toStdString();
    EXPECT_EQ(Members(u"Chor"_s), (QStringList {kLehrer1, kSchueler1}));
}

// A name with a blank, quoted in the users cell, reaches the directory whole.
TEST_P(ApplyTest, AddsAUserWhoseNameHasABlank)
{
    const TRun run = Apply(kHeader + "add;Chor;;;\"\"\"Ünal Çelik.Lehrer.SCHULE\"\" schueler2.5a.Schueler.SCHULE\"\r\n",
                           {u"--yes"_s});
    ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    EXPECT_EQ(Members(u"Chor"_s), (QStringList {kLehrer1, kSchueler1, kSchueler2, u"Ünal Çelik.Lehrer.SCHULE"_s}));
}

TEST_P(ApplyTest, HelpAndWrongCallsChangeNothing)
{
    for (const char* command : {"apply", "export"}) {
        SCOPED_TRACE(command);
        const TRun run = Run({QString::fromLatin1(command), u"--help"_s});
        EXPECT_EQ(run.Code, 0) << ::testing::PrintToString(run);
        EXPECT_TRUE(run.Out.startsWith(u"Aufruf: velmora-cli [--ini DATEI] "_s + QLatin1String(command)))
            << run.Out.toStdString();
    }
    const QString before = State();
    const struct
    {
        QByteArray Csv;
        QStringList Options;
        int Code;
    } cases[] = {
        {"projekt;aktion\r\nChor;add\r\n", {u"--yes"_s}, 2},
        {"", {u"--yes"_s}, 2},
        {kHeader + "add;Chor;;;schueler2.5a.Schueler.SCHULE\r\n", {u"--yes"_s, u"--unbekannt"_s}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Csv.toStdString());
        const TRun run = Apply(c.Csv, c.Options);
        EXPECT_EQ(run.Code, c.Code) << ::testing::PrintToString(run);
        EXPECT_EQ(State(), before);
    }
    const TRun missing = Run({u"apply"_s, m_dir.filePath(u"fehlt.csv"_s), u"--yes"_s});
    EXPECT_EQ(missing.Code, 1) << ::testing::PrintToString(missing);
    EXPECT_TRUE(missing.Err.contains(u"kann nicht gelesen werden"_s)) << missing.Err.toStdString();
}

// A spreadsheet saves its CSV as Windows-1252 or as UTF-8 with or without a mark; either way the
// umlaut reaches the directory as written.
TEST_P(ApplyTest, ReadsUmlautsInWindows1252AndUtf8)
{
    const struct
    {
        const char* Encoding;
        QByteArray Row;
    } cases[] = {
        {"Windows-1252", "add,Chor,,,m\xfcller.5a.Schueler.SCHULE\r\n"},
        {"UTF-8", "add,Chor,,,m\xc3\xbcller.5a.Schueler.SCHULE\r\n"},
        {"UTF-8 with mark",
         "\xef\xbb\xbf"
         "action,project,owner,space_mb,users\r\nadd,Chor,,,m\xc3\xbcller.5a.Schueler.SCHULE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Encoding);
        const QByteArray csv = c.Row.startsWith("add") ? "action,project,owner,space_mb,users\r\n" + c.Row : c.Row;
        TRun run = Apply(csv, {u"--yes"_s});
        EXPECT_EQ(run.Code, 0) << ::testing::PrintToString(run);
        EXPECT_EQ(Members(u"Chor"_s), (QStringList {kLehrer1, kMueller, kSchueler1}));
        run = Apply("action,project,users\r\nremove,Chor,m\xc3\xbcller.5a.Schueler.SCHULE\r\n", {u"--yes"_s});
        ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    }
}

// A whole class at once: the users directly in the container, not its groups or sub-containers;
// members already there are passed over.
TEST_P(ApplyTest, AddsEveryUserOfAContainer)
{
    for (const QString& container : {u"5a.Schueler.SCHULE"_s, u"NDS:\\\\NETZ\\SCHULE\\Schueler\\5a"_s}) {
        SCOPED_TRACE(container.toStdString());
        const TRun run = Run({u"members"_s, u"add"_s, u"Chor"_s, u"--container"_s, container});
        ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
        EXPECT_EQ(Members(u"Chor"_s), (QStringList {kLehrer1, kMueller, kSchueler1, kSchueler2}));
        EXPECT_FALSE(run.Out.contains(u"schueler1"_s)) << run.Out.toStdString();
        ASSERT_EQ(Run({u"members"_s, u"remove"_s, u"Chor"_s, kMueller, kSchueler2}).Code, 0);
    }
    const TRun wrong = Run({u"members"_s, u"remove"_s, u"Chor"_s, u"--container"_s, u"5a.Schueler.SCHULE"_s});
    EXPECT_EQ(wrong.Code, 2) << ::testing::PrintToString(wrong);
}

VELMORA_CLI_BACKEND_ROWS(ApplyTest);

} // namespace
