// SPDX-License-Identifier: GPL-3.0-or-later
// Everyday use of the window on the real widgets: F5 reads the network again, the windows grow
// and come back where they were left, the lists' filter, and the details that must follow a
// selection gone.
#include "directory/ndk_u.h"
#include "lists/PrListe.h"
#include "lists/PrMembers.h"
#include "lists/PrReport.h"
#include "main/PageLoesch.h"
#include "main/PageMitglied.h"
#include "main/PageNeu.h"
#include "main/PageOwner.h"
#include "main/ProjectOps.h"
#include "platform/core/DateTime.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/WindowGeometry.h"
#include "tests/mainwindow_catalogue/CatalogueFixture.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <functional>

namespace {

// Collects every entry's text in list order, so a whole project list can be compared in one step
// after a refresh, a delete or a new project.
QStringList Texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Selects a project as a click would. If the name is not listed, QVERIFY2 returns from this helper
// only, but the failure still fails the calling test.
void Select(TFProjekt& w, const QString& name)
{
    const QList<QListWidgetItem*> found = w.LBProjekte->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    w.LBProjekte->setCurrentItem(found.first());
    // The window keeps its own index of the selection. It is set to the same row before
    // ShowProjectDetails fills the labels from it.
    w.SelectedIndex = w.LBProjekte->row(found.first());
    w.ShowProjectDetails();
}

// What another workstation or the command line does on the same network.
void MakeElsewhere(TWindowFixture& f, const QString& name)
{
    // A second directory connection over the same embedded backend, so the change bypasses the
    // window's own connection and its state.
    TNDK other(f.Network);
    // Owner lehrer1, a space limit of 0, and callbacks that drop the progress and message reports.
    CreateProject(
        other, name, QStringLiteral("lehrer1.Lehrer.SCHULE"), 0, [](int) {}, [](const QString&) {});
}

void DeleteElsewhere(TWindowFixture& f, const QString& name)
{
    TNDK other(f.Network);
    // The group's full name and its folder under the same path the fixture's INI gives as Pfad.
    DeleteProject(other, FullName(QStringLiteral("Projekte\\") + name),
                  QStringLiteral("\\\\SRV1\\DATA\\Projekte\\") + name);
}

// The first cell of each row (the project name), in the order the list window holds them.
QStringList Column0(const QList<TGridRow>& rows)
{
    QStringList names;
    for (const TGridRow& row : rows)
        names << row.value(0);
    return names;
}

// The main window of an administrator, shown, its message boxes recorded from its start.
struct TShownWindow
{
    // Messages is declared before Fixture, so it is built first and records boxes raised while the
    // window is constructed. Members are destroyed in reverse, so it also outlives the window.
    TShownWindow() { Fixture.Window->show(); }
    MessageRecorder Messages;
    TWindowFixture Fixture {QStringLiteral("ADMIN.DIENSTE.SCHULE")};
};

// The main window started with its statistics on; Scanned() waits until all are in.
struct TScannedWindow
{
    // The last argument writes ShowInfo=true to the INI, which turns the statistics and the folder
    // scan on. Unlike TShownWindow, the window is not shown here.
    explicit TScannedWindow(const QString& user = QStringLiteral("ADMIN.DIENSTE.SCHULE"))
        : Fixture(user, {QStringLiteral("Schueler.SCHULE")}, CatalogueSchool(), true)
    {
    }
    bool Scanned()
    {
        // Processes events while polling and gives up after 30 s with false. Callers check the
        // result with QVERIFY, so a scan that never ends fails instead of hanging.
        return QTest::qWaitFor([this] { return Fixture.Window->ProjectList.AllScanned(); }, 30000);
    }
    MessageRecorder Messages;
    TWindowFixture Fixture;
};

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name, which runs once per row. initTestCase runs once, and init runs before every test function
// and every data row.
class TestEveryday : public QObject
{
    Q_OBJECT
    QTemporaryDir m_userSettings;

private slots:
    void initTestCase()
    {
        // The windows' places go to the user's own settings; here a folder of the test's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_userSettings.path());
    }

    // Clears the stored window places before each row, so a size saved by one row cannot be
    // reopened by the next.
    void init() { UserSettings().clear(); }

    // F5 in the main window reads the projects again: one made and one deleted elsewhere show,
    // the selection stays on its project while it exists, and nothing describes a project gone.
    void refreshKeepsSelection_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("selectedAfter");
        // Theater selected and kunst deleted while Neu is made: the list ends as Chor, Neu, Ohne,
        // Theater, and Theater stays selected.
        QTest::newRow("selection stays") << QStringLiteral("Theater") << QStringLiteral("kunst")
                                         << QStringLiteral("Theater");
        // The selected project is the one deleted. No selection remains, so the expected name, the
        // owner label and the date label are all empty.
        QTest::newRow("selected project gone") << QStringLiteral("kunst") << QStringLiteral("kunst") << QString();
    }
    void refreshKeepsSelection()
    {
        QFETCH(QString, selected);
        QFETCH(QString, deleted);
        QFETCH(QString, selectedAfter);
        TShownWindow shown;
        TWindowFixture& f = shown.Fixture;
        MessageRecorder& messages = shown.Messages;
        TFProjekt& w = *f.Window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Select(w, selected);
        // F5 is triggered through a window's shortcut, so the window is made active and awaited
        // before the key is sent.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        MakeElsewhere(f, QStringLiteral("Neu"));
        DeleteElsewhere(f, deleted);
        QTest::keyClick(&w, Qt::Key_F5);
        QCOMPARE(Texts(w.LBProjekte),
                 QStringList({QStringLiteral("Chor"), QStringLiteral("Neu"), QStringLiteral("Ohne"),
                              QStringLiteral("Theater")}));
        // One project was added and one removed, so both the shown count and the list object stay
        // at 4.
        QCOMPARE(w.ProjectCount, 4);
        QCOMPARE(w.ProjectList.Count(), 4);
        // A missing selection maps to an empty string, so both rows can be compared against
        // selectedAfter the same way.
        QCOMPARE(w.SelectedProjectItem() ? w.SelectedProjectItem()->text() : QString(), selectedAfter);
        QCOMPARE(w.tsProjMitglied->laProjektName->text(), QStringLiteral("Projekt: ") + selectedAfter);
        QCOMPARE(w.LaOwner->text().isEmpty(), selectedAfter.isEmpty());
        QCOMPARE(w.laFileDate->text().isEmpty(), selectedAfter.isEmpty());
        QCOMPARE(messages.texts(), QStringList());
        // The refresh action must be usable again once the refresh has finished.
        QVERIFY(w.findChild<QAction*>(QStringLiteral("meAktualisieren"))->isEnabled());
    }

    // F5 in the list windows opened from the menu reads the network again through the main
    // window: a project (or member) made elsewhere joins, a project deleted elsewhere goes.
    void listWindowsRefresh_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("gone");
        QTest::addColumn<QString>("added");
        QTest::newRow("project list") << QStringLiteral("meProjektliste") << QStringLiteral("kunst")
                                      << QStringLiteral("Neu");
        // The report names only projects that need attention; the new one is empty.
        QTest::newRow("report") << QStringLiteral("meJahresabschluss") << QStringLiteral("kunst")
                                << QStringLiteral("Neu");
        // No project goes away here, so gone is empty. Instead schueler2 joins Chor, and the
        // member list is expected to show it.
        QTest::newRow("member list") << QStringLiteral("meMitgliederliste") << QString() << QStringLiteral("schueler2");
    }
    void listWindowsRefresh()
    {
        QFETCH(QString, entry);
        QFETCH(QString, gone);
        QFETCH(QString, added);
        TScannedWindow scanned;
        MessageRecorder& messages = scanned.Messages;
        TWindowFixture& f = scanned.Fixture;
        TFProjekt& w = *f.Window;
        QVERIFY(scanned.Scanned());
        QCOMPARE(w.SelectedProjectItem()->text(), QStringLiteral("Chor"));
        // Every text the window shows, without the padding of the numbers.
        const auto texts = [](QWidget* window) {
            QList<TGridRow> rows;
            if (auto* list = qobject_cast<TPrListe*>(window))
                rows = list->Rows();
            if (auto* members = qobject_cast<TprMembers*>(window))
                rows = members->Rows();
            if (auto* report = qobject_cast<TPrReport*>(window)) {
                for (const TReportSection& section : report->Report()) {
                    for (const TReportRow& row : section.Rows)
                        rows.append({row.Name});
                }
            }
            QStringList all;
            for (const TGridRow& row : std::as_const(rows)) {
                for (const QString& text : row)
                    all << text.trimmed();
            }
            return all;
        };
        QStringList before;
        QStringList after;
        bool looked = false;
        // The menu actions open their windows modally, so trigger() below does not return until
        // the window closes. This callback runs from inside that modal loop, changes the network,
        // presses F5 and closes the window. looked proves the callback ran even when no modal
        // widget was found.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal) {
                modal->activateWindow();
                QTest::qWaitForWindowActive(modal);
                before = texts(modal);
                TNDK other(f.Network);
                if (added == QLatin1String("schueler2")) {
                    other.AddGroupMember(FullName(QStringLiteral("Projekte\\Chor")),
                                         FullName(QStringLiteral("Schueler\\5a\\schueler2")));
                } else {
                    MakeElsewhere(f, added);
                    DeleteElsewhere(f, gone);
                }
                QTest::keyClick(modal, Qt::Key_F5);
                after = texts(modal);
                modal->close();
            }
            looked = true;
        });
        // Fires the main window's timer once by hand, so the statistics from the finished scan
        // reach the list entries before a window is opened from them.
        w.Timer1Timer(); // the list entries follow the statistics on the timer's tick
        w.findChild<QAction*>(entry)->trigger();
        QVERIFY(looked);
        QVERIFY(!before.contains(added));
        QVERIFY(after.contains(added));
        if (!gone.isEmpty()) {
            QVERIFY(before.contains(gone));
            QVERIFY(!after.contains(gone));
        }
        QCOMPARE(messages.texts(), QStringList());
        // Refreshing from a list window must leave every project measured.
        QVERIFY(w.ProjectList.AllScanned());
    }

    // Each window grows from its design size, and opens again at the size and place it was left.
    void windowsGrowAndRemember_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("main") << QStringLiteral("main");
        QTest::newRow("project list") << QStringLiteral("list");
        QTest::newRow("member list") << QStringLiteral("members");
        QTest::newRow("report") << QStringLiteral("report");
    }
    void windowsGrowAndRemember()
    {
        QFETCH(QString, window);
        TScannedWindow scanned;
        MessageRecorder& messages = scanned.Messages;
        TWindowFixture& f = scanned.Fixture;
        TFProjekt& w = *f.Window;
        QVERIFY(scanned.Scanned());
        // Builds the list window for the data row. It returns nullptr for "main", where the main
        // window itself is the target. It is called a second time to check the reopened window.
        const std::function<std::unique_ptr<QWidget>()> open = [&]() -> std::unique_ptr<QWidget> {
            if (window == QLatin1String("list"))
                return std::make_unique<TPrListe>(w.ProjectList, *w.NDK, &w);
            if (window == QLatin1String("members")) {
                auto members = std::make_unique<TprMembers>(*w.NDK, &w);
                // Fills the member list for Chor, owned by lehrer1, from the entries currently on
                // the member page.
                members->FillMembers(QStringLiteral("Chor"), QStringLiteral("lehrer1"),
                                     w.tsProjMitglied->MemberEntries());
                return members;
            }
            if (window == QLatin1String("report"))
                return std::make_unique<TPrReport>(w.ProjectList, *w.NDK, &w);
            return nullptr;
        };
        std::unique_ptr<QWidget> owned = open();
        QWidget* target = owned ? owned.get() : &w;
        target->show();
        QVERIFY(QTest::qWaitForWindowExposed(target));
        const QSize initial = target->size();
        // A maximum size more than 200 pixels beyond the design size means the window can grow.
        QVERIFY2(target->maximumWidth() > initial.width() + 200, "not resizable");
        QVERIFY(target->maximumHeight() > initial.height() + 200);
        // The list of the main window, the grid of a list window, the report's tabs.
        const QWidget* content = w.LBProjekte;
        // The report has no table at top level, so its tab widget stands in for the grid.
        if (owned)
            content = window == QLatin1String("report") ? static_cast<QWidget*>(target->findChild<QTabWidget*>())
                                                        : target->findChild<QTableWidget*>();
        const int contentWidth = content->width();
        // For example, a design size of 600×400 must become 760×520. The content must then widen
        // by more than 40 of those 160 pixels.
        const QSize grown = initial + QSize(160, 120);
        target->resize(grown);
        QTRY_COMPARE(target->size(), grown);
        // The contents follow the window.
        QTRY_VERIFY(content->width() > contentWidth + 40);
        // Each new window is built before the assignment destroys the old one, so the grown size
        // is expected to be stored by the time of the hide. The main window is rebuilt on the same
        // network and folder, as a restart would do.
        if (owned) {
            target->hide();
            owned = open();
            target = owned.get();
        } else {
            target->hide();
            f.Window = std::make_unique<TFProjekt>(f.Network, QStringList(), f.Dir.path());
            target = f.Window.get();
        }
        target->show();
        QVERIFY(QTest::qWaitForWindowExposed(target));
        QCOMPARE(target->size(), grown);
        QCOMPARE(messages.texts(), QStringList());
    }

    // The filter narrows the project list by any column; the count says so, and an export holds
    // only the rows shown.
    void projectListFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("count");
        // Without a filter, the count names only the total. Once a filter is typed, it says how
        // many of the 4 are shown.
        QTest::newRow("none") << QString()
                              << QStringList({QStringLiteral("Chor"), QStringLiteral("kunst"), QStringLiteral("Ohne"),
                                              QStringLiteral("Theater")})
                              << QStringLiteral("4 Projekte");
        QTest::newRow("name, letter case")
            << QStringLiteral("THEA") << QStringList({QStringLiteral("Theater")})
            << QStringLiteral("1 von 4 Projekten angezeigt; Drucken und Exportieren nur diese");
        // Matches through the owner column only: Chor and kunst belong to lehrer1, and neither
        // name contains the text.
        QTest::newRow("owner column") << QStringLiteral("lehrer1")
                                      << QStringList({QStringLiteral("Chor"), QStringLiteral("kunst")})
                                      << QStringLiteral(
                                             "2 von 4 Projekten angezeigt; Drucken und Exportieren nur diese");
        // A filter matching nothing shows no rows and still names the total of 4.
        QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList()
                                 << QStringLiteral("0 von 4 Projekten angezeigt; Drucken und Exportieren nur diese");
    }
    void projectListFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QFETCH(QString, count);
        TScannedWindow scanned;
        MessageRecorder& messages = scanned.Messages;
        TWindowFixture& f = scanned.Fixture;
        TFProjekt& w = *f.Window;
        QVERIFY(scanned.Scanned());
        TPrListe list(w.ProjectList, *w.NDK, &w);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTest::keyClicks(list.edFilter, filter);
        QCOMPARE(Column0(list.ShownRows()), shown);
        QCOMPARE(list.laProjektCount->text(), count);
        // Sorting descending keeps the filter on the rows, wherever they move.
        list.SortByColumn(0, Qt::DescendingOrder);
        QStringList reversed = shown;
        std::reverse(reversed.begin(), reversed.end());
        // Rows move on sorting, but the filtered set stays. "owner column" then lists kunst before
        // Chor.
        QCOMPARE(Column0(list.ShownRows()), reversed);
        const QString csv = f.Dir.filePath(QStringLiteral("liste.csv"));
        list.ExportToFile(csv);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Each name must begin a line followed by the ';' separator exactly when its row is shown.
        // The leading line break keeps the header line out of the match.
        for (const QString& name :
             {QStringLiteral("Chor"), QStringLiteral("kunst"), QStringLiteral("Ohne"), QStringLiteral("Theater")})
            QCOMPARE(text.contains(QStringLiteral("\n") + name + QLatin1Char(';')), reversed.contains(name));
        QCOMPARE(messages.texts(), QStringList());
    }

    // The report's filter narrows every section; what is shown is what is exported. To a teacher
    // the folders without a group say that only an administrator's run checks them.
    void reportFilterAndUncheckedSection_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("checked");
        // An administrator's run checks the folders without a group, so the section carries no
        // hint. For a teacher, both the tab and the title say the check is for administrators
        // only.
        QTest::newRow("administrator") << QStringLiteral("ADMIN.DIENSTE.SCHULE") << true;
        QTest::newRow("teacher") << QStringLiteral("lehrer1.Lehrer.SCHULE") << false;
    }
    void reportFilterAndUncheckedSection()
    {
        QFETCH(QString, user);
        QFETCH(bool, checked);
        TScannedWindow scanned(user);
        MessageRecorder& messages = scanned.Messages;
        TWindowFixture& f = scanned.Fixture;
        TFProjekt& w = *f.Window;
        QVERIFY(scanned.Scanned());
        TPrReport report(w.ProjectList, *w.NDK, &w);
        const int last = report.PageControl1->count() - 1;
        // The folders without a group form the last section of the report.
        QCOMPARE(report.Grids.at(last)->objectName(), QStringLiteral("folder_without_group"));
        QCOMPARE(report.PageControl1->tabText(last).contains(QStringLiteral("nur Administratoren")), !checked);
        QCOMPARE(report.Titles.at(last)->text().contains(QStringLiteral("nur für Administratoren geprüft")), !checked);
        // Every row left in every section must be kunst. The grids together must hold exactly
        // those rows, so the shown report and the exported one agree.
        QTest::keyClicks(report.edFilter, QStringLiteral("kunst"));
        int rows = 0;
        for (const TReportSection& section : report.ShownReport()) {
            for (const TReportRow& row : section.Rows) {
                QCOMPARE(row.Name, QStringLiteral("kunst"));
                ++rows;
            }
        }
        int gridRows = 0;
        for (const QTableWidget* grid : std::as_const(report.Grids))
            gridRows += grid->rowCount();
        QCOMPARE(gridRows, rows);
        QVERIFY(!report.laFilterStatus->text().isEmpty());
        QCOMPARE(messages.texts(), QStringList());
    }

    // The scan panel holds the largest count the scan can report.
    void scanPanelFitsLargestCount()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("ADMIN.DIENSTE.SCHULE"));
        TFProjekt& w = *f.Window;
        QVERIFY(w.ProjectList.Count() == 4);
        // As many records as a large school has, all measured, so that the scan has nothing to do.
        for (int i = 0; i < 2000; ++i) {
            auto p = std::make_shared<TProject>();
            p->Name = QStringLiteral("X%1").arg(i, 4, 10, QLatin1Char('0'));
            p->ClaimForScan();
            p->SetScanned();
            w.ProjectList.Add(std::move(p));
        }
        w.StartFolderScan();
        QLabel* panel = w.StatusPanels[2];
        // With 2004 projects, the widest text is "2004/2004". It must fit inside the panel's
        // content area, not just its frame.
        const QString widest = QStringLiteral("%1/%1").arg(w.ProjectList.Count());
        QVERIFY2(panel->contentsRect().width() >= panel->fontMetrics().horizontalAdvance(widest),
                 qPrintable(QString::number(panel->width())));
        QVERIFY(panel->width() >= TFProjekt::kScanPanelWidth);
        // Stops the scan started above before the fixture tears the window down.
        w.StopFolderScans();
    }

    // After a delete the labels under the list describe no project.
    void deleteClearsDetails()
    {
        TShownWindow shown;
        TWindowFixture& f = shown.Fixture;
        MessageRecorder& messages = shown.Messages;
        TFProjekt& w = *f.Window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Select(w, QStringLiteral("Theater"));
        QVERIFY(!w.LaOwner->text().isEmpty());
        w.PageControl1->setCurrentWidget(w.tsProjLoesch);
        // The answer is queued before the click, so the confirmation box raised by the delete is
        // answered with Yes.
        messages.answer(TModalResult::Yes);
        w.tsProjLoesch->BuLoeschClick();
        QVERIFY(!Texts(w.LBProjekte).contains(QStringLiteral("Theater")));
        // All four detail labels must be empty, not left showing the deleted Theater.
        QCOMPARE(w.LaOwner->text(), QString());
        QCOMPARE(w.laFileDate->text(), QString());
        QCOMPARE(w.laSpace->text(), QString());
        QCOMPARE(w.laUsage->text(), QString());
    }

    // "Änderungen" without a selection shows the page empty with a hint, no error box.
    void changePageWithoutSelection()
    {
        TShownWindow shown;
        TWindowFixture& f = shown.Fixture;
        MessageRecorder& messages = shown.Messages;
        TFProjekt& w = *f.Window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Drops the selection, so the owner page opens with no project to change.
        w.ShowNoProject();
        w.PageControl1->setCurrentWidget(w.tsOwner);
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(w.PageControl1->currentWidget(), w.tsOwner);
        QCOMPARE(w.tsOwner->laChangeProject->text(), TOwnerPage::NoProjectHint);
        // With no project, the change button stays disabled and the page shows the fixed hint.
        QVERIFY(!w.tsOwner->buChangeOwner->isEnabled());
    }

    // A ticked "ich bin selbst Eigentümer" stays in force for the next project.
    void selfOwnerStaysForNextProject()
    {
        TShownWindow shown;
        TWindowFixture& f = shown.Fixture;
        MessageRecorder& messages = shown.Messages;
        TFProjekt& w = *f.Window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TProjektNeuPage& page = *w.tsProjektNeu;
        w.PageControl1->setCurrentWidget(&page);
        // Ticks the box before the first name. The test later checks that making a project does
        // not untick it.
        page.chOwner->click();
        QTest::keyClicks(page.EdNeu, QStringLiteral("Erster"));
        QVERIFY(page.BuNeu->isEnabled());
        messages.answer(TModalResult::Yes);
        page.BuNeuClick();
        QVERIFY(Texts(w.LBProjekte).contains(QStringLiteral("Erster")));
        QVERIFY(page.chOwner->isChecked());
        QTest::keyClicks(page.EdNeu, QStringLiteral("Zweiter"));
        QVERIFY(page.BuNeu->isEnabled());
        // With the box still ticked, the owner field shows GetLoginName(0) for the second project
        // as well.
        QCOMPARE(page.edOwner->text(), w.NDK->GetLoginName(0));
    }

    // Qt's file dialog writes sizes and dates in German also when the system's locale is not.
    void fileDialogGerman()
    {
        // Under a German system locale the comparison below would pass anyway and prove nothing,
        // so the test requires another locale.
        QVERIFY2(QLocale::system().language() != QLocale::German, "run under LC_ALL=C");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.xls"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 2685 bytes make 2685 / 1024 ≈ 2.622 KiB, expected as "2,62 KiB" with a German decimal
        // comma.
        file.write(QByteArray(2685, 'x'));
        file.close();
        // The dialog opens where the last file was chosen.
        TFileDialog::SetNextFileName(dir.filePath(QStringLiteral("vorher.xls")));
        TFileDialog::GetSaveFileName(nullptr, QStringLiteral("Speichern"), QString(), {QStringLiteral("Excel (*.xls)")},
                                     nullptr);
        QString size;
        QString date;
        // Runs inside the dialog's modal loop. It waits up to 10 s for the folder model to list
        // the file, then reads the size (column 1) and the date (column 3) of the first row.
        // Rejecting closes the dialog and ends the second call.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (view) {
                QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; }, 10000);
                const QModelIndex row = view->model()->index(0, 0, view->rootIndex());
                size = row.siblingAtColumn(1).data().toString();
                date = row.siblingAtColumn(3).data().toString();
            }
            dialog->reject();
        });
        TFileDialog::GetSaveFileName(nullptr, QStringLiteral("Speichern"), QString(), {QStringLiteral("Excel (*.xls)")},
                                     nullptr);
        QCOMPARE(size, QStringLiteral("2,62 KiB"));
        // The date must be written in the program's own locale, in short format.
        QCOMPARE(date, ProgramLocale().toString(QFileInfo(path).lastModified(), QLocale::ShortFormat));
    }
};

VELMORA_GUITEST_MAIN(TestEveryday)
#include "EverydayTest.moc"
