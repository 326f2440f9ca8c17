// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-cli export against the window's own list export: the project list and a member list
// written by the real list windows (offscreen) and by the command line, on the same network and
// INI file, must be the same file byte for byte. "Stand <today>" is masked in both: the command
// line takes no date from outside, and a run across midnight must not fail the test.
#include "directory/ndk_u.h"
#include "lists/ListExport.h"
#include "lists/PrListe.h"
#include "lists/PrMembers.h"
#include "main/Catalogue.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "scan/FileScanThread.h"
#include "settings/Settings.h"
#include "tests/support/GuiTestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

namespace {

// Chor: three files in two folders, owner lehrer1, a colleague, a pupil with person names and one without; Theater: no
// limit; Alt: no Owner attribute, the folder's owner counts; Halb: a group without its folder.
const char* const kSchool = R"({
  "tree": "NETZ",
  "objects": [
    {"name": "SCHULE", "class": "Organization", "children": [
      {"name": "DIENSTE", "class": "Organizational Unit", "children": [{"name": "ADMIN", "class": "User"}]},
      {"name": "Lehrer", "class": "Organizational Unit", "children": [
        {"name": "lehrer1", "class": "User", "attributes": {"Surname": "Adler", "Given Name": "Anna"}},
        {"name": "lehrer2", "class": "User", "attributes": {"Surname": "Bäcker", "Given Name": "Bernd"}}]},
      {"name": "Schueler", "class": "Organizational Unit", "children": [
        {"name": "5a", "class": "Organizational Unit", "children": [
          {"name": "schueler1", "class": "User", "attributes": {"Surname": "Özdemir", "Given Name": "Ömer"}},
          {"name": "müller", "class": "User"}]}]},
      {"name": "Projekte", "class": "Organizational Unit", "children": [
        {"name": "Theater", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"},
         "members": ["lehrer2.Lehrer.SCHULE"]},
        {"name": "Halb", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"},
         "members": ["lehrer1.Lehrer.SCHULE"]},
        {"name": "Alt", "class": "Group", "members": []},
        {"name": "Chor", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"},
         "members": ["schueler1.5a.Schueler.SCHULE", "lehrer1.Lehrer.SCHULE", "müller.5a.Schueler.SCHULE",
                     "lehrer2.Lehrer.SCHULE"]}]}]}],
  "servers": [
    {"name": "SRV1", "context": "SCHULE", "volumes": [
      {"name": "DATA", "folders": [
        {"path": "", "trustees": {"ADMIN.DIENSTE.SCHULE": "S"}},
        {"path": "Projekte", "trustees": {"Lehrer.SCHULE": "RFCA"}},
        {"path": "Projekte/Chor", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-09-01", "spaceLimit": 2048,
         "files": {"noten.txt": "Do Re Mi"}},
        {"path": "Projekte/Chor/Proben", "files": {"plan.txt": "Dienstag und Donnerstag", "liste.txt": "1234"}},
        {"path": "Projekte/Theater", "owner": "lehrer2.Lehrer.SCHULE", "created": "2025-10-05"},
        {"path": "Projekte/Alt", "owner": "lehrer2.Lehrer.SCHULE", "created": "2019-02-28", "spaceLimit": 51200,
         "files": {"alt.doc": "x"}}]}]}]
})";

// The login written into every client.json of this test; in both seeded schools it is the one
// trustee given "S" on the volume's root folder.
const QString kAdmin = QStringLiteral("ADMIN.DIENSTE.SCHULE");

// Returns an empty array when the file cannot be opened, so a missing export fails the isEmpty
// checks and comparisons below instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The date after "Stand " replaced; empty when there is none, so that a missing line fails too.
QByteArray WithoutDate(QByteArray bytes)
{
    // Only the first "Stand " is masked. The 16 bytes are the six of "Stand " plus ten date
    // characters, so "Stand 01.09.2025" becomes "Stand XX.XX.XXXX", and a line cut off before its
    // date counts as missing.
    const qsizetype at = bytes.indexOf("Stand ");
    if (at < 0 || at + 16 > bytes.size())
        return {};
    bytes.replace(at + 6, 10, "XX.XX.XXXX");
    return bytes;
}

// Midnight local time on the given day, converted to the catalogue's date type. It matches the
// "created" dates of the seed's folders so that both sides show the same date.
TDateTime Day(int year, int month, int day)
{
    return ToTDateTime(QDateTime(QDate(year, month, day), QTime(0, 0)));
}

// The member entries the main window gives the member list window: its member page's list, each
// member's dotted name with the full name attached, in the page's order (letter case ignored).
TNDSList WindowMemberEntries(TNDK& ndk, const QString& group)
{
    // The group's members as the network lists them. Their order is not relied on, because the
    // sort below sets it.
    TNDSList members;
    ndk.ListGroupMembers(group, members);
    TNDSList entries;
    for (const TNDSItem& m : std::as_const(members))
        entries.append({TNDK::FullNameToDN(m.Object.EntryName), m.Object});
    // A stable sort keeps the listing order for names that differ only in letter case. For Chor
    // this gives lehrer1, lehrer2, müller, schueler1, the row order the CSV below expects.
    std::stable_sort(entries.begin(), entries.end(), [](const TNDSItem& a, const TNDSItem& b) {
        return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

// The window's member list of a project exported to path, its owner as the catalogue names it.
void WindowMemberList(TNDK& ndk, const QString& project, const QString& owner, const QString& path)
{
    // The member list window is built on the same network object as the rest of the test, so it
    // reads the same seeded data as the command line.
    TprMembers list(ndk);
    // The group is addressed as the projects container from the loaded INI, a backslash, then the
    // project name. It therefore needs the settings that initTestCase (or the demo test) has
    // loaded.
    list.FillMembers(project, owner, WindowMemberEntries(ndk, Settings().ProjectsOU + QLatin1Char('\\') + project));
    // The suffix of path picks the format: the same call writes .xls or CSV, as the two calls in
    // memberListIsTheWindowsFile show.
    list.ExportToFile(path);
}
} // namespace

// Qt runs the private slots in declaration order. initTestCase seeds the school and loads its
// settings once, every later slot relies on them, and the demo slot replaces them, which is why it
// comes last.
class TestCliExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The window side's network, opened in initTestCase from the same client.json that each
    // command-line run receives through its environment.
    std::unique_ptr<TNDK> m_ndk;

    // A failed open records the failure and returns from this helper only; the calling slot keeps
    // running and fails later on the missing content.
    void Write(const QString& name, const QByteArray& content)
    {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Rewritten with the same content on every call, and the absolute path is returned. The
    // database, volumes and seed entries are bare names next to client.json in the test folder.
    QString Config()
    {
        const QJsonObject config {{QStringLiteral("database"), QStringLiteral("network.sqlite")},
                                  {QStringLiteral("volumes"), QStringLiteral("volumes")},
                                  {QStringLiteral("seed"), QStringLiteral("school.json")},
                                  {QStringLiteral("user"), kAdmin}};
        Write(QStringLiteral("client.json"), QJsonDocument(config).toJson());
        return m_dir.filePath(QStringLiteral("client.json"));
    }

    // The command line on this test's school (or with config and ini on another), in the
    // working folder dir when given.
    int RunCli(const QStringList& arguments, QString* err = nullptr, QByteArray* out = nullptr,
               const QString& config = QString(), const QString& ini = QString(), const QString& dir = QString())
    {
        // Each call starts a fresh process, so nothing carries over between runs except the files
        // on disk.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The command line finds its network only through this variable. Without an explicit
        // config it gets this test's client.json, the same one m_ndk was opened from.
        env.insert(QStringLiteral("VELMORA_CLIENT_CONFIG"), config.isEmpty() ? Config() : config);
        process.setProcessEnvironment(env);
        if (!dir.isEmpty())
            process.setWorkingDirectory(dir);
        // "--ini" always comes before the caller's arguments, so every run reads the test's own
        // INI file unless another one is passed.
        process.start(
            QStringLiteral(VELMORA_CLI),
            QStringList {QStringLiteral("--ini"), ini.isEmpty() ? m_dir.filePath(QStringLiteral("Velmora.ini")) : ini}
                + arguments);
        // Closing stdin gives the child end-of-file at once, so any read from standard input, such
        // as an answer to the overwrite question, cannot hang the test.
        process.closeWriteChannel();
        // -1 means the process did not finish within two minutes; the QProcess destructor then
        // kills it.
        if (!process.waitForFinished(120000))
            return -1;
        // Both streams are read only after the process has finished, so the output is complete.
        if (out)
            *out = process.readAllStandardOutput();
        const QString stderrText = QString::fromUtf8(process.readAllStandardError());
        if (err)
            *err = stderrText;
        // Any non-zero exit logs stderr as a warning, including the runs below that expect 1, 2 or
        // 3.
        if (process.exitCode() != 0)
            qWarning("%s", qPrintable(stderrText));
        // A crash returns -2, so it can never pass as an expected exit code.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

private slots:
    void initTestCase()
    {
        // Every file of the test lives in m_dir, which is removed when the test object is
        // destroyed.
        QVERIFY(m_dir.isValid());
        Write(QStringLiteral("school.json"), kSchool);
        // CRLF line ends in the INI. [Schule] supplies the name and place that the project list
        // header must show, and SpaceLimit and ShowInfo are set as the window would read them.
        Write(QStringLiteral("Velmora.ini"),
              "[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\nOwner=Lehrer.SCHULE\r\n"
              "Pfad=\\\\SRV1\\DATA\\Projekte\r\nSpaceLimit=102400\r\nShowInfo=false\r\n"
              "[Schule]\r\nName=Gesamtschule am Wald\r\nOrt=Musterstadt\r\n");
        // The window side opens its own network object on the same client.json, before the
        // settings are loaded, because LoadSettings takes it as an argument.
        m_ndk = std::make_unique<TNDK>(OpenEmbeddedNetwork(Config()));
        // The window's settings from the same INI file, as its start-up reads them.
        ResetSettings();
        LoadSettings(m_dir.filePath(QStringLiteral("Velmora.ini")), *m_ndk);
        // The C++ literal yields NDS:\\NETZ, the tree named in both the seed and the INI.
        m_ndk->SetTree(QStringLiteral("NDS:\\\\NETZ"));
        // This check proves the INI was read at all; the project list header checked later depends
        // on it.
        QCOMPARE(Settings().InstitutionName, QStringLiteral("Gesamtschule am Wald"));
    }

    // The window's catalogue written out by hand (what the main window reads of each project),
    // counted by the window's scan; its list window then exports as it does on the menu.
    void projectListIsTheWindowsFile()
    {
        // The catalogue mirrors the seed by hand, so each field must agree with school.json, or
        // the window's file and the command line's file differ.
        TProjectList catalogue;
        // The group's full name and folder path are built from the project name, in the same forms
        // the main window uses, for example NDS:\\NETZ\SCHULE\Projekte\Chor and
        // \\SRV1\DATA\Projekte\Chor.
        const auto add = [&](const char* name, const char* owner, TDateTime created, int limitKB, bool missing) {
            auto p = std::make_shared<TProject>();
            p->Name = QString::fromUtf8(name);
            p->GroupFullName = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte\\") + p->Name;
            p->FolderPath = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\") + p->Name;
            p->OwnerName = QString::fromUtf8(owner);
            p->Created = created;
            // The limit is stored in KB: 0 for Theater, which has no spaceLimit in the seed, and
            // 2048 and 51200 as the seed sets them.
            p->SpaceLimitKB.store(limitKB);
            p->FolderMissing = missing;
            catalogue.Add(p);
        };
        add("Theater", "lehrer2", Day(2025, 10, 5), 0, false);
        // Halb has a group but no folder in the seed, hence a zero date, no limit and
        // FolderMissing set.
        add("Halb", "lehrer1", 0, 0, true);
        // Without an Owner attribute the catalogue takes the folder's owner as the facade names it.
        add("Alt", "NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer2", Day(2019, 2, 28), 51200, false);
        add("Chor", "lehrer1", Day(2025, 9, 1), 2048, false);
        TFileScanThread scan(*m_ndk);
        // The scan works on a snapshot of the catalogue, and its counts appear in the catalogue
        // afterwards, as AllScanned and FileCount below show.
        scan.projects = catalogue.Snapshot();
        // The progress text is thrown away; only the scan's end matters here.
        connect(&scan, &TFileScanThread::Progress, this, [](const QString&) {});
        scan.start();
        // QTRY_VERIFY_WITH_TIMEOUT keeps the event loop running while it waits, for up to 60 s.
        QTRY_VERIFY_WITH_TIMEOUT(scan.isFinished(), 60000);
        QVERIFY(catalogue.AllScanned());
        // Chor has noten.txt plus plan.txt and liste.txt in Proben, so 3 shows that files in
        // subfolders are counted too.
        QCOMPARE(catalogue.Find(QStringLiteral("Chor"))->FileCount, 3);
        const QString window = m_dir.filePath(QStringLiteral("fenster.xls"));
        {
            TPrListe list(catalogue, *m_ndk);
            list.ExportToFile(window);
        }
        const QString cli = m_dir.filePath(QStringLiteral("cli.xls"));
        // No --yes is needed here because cli.xls does not exist yet.
        QCOMPARE(RunCli({QStringLiteral("export"), QStringLiteral("projects"), QStringLiteral("--output"), cli}), 0);
        const QByteArray expected = WithoutDate(ReadAll(window));
        // Non-empty also proves the window's file has a "Stand " line with a date after it.
        QVERIFY(!expected.isEmpty());
        // The header joins the list's title with the INI's Name and Ort values.
        QVERIFY(expected.contains("Projektliste Gesamtschule am Wald Musterstadt"));
        QCOMPARE(WithoutDate(ReadAll(cli)), expected);
    }

    // The members as the main window hands them to its member list: class and login name
    // filled, the owner first. "--output -" writes the same file to stdout.
    void memberListIsTheWindowsFile()
    {
        const QString window = m_dir.filePath(QStringLiteral("mitglieder-fenster.xls"));
        // Owner given as the bare login lehrer1, the form the catalogue shows for Chor.
        WindowMemberList(*m_ndk, QStringLiteral("Chor"), QStringLiteral("lehrer1"), window);
        const QString windowCsv = m_dir.filePath(QStringLiteral("mitglieder-fenster.csv"));
        WindowMemberList(*m_ndk, QStringLiteral("Chor"), QStringLiteral("lehrer1"), windowCsv);
        // UTF-8 with BOM, semicolons and CRLF. The class column is the user's container, and
        // müller, who has no surname or given name, yields "," in the name column.
        QCOMPARE(ReadAll(windowCsv),
                 QStringLiteral("\uFEFFNr.;Klasse;Name;Anmeldename\r\n"
                                "1;Lehrer;Adler, Anna;lehrer1\r\n"
                                "2;Lehrer;Bäcker, Bernd;lehrer2\r\n"
                                "3;5a;,;müller\r\n"
                                "4;5a;Özdemir, Ömer;schueler1\r\n")
                     .toUtf8());
        const QString cli = m_dir.filePath(QStringLiteral("mitglieder-cli.xls"));
        // The lowercase "chor" must find the project Chor; the byte comparison below proves the
        // same list was exported.
        QCOMPARE(RunCli({QStringLiteral("export"), QStringLiteral("members"), QStringLiteral("chor"),
                         QStringLiteral("--output"), cli}),
                 0);
        const QByteArray expected = WithoutDate(ReadAll(window));
        QVERIFY(!expected.isEmpty());
        QVERIFY(expected.contains("Mitgliederliste"));
        QCOMPARE(WithoutDate(ReadAll(cli)), expected);

        // An empty working folder, to prove that "-" writes to standard output and creates no file
        // named "-".
        QTemporaryDir here;
        QByteArray out;
        QString err;
        QCOMPARE(RunCli({QStringLiteral("export"), QStringLiteral("members"), QStringLiteral("Chor"),
                         QStringLiteral("--output"), QStringLiteral("-")},
                        &err, &out, QString(), QString(), here.path()),
                 0);
        QCOMPARE(WithoutDate(out), expected);
        // Standard error must stay empty, so nothing the command line reports gets mixed into the
        // exported stream.
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(QDir(here.path()).isEmpty());
    }

    // The output file's suffix picks the format as the window's file type does, letter case
    // ignored; the member list's CSV is the window's byte for byte (it has no date line).
    void writesTheFormatOfTheSuffix()
    {
        // This is the same path the previous slot wrote; it is written again here so this slot
        // does not depend on that one.
        const QString window = m_dir.filePath(QStringLiteral("mitglieder-fenster.csv"));
        WindowMemberList(*m_ndk, QStringLiteral("Chor"), QStringLiteral("lehrer1"), window);
        const QByteArray windowCsv = ReadAll(window);
        // EF BB BF is the UTF-8 byte order mark.
        QVERIFY(windowCsv.startsWith("\xEF\xBB\xBFNr.;Klasse;Name;Anmeldename\r\n"));

        // Every zip archive starts with this local file header signature; .xlsx and .ods are both
        // zip packages.
        const QByteArray zip("PK\x03\x04");
        // Each case gives the arguments, the bytes the file must start with, and bytes it must
        // also contain somewhere.
        const struct
        {
            const char* file;
            QStringList what;
            QByteArray start; // the file's first bytes
            QByteArray holds; // and what else it holds
        } cases[] = {
            {"mitglieder.csv", {QStringLiteral("members"), QStringLiteral("chor")}, windowCsv, windowCsv},
            {"projekte.csv",
             {QStringLiteral("projects")},
             QStringLiteral("\uFEFFProjektname;Eigentümer;angelegt am;Mitglieder;").toUtf8(),
             "\r\nChor;lehrer1;01.09.2025;4;"},
            {"projekte.xlsx", {QStringLiteral("projects")}, zip, "xl/worksheets/sheet1.xml"},
            {"mitglieder.XLSX", {QStringLiteral("members"), QStringLiteral("Chor")}, zip, "xl/worksheets/sheet1.xml"},
            {"projekte.Ods",
             {QStringLiteral("projects")},
             zip,
             "mimetypeapplication/vnd.oasis.opendocument.spreadsheet"},
        };
        for (const auto& c : cases) {
            const QString path = m_dir.filePath(QString::fromUtf8(c.file));
            // No --yes: each case writes to a new file name in the test folder.
            QCOMPARE(RunCli(QStringList {QStringLiteral("export")} + c.what
                            + QStringList {QStringLiteral("--output"), path}),
                     0);
            const QByteArray bytes = ReadAll(path);
            QVERIFY2(bytes.startsWith(c.start), c.file);
            QVERIFY2(bytes.contains(c.holds), c.file);
            // Only the CSV case is compared in full, because the member CSV has no date to mask.
            if (c.holds == windowCsv)
                QCOMPARE(bytes, windowCsv);
        }
    }

    // A file that cannot be written ends with 1 (as the .xls writer's failure) and names path and cause.
    void unwritableFileEndsWithOne()
    {
        // Folders carrying the output file names make the write itself fail even though the path
        // exists.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("ordner.xlsx")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("ordner.xls")));
        const struct
        {
            const char* file;
            const char* cause;
        } cases[] = {
            {"ordner.xlsx", "Dort liegt ein Ordner dieses Namens"},
            {"ordner.xls", "Dort liegt ein Ordner dieses Namens"},
            {"fehlt/liste.xls", ""},
            {"fehlt/liste.xlsx", ""},
            {"fehlt/liste.csv", ""},
        };
        for (const auto& c : cases) {
            const QString path = m_dir.filePath(QString::fromUtf8(c.file));
            QString err;
            // --yes lets the run past the overwrite question, since a folder already sits at the
            // ordner paths, so the failure comes from the writer.
            QCOMPARE(RunCli({QStringLiteral("export"), QStringLiteral("projects"), QStringLiteral("--output"), path,
                             QStringLiteral("--yes")},
                            &err),
                     1);
            // The message holds the native path followed by ": " and the cause; the cases with a
            // missing folder give no cause text, so only the path is checked for them.
            QVERIFY2(err.contains(QStringLiteral("Datei kann nicht erstellt werden. ") + QDir::toNativeSeparators(path)
                                  + QStringLiteral(": ") + QString::fromUtf8(c.cause)),
                     qPrintable(err));
        }
        // The folder in the way must survive the failed write.
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("ordner.xlsx"))).isDir());
        // The command line must not create the missing folder.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("fehlt"))));
    }

    // An existing file is replaced only with --yes, as the window asks first; wrong calls end
    // with 2 and write nothing.
    void overwritesOnlyWithYes()
    {
        const QString path = m_dir.filePath(QStringLiteral("alt.xls"));
        Write(QStringLiteral("alt.xls"), "alt");
        QString err;
        // Without --yes an existing file ends the run with 3 and the window's question on stderr;
        // because stdin is closed, no answer can arrive.
        QCOMPARE(RunCli({QStringLiteral("export"), QStringLiteral("projects"), QStringLiteral("--output"), path}, &err),
                 3);
        QVERIFY2(err.contains(QStringLiteral("Vorhandene Datei überschreiben ?")), qPrintable(err));
        // The file is untouched after the refusal.
        QCOMPARE(ReadAll(path), QByteArray("alt"));
        QCOMPARE(RunCli({QStringLiteral("export"), QStringLiteral("projects"), QStringLiteral("--output"), path,
                         QStringLiteral("--yes")}),
                 0);
        QVERIFY(ReadAll(path).contains("Projektliste"));

        const QString none = m_dir.filePath(QStringLiteral("nie.xls"));
        // In order: no --output, an unknown list kind, members without a project, and projects
        // with a stray project name. Each is a usage error ending with 2.
        const QList<QStringList> wrong = {
            {QStringLiteral("export"), QStringLiteral("projects")},
            {QStringLiteral("export"), QStringLiteral("gruppen"), QStringLiteral("--output"), none},
            {QStringLiteral("export"), QStringLiteral("members"), QStringLiteral("--output"), none},
            {QStringLiteral("export"), QStringLiteral("projects"), QStringLiteral("Chor"), QStringLiteral("--output"),
             none},
        };
        for (const QStringList& arguments : wrong) {
            QCOMPARE(RunCli(arguments), 2);
            // The same path is checked after every call, so a file left by any one of them is
            // caught.
            QVERIFY(!QFile::exists(none));
        }
        // A typo in the suffix is refused, not written as .xls.
        const QString typo = m_dir.filePath(QStringLiteral("nie.cvs"));
        QString said;
        QCOMPARE(
            RunCli({QStringLiteral("export"), QStringLiteral("projects"), QStringLiteral("--output"), typo}, &said), 2);
        QVERIFY2(said.contains(QStringLiteral("bekannt sind .xls, .xlsx, .ods und .csv")), qPrintable(said));
        QVERIFY(!QFile::exists(typo));
        // An unknown project ends with 3, like the refused overwrite, not with 2, and still writes
        // nothing.
        QCOMPARE(RunCli({QStringLiteral("export"), QStringLiteral("members"), QStringLiteral("Oper"),
                         QStringLiteral("--output"), none}),
                 3);
        QVERIFY(!QFile::exists(none));
    }

    // A member list one row too long for a .xls sheet: the limit is named, the call ends with 2
    // and nothing is written; the same list goes to .xlsx.
    void memberListTooLongForXlsNamesTheLimit()
    {
        // A separate school in its own folder, so the large seed leaves this test's network
        // untouched.
        QTemporaryDir big;
        QVERIFY(big.isValid());
        // One member more than fits: the .xls sheet's rows minus what MemberListSheetRows(0)
        // counts for an empty list, plus one.
        const int members = int(XlsSheetRows - MemberListSheetRows(0)) + 1;
        // The school of one project of that many pupils, built as JSON values.
        const auto object = [](const char* name, const char* className, const QJsonArray& children = {}) {
            QJsonObject o {{QStringLiteral("name"), QString::fromUtf8(name)},
                           {QStringLiteral("class"), QString::fromUtf8(className)}};
            if (!children.isEmpty())
                o.insert(QStringLiteral("children"), children);
            return o;
        };
        QJsonArray pupils;
        QJsonArray names;
        // Pupils u0, u1 and so on, all in the Viele unit, each listed as a member of Gross by its
        // dotted name.
        for (int i = 0; i < members; ++i) {
            const QString name = QStringLiteral("u%1").arg(i);
            pupils.append(
                QJsonObject {{QStringLiteral("name"), name}, {QStringLiteral("class"), QStringLiteral("User")}});
            names.append(name + QStringLiteral(".Viele.SCHULE"));
        }
        QJsonObject gross = object("Gross", "Group");
        gross.insert(QStringLiteral("members"), names);
        const QJsonArray units {object("DIENSTE", "Organizational Unit", {object("ADMIN", "User")}),
                                object("Lehrer", "Organizational Unit"), object("Viele", "Organizational Unit", pupils),
                                object("Projekte", "Organizational Unit", {gross})};
        // The root folder gives ADMIN the same trustee right as in kSchool; Gross gets a folder
        // but no owner, files or limit.
        const QJsonArray folders {
            QJsonObject {{QStringLiteral("path"), QString()},
                         {QStringLiteral("trustees"), QJsonObject {{kAdmin, QStringLiteral("S")}}}},
            QJsonObject {{QStringLiteral("path"), QStringLiteral("Projekte/Gross")}}};
        const QJsonObject volume {{QStringLiteral("name"), QStringLiteral("DATA")},
                                  {QStringLiteral("folders"), folders}};
        const QJsonObject server {{QStringLiteral("name"), QStringLiteral("SRV1")},
                                  {QStringLiteral("context"), QStringLiteral("SCHULE")},
                                  {QStringLiteral("volumes"), QJsonArray {volume}}};
        const QByteArray school = QJsonDocument(QJsonObject {{QStringLiteral("tree"), QStringLiteral("NETZ")},
                                                             {QStringLiteral("objects"),
                                                              QJsonArray {object("SCHULE", "Organization", units)}},
                                                             {QStringLiteral("servers"), QJsonArray {server}}})
                                      .toJson();
        // As with Write, a failed QVERIFY returns only from this lambda.
        const auto write = [&big](const char* name, const QByteArray& content) {
            QFile file(big.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        write("school.json", school);
        // Same settings as the main INI, but without SpaceLimit and the [Schule] section.
        write("Velmora.ini",
              "[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\nOwner=Lehrer.SCHULE\r\n"
              "Pfad=\\\\SRV1\\DATA\\Projekte\r\nShowInfo=false\r\n");
        write("client.json",
              QJsonDocument(QJsonObject {{QStringLiteral("database"), QStringLiteral("network.sqlite")},
                                         {QStringLiteral("volumes"), QStringLiteral("volumes")},
                                         {QStringLiteral("seed"), QStringLiteral("school.json")},
                                         {QStringLiteral("user"), kAdmin}})
                  .toJson());
        const QString config = big.filePath(QStringLiteral("client.json"));
        const QString ini = big.filePath(QStringLiteral("Velmora.ini"));
        const QString xls = big.filePath(QStringLiteral("gross.xls"));
        QString err;
        // Both paths are passed explicitly, so the command line reads this school and INI instead
        // of the test's own.
        QCOMPARE(RunCli({QStringLiteral("export"), QStringLiteral("members"), QStringLiteral("Gross"),
                         QStringLiteral("--output"), xls},
                        &err, nullptr, config, ini),
                 2);
        // The refusal names the limit in German number style.
        QVERIFY2(err.contains(QStringLiteral("höchstens 16.384 Zeilen")), qPrintable(err));
        // The refused list must not leave a partial file behind.
        QVERIFY(!QFile::exists(xls));
        const QString xlsx = big.filePath(QStringLiteral("gross.xlsx"));
        // The same list fits in .xlsx, so the refusal is tied to the .xls format alone.
        QCOMPARE(RunCli({QStringLiteral("export"), QStringLiteral("members"), QStringLiteral("Gross"),
                         QStringLiteral("--output"), xlsx},
                        nullptr, nullptr, config, ini),
                 0);
        QVERIFY(QFileInfo(xlsx).size() > 0);
    }

    // The demo school as shipped: its INI file and network, the member list of each project.
    // Last: it loads the demo's settings in place of this test's.
    void memberListIsTheWindowsFileOnTheDemoSchool()
    {
        QTemporaryDir demo;
        QVERIFY(demo.isValid());
        // DEMO_DIR is a build-time path; the demo files are copied so the network database is
        // created in the temporary folder.
        for (const char* name : {"demo-network.json", "Velmora.ini"})
            QVERIFY(QFile::copy(QString::fromUtf8(DEMO_DIR) + QLatin1Char('/') + QLatin1String(name),
                                demo.filePath(QLatin1String(name))));
        const QJsonObject config {{QStringLiteral("database"), QStringLiteral("network.sqlite")},
                                  {QStringLiteral("volumes"), QStringLiteral("volumes")},
                                  {QStringLiteral("seed"), QStringLiteral("demo-network.json")},
                                  {QStringLiteral("user"), kAdmin}};
        QFile file(demo.filePath(QStringLiteral("client.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
        // Closing flushes client.json to disk before the network opens it.
        file.close();
        TNDK ndk(OpenEmbeddedNetwork(file.fileName()));
        // From here on the global settings are the demo's, which is why this slot must run last.
        ResetSettings();
        LoadSettings(demo.filePath(QStringLiteral("Velmora.ini")), ndk);
        // The tree name comes from the demo's INI, not from this test's.
        ndk.SetTree(QStringLiteral("NDS:\\\\") + Settings().TreeName);
        const struct
        {
            const char* project;
            const char* owner;
        } cases[] = {{"Schulchor", "bauer"}, {"Theater_AG", "richter"}, {"Robotik", "koch"}};
        // Each demo project is paired with its owner's login, which the exported list must
        // contain.
        for (const auto& c : cases) {
            const QString project = QString::fromLatin1(c.project);
            const QString window = demo.filePath(project + QStringLiteral("-fenster.xls"));
            WindowMemberList(ndk, project, QString::fromLatin1(c.owner), window);
            const QString cli = demo.filePath(project + QStringLiteral("-cli.xls"));
            QString err;
            // The demo's client.json and INI are passed so the command line reads the same school
            // as the window side.
            QCOMPARE(
                RunCli({QStringLiteral("export"), QStringLiteral("members"), project, QStringLiteral("--output"), cli},
                       &err, nullptr, file.fileName(), demo.filePath(QStringLiteral("Velmora.ini"))),
                0);
            const QByteArray expected = WithoutDate(ReadAll(window));
            QVERIFY2(expected.contains(c.owner), c.project);
            QCOMPARE(WithoutDate(ReadAll(cli)), expected);
        }
    }
};

VELMORA_GUITEST_MAIN(TestCliExport)
#include "ExportTest.moc"
