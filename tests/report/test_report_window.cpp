// SPDX-License-Identifier: GPL-3.0-or-later
// The year-end report window opened from the main window's menu over an embedded school in which
// each kind of project occurs: its sections, the days and threshold, print, export, who sees it.
#include "lists/ListExport.h"
#include "lists/PrReport.h"
#include "lists/PrintDialog.h"
#include "main/FProjekt.h"
#include "platform/gui/FileDialog.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "settings/Settings.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

namespace {

// Aktiv: healthy. Leer: no file. Alt: untouched for 400 days, Mittel for 200. Voll: 2000 bytes
// against 1 KB. Fast: 9500 bytes against 10 KB (92 %). Streuner: a folder without group.
// lehrer1 owns Aktiv, Leer, Mittel and Voll.
const char* const kSchool = R"({
  "tree": "NETZ",
  "objects": [
    {"name": "SCHULE", "class": "Organization", "entryTrustees": {"DIENSTE.SCHULE": "S"}, "children": [
      {"name": "DIENSTE", "class": "Organizational Unit", "children": [{"name": "ADMIN", "class": "User"}]},
      {"name": "Lehrer", "class": "Organizational Unit", "children": [
        {"name": "lehrer1", "class": "User"}, {"name": "lehrer2", "class": "User"}]},
      {"name": "Projekte", "class": "Organizational Unit", "entryTrustees": {"Lehrer.SCHULE": "C"}, "children": [
        {"name": "Aktiv", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"}},
        {"name": "Leer", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"}},
        {"name": "Alt", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"}},
        {"name": "Mittel", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"}},
        {"name": "Voll", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"}},
        {"name": "Fast", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"}}]}]}],
  "servers": [
    {"name": "SRV1", "context": "SCHULE", "volumes": [
      {"name": "DATA", "folders": [
        {"path": "", "trustees": {"ADMIN.DIENSTE.SCHULE": "S"}},
        {"path": "Projekte", "trustees": {"Lehrer.SCHULE": "RFCA", "DIENSTE.SCHULE": "RFCA"}},
        {"path": "Projekte/Aktiv", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-09-01", "spaceLimit": 1024},
        {"path": "Projekte/Leer", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-09-02"},
        {"path": "Projekte/Alt", "owner": "lehrer2.Lehrer.SCHULE", "created": "2020-09-03"},
        {"path": "Projekte/Mittel", "owner": "lehrer1.Lehrer.SCHULE", "created": "2024-09-04"},
        {"path": "Projekte/Voll", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-09-05", "spaceLimit": 1},
        {"path": "Projekte/Fast", "owner": "lehrer2.Lehrer.SCHULE", "created": "2025-09-06", "spaceLimit": 10},
        {"path": "Projekte/Streuner"}]}]}]
})";

// The services user, which sees every project, including the folder without a group; lehrer1 owns
// four of the projects.
const QString kAdmin = QStringLiteral("ADMIN.DIENSTE.SCHULE");
const QString kLehrer1 = QStringLiteral("lehrer1.Lehrer.SCHULE");
// The section keys in the order the report lays out its grids, tabs and titles; Expected pairs its
// i-th list with the i-th key.
const QStringList kKeys = {QStringLiteral("empty"),
                           QStringLiteral("stale"),
                           QStringLiteral("owner_missing"),
                           QStringLiteral("over_limit"),
                           QStringLiteral("group_without_folder"),
                           QStringLiteral("folder_without_group")};

// The main window started as one user, its project folders filled before the start-up scans them.
struct TSchool
{
    // The order matters: settings are cleared, the ini is written, the network is created, and the
    // files are placed, all before the window is built, because the window's start-up scan reads
    // those files. A showInfo of false writes ShowInfo=false, under which no statistics are
    // gathered and the report does not open.
    explicit TSchool(const QString& user, bool showInfo = true)
    {
        // Settings left behind by an earlier test would otherwise mix with this ini.
        ResetSettings();
        QFile ini(Dir.filePath(QStringLiteral("Velmora.ini")));
        // If the ini cannot be opened nothing is written, and the window starts without the tree,
        // OU and path below.
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QByteArrayLiteral(
                          "[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\nOwner=Lehrer.SCHULE\r\n"
                          "Pfad=\\\\SRV1\\DATA\\Projekte\r\nAuswahl_1=Lehrer.SCHULE\r\nAuswahl_2=\r\nAuswahl_3=\r\n"
                          "ShowInfo=")
                      + (showInfo ? "true" : "false")
                      + QByteArrayLiteral("\r\n[Schule]\r\nName=Gesamtschule\r\nOrt=Musterstadt\r\n"));
        ini.close();
        Network = CreateEmbeddedNetwork(Dir.filePath(QStringLiteral("net")), kSchool, user);
        // File times are relative to now, so the default 365 days counts Alt (400 days) as
        // unchanged and Mittel (200 days) as changed.
        const QDateTime now = QDateTime::currentDateTime();
        File(QStringLiteral("Aktiv/plan.txt"), 100, now);
        File(QStringLiteral("Alt/alt.txt"), 10, now.addDays(-400));
        File(QStringLiteral("Mittel/m.txt"), 10, now.addDays(-200));
        File(QStringLiteral("Voll/voll.bin"), 2000, now);
        File(QStringLiteral("Fast/fast.bin"), 9500, now);
        Window = std::make_unique<TFProjekt>(Network, QStringList(), Dir.path());
    }
    // The window is released first, while Network and Dir still exist. After the body, the members
    // are destroyed in reverse declaration order, so the temporary folder goes last.
    ~TSchool()
    {
        Window.reset();
        ResetSettings();
    }

    // Files are placed under the local folder that the embedded network maps to the projects
    // share, with the project folder created first. A file that cannot be opened is silently left
    // out, which then shows up as a changed report.
    void File(const QString& relative, int size, const QDateTime& modified)
    {
        const QString path
            = Network->LocalPath(QStringLiteral("\\\\SRV1\\DATA\\Projekte")) + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray(size, 'x'));
            file.flush(); // written before its time is set, or the write would set it anew
            file.setFileTime(modified, QFileDevice::FileModificationTime);
        }
    }

    // Waits for the start-up's scan and lets the timer see it.
    bool Scanned()
    {
        // Gives the scan up to 30 seconds and returns false on timeout, so callers fail in
        // QVERIFY.
        if (!QTest::qWaitFor([this] { return Window->ProjectList.AllScanned(); }, 30000))
            return false;
        // Called directly so the menu entries' enabled state reflects the finished scan without
        // waiting for the real timer.
        Window->Timer1Timer();
        return true;
    }

    // Declared first so it is destroyed last, after the network and window that use files inside
    // it.
    QTemporaryDir Dir;
    std::shared_ptr<TEmbeddedBackend> Network;
    std::unique_ptr<TFProjekt> Window;
};

// Triggers a menu entry and runs look on the modal window it opened, which is closed afterwards.
// Returns whether one opened.
bool WithModal(QAction* entry, const std::function<void(QWidget*)>& look)
{
    // The zero-delay timer is queued before the trigger. If the entry opens a modal window, that
    // window's own event loop runs the timer while it is open. If not, the timer runs in the
    // processEvents call after the trigger and finds no modal widget.
    bool opened = false;
    bool looked = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            look(modal);
            modal->close();
        }
        // Set whether or not a modal opened, so the loop below always ends.
        looked = true;
    });
    entry->trigger();
    QCoreApplication::processEvents();
    // Waits until the queued lambda has run, because it captures this function's locals and the
    // caller's look by reference.
    while (!looked)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return opened;
}

// The names in each section's table, by section key.
QMap<QString, QStringList> Shown(const TPrReport& report)
{
    // The section key comes from each grid's object name and the project name from column 0. The
    // map orders by key, not by tab.
    QMap<QString, QStringList> shown;
    for (const QTableWidget* grid : report.Grids) {
        QStringList names;
        for (int r = 0; r < grid->rowCount(); ++r)
            names << grid->item(r, 0)->text();
        shown.insert(grid->objectName(), names);
    }
    return shown;
}

// names.value(i) gives an empty list past the end, so trailing empty sections can be left out.
QMap<QString, QStringList> Expected(const QList<QStringList>& names)
{
    QMap<QString, QStringList> expected;
    for (qsizetype i = 0; i < kKeys.size(); ++i)
        expected.insert(kKeys.at(i), names.value(i));
    return expected;
}

// Reads every column of one row; each cell must have an item, or the call dereferences null.
QStringList Row(const QTableWidget* grid, int row)
{
    QStringList texts;
    for (int c = 0; c < grid->columnCount(); ++c)
        texts << grid->item(row, c)->text();
    return texts;
}

// Formatted like the report's dates, so Today(400) is the date that Alt's file was set to.
QString Today(int daysBack = 0)
{
    return QDate::currentDate().addDays(-daysBack).toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

class TestReportWindow : public QObject
{
    Q_OBJECT
    QTemporaryDir m_userSettings;

private slots:
    void initTestCase()
    {
        // The remembered export folder goes to the user's settings: here, a folder of the test's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_userSettings.path());
    }

    // The entry opens the report at 365 days and 90 %, each section a tab of its own, built from
    // the window's catalogue: a record changed after its scan is reported as it now stands.
    void menuOpensTheReportOfTheCatalogue()
    {
        // Records every message box; comparing it with an empty list at the end proves none
        // appeared.
        MessageRecorder boxes;
        TSchool school(kAdmin);
        TFProjekt& w = *school.Window;
        QVERIFY(school.Scanned());
        QVERIFY(w.meJahresabschluss->isEnabled());
        QCOMPARE(w.meJahresabschluss->text(), QStringLiteral("&Jahresabschluss-Bericht ..."));
        // Changes only the catalogue entry, not the disk. Aktiv still holds plan.txt, so its
        // listing under empty projects shows the report reads the catalogue.
        w.ProjectList.Find(QStringLiteral("Aktiv"))->FileCount = 0;

        // Runs inside the modal report's event loop, before WithModal closes it.
        const bool opened = WithModal(w.meJahresabschluss, [&](QWidget* modal) {
            auto* report = qobject_cast<TPrReport*>(modal);
            QVERIFY(report);
            QCOMPARE(report->spTage->value(), 365);
            QCOMPARE(report->spSchwelle->value(), 90);
            // At the 365 days and 90 % defaults, Voll is 2000 of 1024 bytes, about 195 %, and Fast
            // is 9500 of 10240 bytes, about 92.8 %, so both are listed. Mittel at 200 days is not
            // unchanged. Names in a section are sorted, so Fast comes before Voll.
            QCOMPARE(Shown(*report),
                     Expected({{QStringLiteral("Aktiv"), QStringLiteral("Leer")},
                               {QStringLiteral("Alt")},
                               {},
                               {QStringLiteral("Fast"), QStringLiteral("Voll")},
                               {},
                               {QStringLiteral("Streuner")}}));
            // Tab i holds grid i and title i, in kKeys order; tabs use short texts and titles use
            // full captions.
            QTabWidget* tabs = report->PageControl1;
            QCOMPARE(tabs->count(), 6);
            const QStringList tabTexts = {QStringLiteral("Leer (2)"),
                                          QStringLiteral("Unverändert (1)"),
                                          QStringLiteral("Ohne Eigentümer (0)"),
                                          QStringLiteral("Belegung (2)"),
                                          QStringLiteral("Ohne Ordner (0)"),
                                          QStringLiteral("Ohne Gruppe (1)")};
            for (int i = 0; i < tabs->count(); ++i) {
                QCOMPARE(tabs->tabText(i), tabTexts.at(i));
                QVERIFY(tabs->widget(i)->isAncestorOf(report->Grids.at(i)));
                QVERIFY(tabs->widget(i)->isAncestorOf(report->Titles.at(i)));
            }
            QCOMPARE(report->Titles.at(0)->text(), QStringLiteral("Leere Projekte (2)"));
            QCOMPARE(report->Titles.at(1)->text(), QStringLiteral("Projekte ohne Änderung seit 365 Tagen (1)"));
            QCOMPARE(report->Titles.at(3)->text(),
                     QStringLiteral("Projekte über der Platzbeschränkung oder ab 90 % belegt (2)"));
            QCOMPARE(report->Titles.at(5)->text(), QStringLiteral("Ordner ohne Gruppe (1)"));
            // Row 1 of the over-limit grid is Voll, since Fast sorts first. Its 2000 bytes show as
            // 0,00 MB and its limit as 1 KB, and its last change is today because voll.bin was
            // written with the current time.
            QCOMPARE(
                Row(report->Grids.at(3), 1),
                QStringList({QStringLiteral("Voll"), QStringLiteral("lehrer1"), QStringLiteral("05.09.2025"),
                             QStringLiteral("1"), QStringLiteral("0,00"), QStringLiteral("1 KB"),
                             QStringLiteral("195 %"), Today(), QStringLiteral("Platzbeschränkung überschritten")}));
            // The last two columns, last change and reason: Alt's only file was dated 400 days
            // back.
            QCOMPARE(Row(report->Grids.at(1), 0).mid(7),
                     QStringList({Today(400), QStringLiteral("seit 400 Tagen unverändert")}));
        });
        QVERIFY(opened);
        QCOMPARE(boxes.texts(), QStringList());
    }

    // At 100 days both old projects are unchanged. At 95 % only Voll's 195 % counts, since Fast
    // has 92.8 %. A file exactly 400 days old still counts at 400 days. At 401 days none counts,
    // while at 92 % Fast's 92.8 % does.
    void daysAndThresholdRebuildTheReport_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QStringList>("stale");
        QTest::addColumn<QStringList>("full");
        const QString alt = QStringLiteral("Alt"), mittel = QStringLiteral("Mittel");
        const QString fast = QStringLiteral("Fast"), voll = QStringLiteral("Voll");
        QTest::newRow("100 days, 95 %") << 100 << 95 << QStringList {alt, mittel} << QStringList {voll};
        QTest::newRow("400 days, the oldest's age") << 400 << 90 << QStringList {alt} << QStringList {fast, voll};
        QTest::newRow("401 days, none") << 401 << 92 << QStringList() << QStringList {fast, voll};
    }

    // "Aktualisieren" builds the report anew for the spin boxes' values; the other sections stay.
    void daysAndThresholdRebuildTheReport()
    {
        QFETCH(int, days);
        QFETCH(int, threshold);
        QFETCH(QStringList, stale);
        QFETCH(QStringList, full);
        TSchool school(kAdmin);
        QVERIFY(school.Scanned());
        // Built directly rather than from the menu, so it is not modal and the test can drive it
        // without WithModal.
        TPrReport report(school.Window->ProjectList, *school.Window->NDK, school.Window.get());
        report.spTage->setValue(days);
        report.spSchwelle->setValue(threshold);
        // Changing the spin boxes alone does not rebuild, so the 365-day result is still shown.
        QCOMPARE(Shown(report).value(QStringLiteral("stale")), QStringList {QStringLiteral("Alt")}); // not yet
        QTest::mouseClick(report.buAktualisieren, Qt::LeftButton);
        const QMap<QString, QStringList> shown = Shown(report);
        QCOMPARE(shown.value(QStringLiteral("stale")), stale);
        QCOMPARE(shown.value(QStringLiteral("over_limit")), full);
        QCOMPARE(shown.value(QStringLiteral("empty")), QStringList {QStringLiteral("Leer")});
        QCOMPARE(shown.value(QStringLiteral("folder_without_group")), QStringList {QStringLiteral("Streuner")});
        // The title, the tab text and the model's row count must all follow the rebuilt section.
        QCOMPARE(report.Titles.at(1)->text(),
                 QStringLiteral("Projekte ohne Änderung seit %1 Tagen (%2)").arg(days).arg(stale.size()));
        QCOMPARE(report.PageControl1->tabText(1), QStringLiteral("Unverändert (%1)").arg(stale.size()));
        QCOMPARE(report.Report().at(1).Rows.size(), stale.size());
    }

    // The export from the menu's window: one block per section in the project list's style, read
    // back by another program, and the main window's status bar names the file.
    void exportReadsBackAndIsConfirmed()
    {
        // A build-time path to python3; when it is empty, the test stops with the message instead
        // of failing later in QProcess.
        const QString python = QStringLiteral(VELMORA_SYSTEM_PYTHON3);
        QVERIFY2(!python.isEmpty(), "python3 not found");
        MessageRecorder boxes;
        TSchool school(kAdmin);
        TFProjekt& w = *school.Window;
        QVERIFY(school.Scanned());
        // Typed as "bericht", the file comes out with the .xls suffix of the dialog's default
        // type.
        const QString path = school.Dir.filePath(QStringLiteral("bericht.xls"));
        int exported = 0;
        QVERIFY(WithModal(w.meJahresabschluss, [&](QWidget* modal) {
            auto* report = qobject_cast<TPrReport*>(modal);
            // The spy lives inside the lambda because the report exists only while its modal is
            // open; its count is copied out below.
            QSignalSpy spy(report, &TPrReport::Exported);
            // Answers the next save dialog with this name without showing it.
            TFileDialog::SetNextFileName(school.Dir.filePath(QStringLiteral("bericht")));
            report->exportieren1->trigger();
            exported = static_cast<int>(spy.size());
        }));
        QCOMPARE(exported, 1);
        // The main window, not the report, confirms the export, naming the path with native
        // separators.
        QVERIFY(w.statusBar()->currentMessage().contains(QDir::toNativeSeparators(path)));

        QProcess reader;
        // The script reads the file back and prints JSON: a format number plus rows of cells, each
        // with its text, bold and framed flags.
        reader.start(python, {QStringLiteral(READ_BACK_REPORT), path});
        QVERIFY(reader.waitForFinished(60000));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        const QJsonObject book = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        QCOMPARE(book.value(QStringLiteral("biff")).toInt(), 40);
        const QJsonArray rows = book.value(QStringLiteral("rows")).toArray();
        const auto text = [&](int r, int c) {
            return rows.at(r).toArray().at(c).toObject().value(QStringLiteral("text")).toString();
        };
        const auto look = [&](int r, int c) {
            const QJsonObject cell = rows.at(r).toArray().at(c).toObject();
            return QPair<bool, bool>(cell.value(QStringLiteral("bold")).toBool(),
                                     cell.value(QStringLiteral("framed")).toBool());
        };
        QStringList firstColumn;
        for (int r = 0; r < rows.size(); ++r)
            firstColumn << (rows.at(r).toArray().isEmpty() ? QString() : text(r, 0));
        // Here Aktiv is untouched and still has a file, so only Leer is empty. Rows 15 and 16 are
        // Fast and Voll in the over-limit block, and row 11 is the "(keine)" line.
        QCOMPARE(firstColumn,
                 QStringList({QStringLiteral("Jahresabschluss-Bericht Gesamtschule Musterstadt"),
                              QString(),
                              QStringLiteral("Leere Projekte (1)"),
                              QStringLiteral("Projekt"),
                              QStringLiteral("Leer"),
                              QString(),
                              QStringLiteral("Projekte ohne Änderung seit 365 Tagen (1)"),
                              QStringLiteral("Projekt"),
                              QStringLiteral("Alt"),
                              QString(),
                              QStringLiteral("Projekte, deren Eigentümer nicht mehr existiert (0)"),
                              QStringLiteral("(keine)"),
                              QString(),
                              QStringLiteral("Projekte über der Platzbeschränkung oder ab 90 % belegt (2)"),
                              QStringLiteral("Projekt"),
                              QStringLiteral("Fast"),
                              QStringLiteral("Voll"),
                              QString(),
                              QStringLiteral("Gruppen ohne Projektordner (0)"),
                              QStringLiteral("(keine)"),
                              QString(),
                              QStringLiteral("Ordner ohne Gruppe (1)"),
                              QStringLiteral("Projekt"),
                              QStringLiteral("Streuner"),
                              QString(),
                              QStringLiteral("Stand ") + Today()}));
        QCOMPARE(rows.at(16).toArray().size(), 9);
        QCOMPARE(text(16, 8), QStringLiteral("Platzbeschränkung überschritten"));
        // 9500 of 10240 bytes is 92.8 %, written as 92 %.
        QCOMPARE(text(15, 6), QStringLiteral("92 %"));
        QCOMPARE(look(0, 0), qMakePair(true, false)); // title
        QCOMPARE(look(2, 0), qMakePair(true, false)); // section caption
        QCOMPARE(look(3, 8), qMakePair(true, true)); // head
        QCOMPARE(look(16, 8), qMakePair(false, true)); // row
        // The placeholder of an empty section is neither a title nor framed.
        QCOMPARE(look(11, 0), qMakePair(false, false)); // "(keine)"
        QCOMPARE(boxes.texts(), QStringList());
    }

    // The save dialog offers the lists' four types and the chosen one is written; a typed suffix of
    // a known type wins. A file that cannot be written shows the lists' box and is not confirmed.
    void exportWritesTheChosenType()
    {
        MessageRecorder boxes;
        TSchool school(kAdmin);
        QVERIFY(school.Scanned());
        TPrReport report(school.Window->ProjectList, *school.Window->NDK, school.Window.get());
        // Both xlsx and ods are zip archives, so they start with the zip local-header signature.
        const QByteArray zip("PK\x03\x04");
        // The CSV starts with a UTF-8 byte-order mark and uses semicolons and CRLF line ends.
        const QByteArray csvHead("\xEF\xBB\xBF"
                                 "Abschnitt;Projekt;Eigentümer;angelegt am;Dateien;Größe / MB;Beschränkung / KB;"
                                 "belegt / %;letzte Änd.;Grund\r\n");
        // The fourth case types a known suffix under the CSV filter and gets an ods file. The last
        // case names a folder that does not exist, so nothing can be written.
        const struct
        {
            const char* Typed;
            int Filter; // of ExportDialogFilters
            const char* Written; // empty: none
            QByteArray Start;
            const char* Contains;
        } cases[] = {
            {"bericht", 1, "bericht.xlsx", zip, "xl/worksheets/sheet1.xml"},
            {"bericht", 2, "bericht.ods", zip, "mimetypeapplication/vnd.oasis.opendocument.spreadsheet"},
            {"bericht", 3, "bericht.csv", csvHead, "belegt;Voll;lehrer1;05.09.2025;1;0,00;1;195;"},
            {"getippt.ods", 3, "getippt.ods", zip, "mimetypeapplication/vnd.oasis.opendocument.spreadsheet"},
            {"fehlt/bericht", 1, "", {}, ""},
        };
        for (const auto& c : cases) {
            // Used only to name the failing case in messages.
            const QString label = QString::fromUtf8(c.Typed) + QLatin1Char(' ') + ExportDialogFilters.at(c.Filter);
            // A new spy per case, so each count starts at zero.
            QSignalSpy spy(&report, &TPrReport::Exported);
            TFileDialog::SetNextFileName(school.Dir.filePath(QString::fromUtf8(c.Typed)),
                                         ExportDialogFilters.at(c.Filter));
            report.exportieren1->trigger();
            // An empty Written string marks the failure case.
            if (!*c.Written) {
                QCOMPARE(spy.size(), 0);
                QCOMPARE(boxes.texts().size(), 1);
                // The box names the path with the suffix of the chosen filter, xlsx here, even
                // though the typed name had none.
                QVERIFY2(boxes.texts().constFirst().startsWith(
                             QStringLiteral("Datei kann nicht erstellt werden.\r\r")
                             + QDir::toNativeSeparators(school.Dir.filePath(QStringLiteral("fehlt/bericht.xlsx")))),
                         qPrintable(boxes.texts().constFirst()));
                continue;
            }
            const QString path = school.Dir.filePath(QString::fromUtf8(c.Written));
            QCOMPARE(spy.size(), 1);
            // The signal carries the full path actually written, suffix included.
            QCOMPARE(spy.at(0).at(0).toString(), path);
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(label));
            const QByteArray bytes = file.readAll();
            QVERIFY2(bytes.startsWith(c.Start), qPrintable(label));
            QVERIFY2(bytes.contains(c.Contains), qPrintable(label));
        }
    }

    void printsEverySectionOnEveryPage_data()
    {
        // Seventy extra empty projects stretch the empty section over three pages.
        QTest::addColumn<int>("added"); // empty projects added to the catalogue
        QTest::addColumn<int>("pages");
        QTest::newRow("one page") << 0 << 1;
        QTest::newRow("a section over three pages") << 70 << 3;
    }

    // The title heads every page, the sections follow in their order, and a section going on over
    // a page break repeats its caption there.
    void printsEverySectionOnEveryPage()
    {
        QFETCH(int, added);
        QFETCH(int, pages);
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "poppler-utils not installed");
        TSchool school(kAdmin);
        QVERIFY(school.Scanned());
        // Each added project points at Leer's group and has no files. SetScanned makes it count as
        // complete, so it joins the empty section.
        for (int i = 0; i < added; ++i) {
            auto project = std::make_shared<TProject>();
            project->Name = QStringLiteral("E%1").arg(i, 3, 10, QLatin1Char('0'));
            project->GroupFullName = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte\\Leer");
            project->OwnerName = QStringLiteral("lehrer1");
            project->SetScanned();
            school.Window->ProjectList.Add(project);
        }
        TPrReport report(school.Window->ProjectList, *school.Window->NDK);
        // The added projects plus Leer itself.
        QCOMPARE(report.Report().at(0).Rows.size(), added + 1);
        const QString pdf = school.Dir.filePath(QStringLiteral("bericht.pdf"));
        // The print dialog's next answer writes a PDF file instead of printing on paper.
        SetNextPrintDialogAnswer([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        report.Drucken1->trigger();
        // Printing is already finished when trigger returns.
        QVERIFY(!report.Printing());
        // Failures are not checked here: a missing tool or file gives empty output, which the
        // comparisons below then reject.
        const auto run = [](const QStringList& args) {
            QProcess p;
            p.start(args.first(), args.mid(1));
            p.waitForFinished(30000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const QString info = run({QStringLiteral("pdfinfo"), pdf});
        // The page count comes from pdfinfo's "Pages:" line.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))), qPrintable(info));
        const QString printed = run({QStringLiteral("pdftotext"), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // The report title appears once at the top of each page.
        QCOMPARE(printed.count(QStringLiteral("Jahresabschluss-Bericht Gesamtschule Musterstadt")), pages);
        // With added projects the empty section spans every page and repeats its caption on each;
        // without them it appears once.
        QCOMPARE(printed.count(ReportSectionCaption(report.Report().at(0))), added > 0 ? pages : 1);
        // Each section's title is searched from where the previous one was found, so a title out
        // of order gives -1 and fails.
        int at = 0;
        for (const TReportSection& section : report.Report()) {
            const int next = printed.indexOf(section.Title, at);
            QVERIFY2(next >= at, qPrintable(section.Title));
            at = next;
        }
        // The project of the last section follows the last title.
        QVERIFY(printed.indexOf(QStringLiteral("Streuner")) > at);
        for (int i = 0; i < added; ++i)
            QVERIFY(printed.contains(QStringLiteral("E%1").arg(i, 3, 10, QLatin1Char('0'))));
    }

    void entryFollowsTheProjectList_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("showInfo");
        // The services user sees every flagged project. Aktiv is not listed because it still has a
        // file in this test. lehrer1 sees only Leer and Voll among her four: Aktiv is healthy and
        // Mittel at 200 days is still within 365. Without ShowInfo, nothing is listed.
        QTest::addColumn<QStringList>("listed"); // every project the report names, none if it does not open
        QTest::newRow("services user") << kAdmin << true
                                       << QStringList({QStringLiteral("Alt"), QStringLiteral("Fast"),
                                                       QStringLiteral("Leer"), QStringLiteral("Streuner"),
                                                       QStringLiteral("Voll")});
        QTest::newRow("teacher, her own projects")
            << kLehrer1 << true << QStringList({QStringLiteral("Leer"), QStringLiteral("Voll")});
        QTest::newRow("teacher, no statistics") << kLehrer1 << false << QStringList();
    }

    // Enabled exactly when the project list is, for any user; a teacher's report covers her own
    // projects, and folders without a group are not hers to see.
    void entryFollowsTheProjectList()
    {
        QFETCH(QString, user);
        QFETCH(bool, showInfo);
        QFETCH(QStringList, listed);
        MessageRecorder boxes;
        TSchool school(user, showInfo);
        TFProjekt& w = *school.Window;
        // Shown from the start, but disabled until a scan is complete.
        QVERIFY(w.meJahresabschluss->isVisible());
        QVERIFY(!w.meJahresabschluss->isEnabled());
        // Without ShowInfo there is no scan to wait for.
        if (showInfo)
            QVERIFY(school.Scanned());
        // Runs the timer once more in both cases, so the entry's state is settled before it is
        // compared.
        w.Timer1Timer();
        QCOMPARE(w.meJahresabschluss->isEnabled(), w.meProjektliste->isEnabled());
        QCOMPARE(w.meJahresabschluss->isEnabled(), showInfo);

        // Even when triggered while disabled, it opens only on complete statistics.
        w.meJahresabschluss->setEnabled(true);
        QStringList names;
        // If no report opens, the lambda never runs and names stays empty.
        const bool opened = WithModal(w.meJahresabschluss, [&](QWidget* modal) {
            for (const QStringList& section : Shown(*qobject_cast<TPrReport*>(modal)))
                names += section;
        });
        QCOMPARE(opened, showInfo);
        names.sort();
        QCOMPARE(names, listed);
        // The attempt leaves the entry enabled only when statistics exist.
        QCOMPARE(w.meJahresabschluss->isEnabled(), showInfo);
        QCOMPARE(boxes.texts(), QStringList());
    }
};

// Builds the test's main function for a GUI test of this class.
VELMORA_GUITEST_MAIN(TestReportWindow)
#include "test_report_window.moc"
