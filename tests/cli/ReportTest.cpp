// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli's year-end report and the folder statistics of its list, run as a process against
// an embedded network built so that each kind of stale or broken project occurs exactly once.
#include "directory/ndk_u.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "tests/cli/CliRig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Aktiv: healthy (a file in a sub-folder too). Leer: no file. Alt: its files untouched for 800
// days. Verwaist: owned by "weg", deleted before the runs. Voll: 2000 bytes against 1 KB. Fast:
// 9500 bytes against 10 KB (92 %). OhneOrdner: a group without folder. Streuner: a folder
// without group; .versteckt is no project at all.
const char* const kSchool = R"({
  "tree": "NETZ",
  "objects": [
    {"name": "SCHULE", "class": "Organization", "entryTrustees": {"DIENSTE.SCHULE": "S"}, "children": [
      {"name": "DIENSTE", "class": "Organizational Unit", "children": [{"name": "ADMIN", "class": "User"}]},
      {"name": "Lehrer", "class": "Organizational Unit", "children": [
        {"name": "lehrer1", "class": "User"}, {"name": "lehrer2", "class": "User"}, {"name": "weg", "class": "User"}]},
      {"name": "Projekte", "class": "Organizational Unit", "entryTrustees": {"Lehrer.SCHULE": "C"}, "children": [
        {"name": "Aktiv", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"}},
        {"name": "Leer", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"}},
        {"name": "Alt", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"}},
        {"name": "Verwaist", "class": "Group", "attributes": {"Owner": "weg.Lehrer.SCHULE"}},
        {"name": "Voll", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"}},
        {"name": "Fast", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"}},
        {"name": "OhneOrdner", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"}}]}]}],
  "servers": [
    {"name": "SRV1", "context": "SCHULE", "volumes": [
      {"name": "DATA", "folders": [
        {"path": "", "trustees": {"ADMIN.DIENSTE.SCHULE": "S"}},
        {"path": "Projekte", "trustees": {"Lehrer.SCHULE": "RFCA", "DIENSTE.SCHULE": "RFCA"}},
        {"path": "Projekte/Aktiv", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-09-01", "spaceLimit": 1024},
        {"path": "Projekte/Leer", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-09-02"},
        {"path": "Projekte/Alt", "owner": "lehrer2.Lehrer.SCHULE", "created": "2020-09-03"},
        {"path": "Projekte/Verwaist", "owner": "weg.Lehrer.SCHULE", "created": "2025-09-04"},
        {"path": "Projekte/Voll", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-09-05", "spaceLimit": 1},
        {"path": "Projekte/Fast", "owner": "lehrer2.Lehrer.SCHULE", "created": "2025-09-06", "spaceLimit": 10},
        {"path": "Projekte/Streuner"}]}]}]
})";

const QString kAdmin = QStringLiteral("ADMIN.DIENSTE.SCHULE");
const QString kLehrer1 = QStringLiteral("lehrer1.Lehrer.SCHULE");
// Days Alt/alt.txt is backdated by in SetUp. 800 lies above the 365-day default bound named in the
// table title, so Alt is stale by default. kAltDays + 30 (830) and the literal 830 in the output
// test lie above 800, so Alt drops out of stale.
constexpr int kAltDays = 800;

// Section order the report's JSON and CSV are expected to keep. Expected walks this list, so a
// section with no rows still appears with an empty name list.
const QStringList kSections = {
    u"empty"_s, u"stale"_s, u"owner_missing"_s, u"over_limit"_s, u"group_without_folder"_s, u"folder_without_group"_s};

class ReportTest : public ::testing::Test, public TCliRig
{
protected:
    // Not the test framework's own Run.
    using TCliRig::Run;

    // Prepare builds the network from kSchool before anything else. The braces end the TNDK before
    // the files are written and before any test starts the CLI.
    void SetUp() override
    {
        Prepare(kSchool);
        {
            TNDK ndk(OpenEmbeddedNetwork(ConfigFor(kAdmin)));
            ndk.SetTree(u"NDS:\\\\NETZ"_s);
            // Removing weg leaves Verwaist with an owner that no longer resolves, which
            // owner_missing expects.
            ndk.DeleteEntry(u"NDS:\\\\NETZ\\SCHULE\\Lehrer\\weg"_s);
        }
        // Aktiv gets 100 + 50 = 150 bytes in two files and one sub-folder, which list reports as 1
        // folder, 2 files, 150 bytes. Leer gets no file, so it stays empty.
        File(u"Aktiv/plan.txt"_s, 100);
        File(u"Aktiv/sub/notiz.txt"_s, 50);
        File(u"Alt/alt.txt"_s, 10);
        File(u"Verwaist/a.txt"_s, 10);
        // 2000 bytes against a spaceLimit of 1 KB: 2000 / 1024 = 195.3, reported as 195 %.
        File(u"Voll/gross.bin"_s, 2000);
        // 9500 bytes against 10 KB: 9500 / 10240 = 92.8, reported as 92 %, so the percentage is
        // truncated, not rounded. That is above the default 90 % bound and below --threshold 95.
        File(u"Fast/fast.bin"_s, 9500);
        // A dot folder with a file; .versteckt appears in no expected section.
        File(u".versteckt/x.txt"_s, 10);
        // ReadWrite opens the file without truncating its 10 bytes. setFileTime needs an open
        // file, so it must open first.
        QFile old(Projects() + u"Alt/alt.txt"_s);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            old.setFileTime(QDateTime::currentDateTime().addDays(-kAltDays), QFileDevice::FileModificationTime));
    }

    // The trailing slash lets File and SetUp append relative names such as "Aktiv/plan.txt"
    // directly.
    QString Projects() const { return m_dir.filePath(u"volumes/SRV1_DATA/Projekte/"_s); }

    // Creates every missing parent folder (e.g. Aktiv/sub) and writes size bytes of 'x'. An ASSERT
    // failing here returns only from this helper, not from SetUp.
    void File(const QString& relative, int size)
    {
        const QString path = Projects() + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }

    // The report's JSON as section -> names, sections in their order.
    QList<std::pair<QString, QStringList>> Report(const QString& user, const QStringList& options = {})
    {
        // Each call starts a fresh CLI process as user, with JSON output always requested ahead of
        // the extra options.
        const TRun run = Run(user, QStringList {u"report"_s, u"--format"_s, u"json"_s} + options);
        // EXPECT, not ASSERT, because gtest's ASSERT macros need a void function.
        EXPECT_EQ(run.Code, 0) << ::testing::PrintToString(run);
        QJsonParseError error;
        // On a parse error doc is empty, so the loop yields an empty list and the caller's
        // comparison fails too.
        const QJsonDocument doc = QJsonDocument::fromJson(run.Out.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << run.Out.toStdString();
        QList<std::pair<QString, QStringList>> sections;
        // Names keep row order within a section, so the comparisons also check that Fast comes
        // before Voll.
        for (const QJsonValue& s : doc.array()) {
            QStringList names;
            for (const QJsonValue& row : s[u"rows"_s].toArray())
                names << row[u"name"_s].toString();
            sections.append({s[u"section"_s].toString(), names});
        }
        return sections;
    }
};

using TSections = QList<std::pair<QString, QStringList>>;

// Fills every section of kSections in its order, using filled's list or an empty one. For example,
// the days case has no "stale" key, giving {"stale", {}} in second place.
TSections Expected(const QMap<QString, QStringList>& filled)
{
    TSections all;
    for (const QString& key : kSections)
        all.append({key, filled.value(key)});
    return all;
}

// Each broken project in exactly its section, every section present and in its order; the
// options move the bounds.
TEST_F(ReportTest, EachProjectAppearsInExactlyItsSection)
{
    // Each case lists only the sections that have rows; Expected adds the rest empty. Threshold 95
    // drops Fast (92 %) but keeps Voll (195 %). 830 days drops Alt (800 days).
    const struct
    {
        const char* Label;
        QStringList Options;
        QMap<QString, QStringList> Sections;
    } cases[] = {
        {"defaults",
         {},
         {{u"empty"_s, {u"Leer"_s}},
          {u"stale"_s, {u"Alt"_s}},
          {u"owner_missing"_s, {u"Verwaist"_s}},
          {u"over_limit"_s, {u"Fast"_s, u"Voll"_s}},
          {u"group_without_folder"_s, {u"OhneOrdner"_s}},
          {u"folder_without_group"_s, {u"Streuner"_s}}}},
        {"threshold above the nearly full one",
         {u"--threshold"_s, u"95"_s},
         {{u"empty"_s, {u"Leer"_s}},
          {u"stale"_s, {u"Alt"_s}},
          {u"owner_missing"_s, {u"Verwaist"_s}},
          {u"over_limit"_s, {u"Voll"_s}},
          {u"group_without_folder"_s, {u"OhneOrdner"_s}},
          {u"folder_without_group"_s, {u"Streuner"_s}}}},
        {"more days than the old one's age",
         {u"--days"_s, QString::number(kAltDays + 30)},
         {{u"empty"_s, {u"Leer"_s}},
          {u"owner_missing"_s, {u"Verwaist"_s}},
          {u"over_limit"_s, {u"Fast"_s, u"Voll"_s}},
          {u"group_without_folder"_s, {u"OhneOrdner"_s}},
          {u"folder_without_group"_s, {u"Streuner"_s}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // The label from SCOPED_TRACE tells which case a failure belongs to.
        EXPECT_EQ(Report(kAdmin, c.Options), Expected(c.Sections));
    }
}

// A project whose delete another user began and did not finish is listed as incomplete, with who
// began it, besides whatever other section it belongs in.
TEST_F(ReportTest, AnInterruptedDeleteIsListedAsIncomplete)
{
    {
        TNDK ndk(OpenEmbeddedNetwork(ConfigFor(kAdmin)));
        ndk.SetTree(u"NDS:\\\\NETZ"_s);
        // Marks Leer as a delete that lehrer1 began. Report then needs to read who and when back
        // out of this text.
        ndk.SetFieldValue(u"NDS:\\\\NETZ\\SCHULE\\Projekte\\Leer"_s, u"Description"_s,
                          u"Velmora: wird gelöscht von lehrer1.Lehrer.SCHULE am 01.02.2026"_s);
    }
    const TSections report = Report(kAdmin);
    // The section is there only when it has a row.
    ASSERT_EQ(report.size(), kSections.size() + 1);
    EXPECT_EQ(report.last(), std::make_pair(u"incomplete"_s, QStringList {u"Leer"_s}));
    // Leer still stays in empty, first in order, next to its incomplete row.
    EXPECT_EQ(report.first(), std::make_pair(u"empty"_s, QStringList {u"Leer"_s}));
    // The CSV's reason column carries the initiator and date taken from the Description.
    const TRun csv = Run(kAdmin, {u"report"_s, u"--format"_s, u"csv"_s});
    EXPECT_TRUE(csv.Out.contains(u"Löschen abgebrochen (lehrer1.Lehrer.SCHULE am 01.02.2026)"_s))
        << csv.Out.toStdString();
}

// A teacher's report covers her own projects only, and folders without a group are not hers to see.
TEST_F(ReportTest, ATeacherSeesHerOwnProjectsOnly)
{
    // Alt and Fast belong to lehrer2 and Verwaist to weg, so stale and owner_missing are empty for
    // her. Streuner has no group, so folder_without_group is empty too.
    EXPECT_EQ(Report(kLehrer1),
              Expected({{u"empty"_s, {u"Leer"_s}},
                        {u"over_limit"_s, {u"Voll"_s}},
                        {u"group_without_folder"_s, {u"OhneOrdner"_s}}}));
}

// CSV carries the same rows as JSON with the section in its first column; the table names each section.
TEST_F(ReportTest, CsvAndTableCarryTheSameRows)
{
    const TRun csv = Run(kAdmin, {u"report"_s, u"--format"_s, u"csv"_s});
    ASSERT_EQ(csv.Code, 0) << ::testing::PrintToString(csv);
    // Rows end with CRLF; SkipEmptyParts drops the empty piece after the last one.
    QStringList lines = csv.Out.split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(),
              u"section,name,owner,created,file_count,size_bytes,last_change,space_limit_kb,"
              "used_percent,folder,reason"_s);
    QStringList fromCsv;
    // section(',', 0, 1) keeps the first two fields, "section,name", for a line-by-line match with
    // the JSON.
    for (const QString& line : std::as_const(lines))
        fromCsv << line.section(QLatin1Char(','), 0, 1);
    QStringList fromJson;
    for (const auto& [section, names] : Report(kAdmin))
        for (const QString& name : names)
            fromJson << section + QLatin1Char(',') + name;
    EXPECT_EQ(fromCsv, fromJson);
    const QString voll = lines.filter(QRegularExpression(u"^over_limit,Voll,"_s)).value(0);
    // Owner appears as its short name, then created, 1 file and 2000 bytes. last_change follows
    // and is not checked because it is the time of the run.
    EXPECT_TRUE(voll.startsWith(u"over_limit,Voll,lehrer1,2025-09-05,1,2000,"_s)) << voll.toStdString();
    // space_limit_kb 1, used_percent 195, then the folder as a UNC path and the reason text.
    EXPECT_TRUE(voll.endsWith(u",1,195,\\\\SRV1\\DATA\\Projekte\\Voll,Platzbeschränkung überschritten"_s))
        << voll.toStdString();

    // Without --format the report prints a table; it is checked only for one title per section, in
    // any position.
    const TRun table = Run(kAdmin, {u"report"_s});
    ASSERT_EQ(table.Code, 0) << ::testing::PrintToString(table);
    for (const char* title :
         {"Leere Projekte", "Projekte ohne Änderung seit 365 Tagen", "Eigentümer nicht mehr",
          "über der Platzbeschränkung oder ab 90 %", "Gruppen ohne Projektordner", "Ordner ohne Gruppe"})
        EXPECT_TRUE(table.Out.contains(QString::fromUtf8(title))) << title << "\n" << table.Out.toStdString();
}

TEST_F(ReportTest, BadOptionsAreUsageErrors)
{
    // Zero and non-numeric days, thresholds 101 and -5, an unknown format and a stray positional
    // argument. Each is expected to end with code 2 and print nothing to stdout.
    const QStringList cases[] = {{u"--days"_s, u"0"_s},       {u"--days"_s, u"x"_s},     {u"--threshold"_s, u"101"_s},
                                 {u"--threshold"_s, u"-5"_s}, {u"--format"_s, u"xml"_s}, {u"überzählig"_s}};
    for (const QStringList& options : cases) {
        const TRun run = Run(kAdmin, QStringList {u"report"_s} + options);
        EXPECT_EQ(run.Code, 2) << options.join(QLatin1Char(' ')).toStdString() << ::testing::PrintToString(run);
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    }
}

// --output writes the report file of its suffix, as the window's export does; stdout only names it.
// An existing file is replaced only with --yes, a file that cannot be written ends with 1 and the
// cause, and --output excludes --format.
TEST_F(ReportTest, OutputWritesTheFileOfItsSuffix)
{
    // missing points into the folder fehlt, which the fixture never creates.
    const QString ods = m_dir.filePath(u"bericht.ods"_s);
    const QString csv = m_dir.filePath(u"bericht.csv"_s);
    const QString missing = m_dir.filePath(u"fehlt/bericht.ods"_s);
    const QString written = u"%1 geschrieben\n"_s;
    const struct
    {
        const char* Label;
        QStringList Arguments;
        int Code;
        QString Out;
        QString Err; // contained
    } cases[] = {
        {"ods", {u"--output"_s, ods}, 0, written.arg(QDir::toNativeSeparators(ods)), {}},
        {"csv with options",
         {u"--days"_s, u"830"_s, u"--output"_s, csv},
         0,
         written.arg(QDir::toNativeSeparators(csv)),
         {}},
        {"existing without --yes", {u"--output"_s, ods}, 3, {}, u"Vorhandene Datei überschreiben ?"_s},
        {"missing folder",
         {u"--output"_s, missing},
         1,
         {},
         u"Datei kann nicht erstellt werden. "_s + QDir::toNativeSeparators(missing) + u": "_s},
        {"with --format", {u"--format"_s, u"json"_s, u"--output"_s, csv, u"--yes"_s}, 2, {}, u"--output"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const TRun run = Run(kAdmin, QStringList {u"report"_s} + c.Arguments);
        EXPECT_EQ(run.Code, c.Code) << ::testing::PrintToString(run);
        EXPECT_EQ(run.Out, c.Out);
        EXPECT_TRUE(run.Err.contains(c.Err)) << run.Err.toStdString();
    }
    // By now the ods case has written this file and the later cases have left it in place.
    QFile file(ods);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A zip whose first entry is the uncompressed "mimetype".
    EXPECT_TRUE(bytes.startsWith("PK\x03\x04")) << bytes.left(4).toHex().toStdString();
    // The local header's fixed part is 30 bytes. With no extra field, the 8-byte name "mimetype"
    // is followed directly by its 46 stored content bytes. That holds only if the entry is
    // uncompressed.
    EXPECT_EQ(bytes.mid(30, 8 + 46), QByteArray("mimetypeapplication/vnd.oasis.opendocument.spreadsheet"));
    // The failing write must not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"fehlt"_s)));

    QFile table(csv);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QByteArray text = table.readAll();
    // The file written by --output has a UTF-8 BOM, German headers and ';' as separator, unlike
    // the CSV on stdout. The literal is split so the escape \xBF does not swallow the hex digit A
    // of "Abschnitt".
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF"
                                "Abschnitt;Projekt;"))
        << text.left(40).toStdString();
    const QStringList lines = QString::fromUtf8(text).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // One row per project in a section, the section first; 830 days leaves Alt out.
    QStringList rows;
    // mid(1) skips the header; field 1 is the project name.
    for (const QString& line : lines.mid(1))
        rows << line.section(QLatin1Char(';'), 1, 1);
    EXPECT_EQ(rows, QStringList({u"Leer"_s, u"Verwaist"_s, u"Fast"_s, u"Voll"_s, u"OhneOrdner"_s, u"Streuner"_s}));
}

// list carries the window's statistics: files and folders at every depth, bytes, the newest file
// time, the share of the limit; --no-stats leaves the fields out.
TEST_F(ReportTest, ListCarriesTheFolderStatistics)
{
    const TRun run = Run(kAdmin, {u"list"_s, u"--format"_s, u"json"_s});
    ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run);
    QMap<QString, QJsonObject> byName;
    for (const QJsonValue& v : QJsonDocument::fromJson(run.Out.toUtf8()).array())
        byName.insert(v[u"name"_s].toString(), v.toObject());
    // Seven distinct names; the table below checks six of them.
    ASSERT_EQ(byName.size(), 7) << run.Out.toStdString();
    // Local calendar day 800 days back; Alt's last_change is expected to start with that date and
    // a "T".
    const QString oldDay = QDate::currentDate().addDays(-kAltDays).toString(Qt::ISODate);
    // toInt(-1) and toBool(!Over) defaults make a missing field fail, since no case expects -1 or
    // the opposite flag. Aktiv's 150 bytes of 1024 KB give 0 %. Leer and OhneOrdner have no file,
    // hence no last_change.
    const struct
    {
        const char* Name;
        int Folders;
        int Files;
        qint64 Bytes;
        QJsonValue Percent;
        bool Over;
        bool HasChange;
    } cases[] = {
        {"Aktiv", 1, 2, 150, 0, false, true},         {"Leer", 0, 0, 0, QJsonValue(), false, false},
        {"Alt", 0, 1, 10, QJsonValue(), false, true}, {"Voll", 0, 1, 2000, 195, true, true},
        {"Fast", 0, 1, 9500, 92, false, true},        {"OhneOrdner", 0, 0, 0, QJsonValue(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QJsonObject o = byName.value(QString::fromUtf8(c.Name));
        EXPECT_EQ(o[u"folder_count"_s].toInt(-1), c.Folders);
        EXPECT_EQ(o[u"file_count"_s].toInt(-1), c.Files);
        EXPECT_EQ(o[u"size_bytes"_s].toInteger(-1), c.Bytes);
        EXPECT_EQ(o[u"used_percent"_s], c.Percent); // null without a limit
        EXPECT_EQ(o[u"over_limit"_s].toBool(!c.Over), c.Over);
        EXPECT_EQ(o[u"last_change"_s].toString().isEmpty(), !c.HasChange);
    }
    EXPECT_TRUE(byName[u"Alt"_s][u"last_change"_s].toString().startsWith(oldDay + u"T"_s))
        << byName[u"Alt"_s][u"last_change"_s].toString().toStdString();

    // --no-stats must drop all six statistics fields from every entry.
    const TRun bare = Run(kAdmin, {u"list"_s, u"--format"_s, u"json"_s, u"--no-stats"_s});
    ASSERT_EQ(bare.Code, 0) << ::testing::PrintToString(bare);
    for (const QJsonValue& v : QJsonDocument::fromJson(bare.Out.toUtf8()).array())
        for (const char* field :
             {"folder_count", "file_count", "size_bytes", "last_change", "used_percent", "over_limit"})
            EXPECT_FALSE(v.toObject().contains(QString::fromUtf8(field))) << field;

    const TRun csv = Run(kAdmin, {u"list"_s, u"--format"_s, u"csv"_s});
    ASSERT_EQ(csv.Code, 0) << ::testing::PrintToString(csv);
    const QStringList lines = csv.Out.split(u"\r\n"_s, Qt::SkipEmptyParts);
    // Header plus the seven entries of the JSON run.
    ASSERT_EQ(lines.size(), 8) << csv.Out.toStdString();
    EXPECT_TRUE(lines.at(0).endsWith(u",folder_count,file_count,size_bytes,last_change,used_percent,over_limit"_s));
    const QString voll = lines.filter(QRegularExpression(u"^Voll,"_s)).value(0);
    // ",0,1,2000," are Voll's folders, files and bytes; it ends with 195 % and over_limit true.
    EXPECT_TRUE(voll.contains(u",0,1,2000,"_s) && voll.endsWith(u",195,true"_s)) << voll.toStdString();
    // Progress goes to a terminal only; a script's stderr stays quiet.
    EXPECT_TRUE(csv.Err.isEmpty()) << csv.Err.toStdString();
}

} // namespace
