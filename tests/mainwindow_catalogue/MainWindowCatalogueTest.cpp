// SPDX-License-Identifier: GPL-3.0-or-later
// The project list, the details below it and the member page, driven on the real main window.
#include "directory/ndk_u.h"
#include "lists/ProjectRows.h"
#include "main/PageLoesch.h"
#include "main/PageMitglied.h"
#include "main/PageOwner.h"
#include "main/ProjectRules.h"
#include "scan/FileScanThread.h"
#include "tests/mainwindow_catalogue/CatalogueFixture.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Collects the display text of every row in row order, so a list's visible contents can be
// compared with one QCOMPARE; an empty list gives an empty result.
QStringList Texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Reads only the first-column text of the top-level items; children are left out, so nesting is
// checked separately through Children.
QStringList TopNodes(const QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

// The node check comes first in the loop condition, so a null node yields an empty list instead of
// a crash; this lets callers pass the result of Node without testing it.
QStringList Children(const QTreeWidgetItem* node)
{
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

// Walks every item of the tree, nested ones included, and matches the full name kept in column 0
// under Qt::UserRole rather than the shown text. It returns the first match in iteration order,
// which matters when one container appears at two places, and nullptr when nothing matches.
QTreeWidgetItem* Node(QTreeWidget* tree, const QString& fullName)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == fullName)
            return *it;
    }
    return nullptr;
}

// Clicks at the centre of the row's visual rectangle in viewport coordinates, because an item view
// takes its mouse events on the viewport, not on the list widget itself. The row must exist; the
// modifiers let callers build shift or control selections.
void ClickRow(QListWidget* list, int row, Qt::MouseButton button = Qt::LeftButton,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseClick(list->viewport(), button, modifiers, list->visualItemRect(list->item(row)).center());
}

// QTest's double-click on a widget is the second press alone; a mouse gives a click before it.
void DoubleClick(QWidget* viewport, const QPoint& pos)
{
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pos);
}

// The group's members as the network holds them.
QStringList NetworkMembers(TNDK& ndk, const QString& group)
{
    // Asks the directory itself, not the window, so a test can prove a change really reached the
    // network. Each entry name is turned into the dotted form that the member list shows.
    TNDSList members;
    ndk.ListGroupMembers(group, members);
    QStringList names;
    for (const TNDSItem& m : members)
        names << TNDK::FullNameToDN(m.Object.EntryName);
    // Sorting without regard to case makes the result independent of the order the network
    // returns; the expected lists in the tests are written in that order (schueler2 before
    // Schueler3).
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Triggers a menu entry and returns the object name of the modal window it opened (closed again
// at once), or an empty text when it opened none.
QString ModalOpenedBy(QAction* entry)
{
    // The timer is queued before the entry is triggered. If the handler opens a modal window with
    // its own event loop, that loop runs the timer, which reads the window's object name and
    // closes it so the handler can return.
    QString opened;
    bool looked = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->objectName();
            modal->close();
        }
        looked = true;
    });
    entry->trigger();
    // When no modal window opened, the queued timer runs here instead, and the active modal widget
    // is null, so opened stays empty.
    QCoreApplication::processEvents();
    // The look happens inside the window's own event loop, or here when no window opened.
    while (!looked)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return opened;
}

// Full names built once from backslash paths; they are compared with the window's current group
// and owner and passed to NetworkMembers as the group to list.
const QString kChor = FullName(QStringLiteral("Projekte\\Chor"));
const QString kLehrer1 = FullName(QStringLiteral("Lehrer\\lehrer1"));

} // namespace

// Each private slot is one test and each slot ending in _data feeds rows to the test of the same
// name. Every test builds its own TWindowFixture for a given user and most of them check at the
// end, through MessageRecorder, that no message box appeared.
class TestMainWindowCatalogue : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the logged-in user as a dotted full name and the project names that user
    // should see, in the order the list must show them.
    void visibility_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("listed");
        // Sorted without regard to case, so "kunst" falls between "Chor" and "Ohne".
        const QStringList all = {QStringLiteral("Chor"), QStringLiteral("kunst"), QStringLiteral("Ohne"),
            QStringLiteral("Theater")};
        QTest::newRow("owner of two") << QStringLiteral("lehrer1.Lehrer.SCHULE")
                                      << QStringList({QStringLiteral("Chor"), QStringLiteral("kunst")});
        // Ohne's folder belongs to lehrer2, but only the group's Owner attribute counts.
        QTest::newRow("owner of one") << QStringLiteral("lehrer2.Lehrer.SCHULE")
                                      << QStringList({QStringLiteral("Theater")});
        // Three rows expect the whole catalogue: the ADMIN user, a user in the DIENSTE container
        // and a user whose name holds "admin" in small letters; a pupil sees nothing.
        QTest::newRow("ADMIN") << QStringLiteral("ADMIN.DIENSTE.SCHULE") << all;
        QTest::newRow("DIENSTE container") << QStringLiteral("hausmeister.DIENSTE.SCHULE") << all;
        QTest::newRow("admin in small letters") << QStringLiteral("sysadmin.Lehrer.SCHULE") << all;
        QTest::newRow("pupil") << QStringLiteral("schueler1.5a.Schueler.SCHULE") << QStringList();
    }

    // The list shows what the user may see, sorted without regard to letter case, and ProjectList
    // holds the same projects at the same indexes.
    void visibility()
    {
        // The fixture builds the catalogue while the window is constructed, so everything is
        // checked without any further call.
        QFETCH(QString, user);
        QFETCH(QStringList, listed);
        MessageRecorder messages;
        TWindowFixture f(user);
        TFProjekt& w = *f.Window;
        // On failure the recorded message texts are printed joined by '|', which shows which box
        // appeared during start-up.
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        // ProjectCount and ProjectList must both match the expected number; in the empty case they
        // stay 0 although the list shows one placeholder row.
        QCOMPARE(w.ProjectCount, listed.size());
        QCOMPARE(w.ProjectList.Count(), listed.size());
        // With nothing visible the list holds the single placeholder "keine Projekte", nothing is
        // selected, both member buttons are disabled and the date label keeps its initial "X".
        if (listed.isEmpty()) {
            QCOMPARE(Texts(w.LBProjekte), QStringList({QStringLiteral("keine Projekte")}));
            QVERIFY(!w.SelectedProjectItem());
            QVERIFY(!w.tsProjMitglied->spAdd->isEnabled());
            QVERIFY(!w.tsProjMitglied->spRemove->isEnabled());
            QCOMPARE(w.laFileDate->text(), QStringLiteral("X"));
            return;
        }
        QCOMPARE(Texts(w.LBProjekte), listed);
        // Ties list row i to record i: same name, a group under Projekte, the row's Qt::UserRole
        // holding that group's full name and a folder of the same name on the project share. No
        // record is scanned yet because statistics are off in this fixture.
        for (int i = 0; i < listed.size(); ++i) {
            QCOMPARE(w.ProjectList.At(i)->Name, listed.at(i));
            QCOMPARE(w.ProjectList.At(i)->GroupFullName, FullName(QStringLiteral("Projekte\\") + listed.at(i)));
            QCOMPARE(w.LBProjekte->item(i)->data(Qt::UserRole).toString(), w.ProjectList.At(i)->GroupFullName);
            QCOMPARE(w.ProjectList.At(i)->FolderPath, QStringLiteral("\\\\SRV1\\DATA\\Projekte\\") + listed.at(i));
            QVERIFY(!w.ProjectList.At(i)->IsScanned());
        }
        // The first project is selected and shown at start.
        QCOMPARE(w.SelectedProjectItem(), w.LBProjekte->item(0));
        QCOMPARE(w.tsProjMitglied->laProjektName->text(), QStringLiteral("Projekt: ") + listed.first());
    }

    // Reads the records straight from ProjectList, so the owner and the creation date are checked
    // as the catalogue stores them, not as a label formats them.
    void catalogueRecords()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("ADMIN.DIENSTE.SCHULE"));
        const TProjectList& list = f.Window->ProjectList;
        // With an Owner attribute the short name from it is kept, here "lehrer1".
        QCOMPARE(list.Find(QStringLiteral("Chor"))->OwnerName, QStringLiteral("lehrer1"));
        QCOMPARE(DateToStr(list.Find(QStringLiteral("Chor"))->Created), QStringLiteral("01.09.2025"));
        // Without an Owner attribute the folder owner stands in, as the file server names it.
        QCOMPARE(list.Find(QStringLiteral("Ohne"))->OwnerName, FullName(QStringLiteral("Lehrer\\lehrer2")));
        // 29.02.2024 is a leap day, a date that exists only in leap years, so the date must be
        // read as a real calendar date.
        QCOMPARE(DateToStr(list.Find(QStringLiteral("Ohne"))->Created), QStringLiteral("29.02.2024"));
    }

    // The numbers are grouped by threes with a dot, as in German: 1234 becomes "1.234". 999 stays
    // ungrouped while 1000 already gets a separator.
    void progressText_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("small") << 1 << 4 << QStringLiteral("Projekt 1 von 4");
        QTest::newRow("thousands") << 1234 << 5000 << QStringLiteral("Projekt 1.234 von 5.000");
        QTest::newRow("at the separator") << 999 << 1000 << QStringLiteral("Projekt 999 von 1.000");
        QTest::newRow("millions") << 1000000 << 1000000 << QStringLiteral("Projekt 1.000.000 von 1.000.000");
    }

    void progressText()
    {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(QString, text);
        // CatalogueProgressText is a plain function, so it is tested without a window.
        QCOMPARE(CatalogueProgressText(current, total), text);
    }

    // The status bar says how far the catalogue is while events are processed; meanwhile nothing
    // of the window can act on the half-built catalogue. Afterwards all is as before.
    void catalogueBuildShowsProgress()
    {
        // The fixture has built the catalogue once already; this test builds it again and watches
        // the second build.
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("ADMIN.DIENSTE.SCHULE"));
        TFProjekt& w = *f.Window;
        QSignalSpy shown(w.statusBar(), &QStatusBar::messageChanged);
        QString duringMessage;
        // The start values are the opposite of what is expected, so if the lambda never ran the
        // checks below fail instead of passing by chance.
        bool duringControls = true;
        bool duringMenu = true;
        int entriesDuring = -1;
        // A zero timer fires only when events are processed. It therefore runs inside
        // BuildCatalogue only if the build processes events while it works, and it then sees the
        // half-built state.
        QTimer::singleShot(0, &w, [&] {
            duringMessage = w.statusBar()->currentMessage();
            duringControls = w.centralWidget()->isEnabled();
            duringMenu = w.menuBar()->isEnabled();
            // Four rows are already present when the first progress message is up, so the rows
            // exist before the records behind them are complete.
            entriesDuring = w.LBProjekte->count();
        });

        w.BuildCatalogue();

        QCOMPARE(duringMessage, QStringLiteral("Projekt 1 von 4"));
        QVERIFY(!duringControls);
        QVERIFY(!duringMenu);
        QCOMPARE(entriesDuring, 4);
        QVERIFY(!shown.isEmpty());
        // The spy proves that "Projekt 1 von 4" was the first message the status bar emitted, not
        // only one seen by the timer.
        QCOMPARE(shown.first().first().toString(), QStringLiteral("Projekt 1 von 4"));
        // After the build the message is cleared and the window is enabled again.
        QCOMPARE(w.statusBar()->currentMessage(), QString());
        QVERIFY(w.centralWidget()->isEnabled());
        QVERIFY(w.menuBar()->isEnabled());
        // Still four records after a second build, so rebuilding replaces the records instead of
        // appending to those of the first build.
        QCOMPARE(w.ProjectList.Count(), 4);
        QCOMPARE(messages.texts(), QStringList());
    }

    void scanResultsAsWithoutTheCatalogue_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("statistics on at start") << true;
        QTest::newRow("statistics switched on later") << false;
    }

    // The statistics of the catalogue's scan, which reuses what the catalogue looked up, are what
    // a scan finds that looks everything up itself; on a tree with sub-folders and a missing folder.
    void scanResultsAsWithoutTheCatalogue()
    {
        QFETCH(bool, atStart);
        MessageRecorder messages;
        // QByteArray::replace needs an exact match; if CatalogueSchool's text were spelled
        // differently nothing would change and the counts below would fail.
        QByteArray network = CatalogueSchool();
        // Inserts a group "Halb" without a matching folder entry, which is what FolderMissing is
        // checked against below.
        network.replace(R"({"name": "Ohne", "class": "Group"},)",
                        R"({"name": "Halb", "class": "Group"}, {"name": "Ohne", "class": "Group"},)");
        // Gives Theater three sub-folders, two of them nested, holding three files in all, and
        // gives kunst a space limit of 4096 KB.
        network.replace(R"({"path": "Projekte/kunst", )",
                        R"({"path": "Projekte/Theater/Kulissen", "files": {"plan.txt": "Akt 1", "liste.txt": "Holz"}},
        {"path": "Projekte/Theater/Kulissen/alt", "files": {"1999.txt": "alt"}},
        {"path": "Projekte/Theater/Kostüme"},
        {"path": "Projekte/kunst", "spaceLimit": 4096, )");
        // The arguments are the user, the member containers, the altered network and whether
        // statistics are on at start.
        TWindowFixture f(QStringLiteral("ADMIN.DIENSTE.SCHULE"), {QStringLiteral("Schueler.SCHULE")}, network, atStart);
        TFProjekt& w = *f.Window;
        // When statistics are off at start, triggering the menu entry switches them on and starts
        // the catalogue's scan.
        if (!atStart)
            w.meProjektInfo->trigger();
        // QTRY_VERIFY keeps processing events until the flag is set or its default timeout runs
        // out.
        QTRY_VERIFY(Settings().ScanFinished);
        const QList<TProjectPtr> catalogued = w.ProjectList.Snapshot();
        // Five records: the four of the school plus "Halb".
        QCOMPARE(catalogued.size(), 5);
        QList<TProjectPtr> fresh;
        // The copies carry only name, group and folder path, so the second scan has nothing from
        // the first one and must look up owner, limit and files itself.
        for (const TProjectPtr& p : catalogued) {
            auto copy = std::make_shared<TProject>();
            copy->Name = p->Name;
            copy->GroupFullName = p->GroupFullName;
            copy->FolderPath = p->FolderPath;
            fresh << copy;
        }
        // The thread uses the window's directory connection; its project list must be set before
        // start().
        TFileScanThread scan(*w.NDK);
        scan.projects = fresh;
        scan.start();
        QTRY_VERIFY_WITH_TIMEOUT(scan.isFinished(), 60000);

        for (int i = 0; i < catalogued.size(); ++i) {
            const TProject& a = *catalogued.at(i);
            const TProject& b = *fresh.at(i);
            // The project name is printed on failure, so a record the scan skipped is named.
            QVERIFY2(a.IsScanned() && b.IsScanned(), qPrintable(a.Name));
            QCOMPARE(a.FolderCount, b.FolderCount);
            QCOMPARE(a.FileCount, b.FileCount);
            QCOMPARE(a.TotalSize, b.TotalSize);
            QCOMPARE(a.LastChange, b.LastChange);
            // SpaceLimitKB is an atomic written by the scan thread, hence load().
            QCOMPARE(a.SpaceLimitKB.load(), b.SpaceLimitKB.load());
        }
        const TProjectPtr theater = w.ProjectList.Find(QStringLiteral("Theater"));
        // Three folders and three files: the values match what the replacements above added to
        // Theater.
        QCOMPARE(theater->FolderCount, 3);
        QCOMPARE(theater->FileCount, 3);
        QCOMPARE(w.ProjectList.Find(QStringLiteral("kunst"))->SpaceLimitKB.load(), 4096);
        // 2048 KB is Chor's limit in the base data; the details label shows it as "2 MB".
        QCOMPARE(w.ProjectList.Find(QStringLiteral("Chor"))->SpaceLimitKB.load(), 2048);
        // The missing folder is flagged instead of being scanned.
        QVERIFY(w.ProjectList.Find(QStringLiteral("Halb"))->FolderMissing);
        QCOMPARE(messages.texts(), QStringList());
    }

    void details()
    {
        MessageRecorder messages;
        // lehrer1 sees Chor and kunst; Chor sorts first, so its details are the ones shown at
        // start.
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TProjMitgliedPage& page = *w.tsProjMitglied;
        QCOMPARE(w.laFileDate->text(), QStringLiteral("angelegt am 01.09.2025"));
        QCOMPARE(w.LaOwner->text(), QStringLiteral("Projekteigentümer lehrer1"));
        QCOMPARE(w.laSpace->text(), QStringLiteral("Platzbeschränkung: 2 MB"));
        QCOMPARE(w.CurrentGroup, kChor);
        // The owner is compared without regard to case, since directory names ignore it.
        QCOMPARE(w.CurrentOwner.compare(kLehrer1, Qt::CaseInsensitive), 0);
        QCOMPARE(Texts(page.LBMember),
            QStringList({QStringLiteral("lehrer1.Lehrer.SCHULE"), QStringLiteral("schueler1.5a.Schueler.SCHULE")}));
        // The list shows dotted names while MemberEntries keeps the full directory name of each
        // member at the same index.
        QCOMPARE(page.MemberEntries().value(1).Object.EntryName, FullName(QStringLiteral("Schueler\\5a\\schueler1")));

        QSignalSpy deletePage(&w, &TFProjekt::DeletePageProjectShown);
        QSignalSpy changePage(&w, &TFProjekt::ChangePageProjectShown);
        // A single click on row 1 selects kunst, loads its details and emits each page signal
        // exactly once.
        ClickRow(w.LBProjekte, 1);
        QCOMPARE(w.SelectedIndex, 1);
        QCOMPARE(w.laFileDate->text(), QStringLiteral("angelegt am 20.11.2025"));
        // kunst has no space limit, so the space label is emptied rather than left at Chor's
        // value.
        QCOMPARE(w.laSpace->text(), QString());
        QCOMPARE(page.laProjektName->text(), QStringLiteral("Projekt: kunst"));
        QCOMPARE(Texts(page.LBMember), QStringList({QStringLiteral("lehrer1.Lehrer.SCHULE")}));
        QCOMPARE(deletePage.size(), 1);
        QCOMPARE(deletePage.first().first().toString(), QStringLiteral("kunst"));
        QCOMPARE(changePage.size(), 1);
        // The change-page signal carries the project name, 0 and the owner's short name, in that
        // order.
        QCOMPARE(changePage.first(), QVariantList({QStringLiteral("kunst"), 0, QStringLiteral("lehrer1")}));

        // A key release in the list shows the project the keys moved to.
        w.LBProjekte->setFocus();
        QTest::keyClick(w.LBProjekte, Qt::Key_Up);
        // The Up key moves from kunst to Chor and the key release reloads the details.
        QCOMPARE(w.SelectedIndex, 0);
        QCOMPARE(page.laProjektName->text(), QStringLiteral("Projekt: Chor"));

        // Below the last entry: the selection goes, the details stay.
        QTest::mouseClick(w.LBProjekte->viewport(), Qt::LeftButton, {},
            QPoint(20, w.LBProjekte->visualItemRect(w.LBProjekte->item(1)).bottom() + 30));
        // After the click below the last row nothing is selected, yet the labels still show Chor.
        QVERIFY(!w.SelectedProjectItem());
        QCOMPARE(page.laProjektName->text(), QStringLiteral("Projekt: Chor"));
        QCOMPARE(w.laFileDate->text(), QStringLiteral("angelegt am 01.09.2025"));
        QCOMPARE(messages.texts(), QStringList());
    }

    void placeholderSelectsNothing()
    {
        MessageRecorder messages;
        // A pupil sees no project, so the only row is the placeholder.
        TWindowFixture f(QStringLiteral("schueler1.5a.Schueler.SCHULE"));
        TFProjekt& w = *f.Window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Neither the left nor the right button may select the placeholder or load a project: the
        // page keeps its default label "Projektname" and CurrentGroup stays empty.
        ClickRow(w.LBProjekte, 0);
        ClickRow(w.LBProjekte, 0, Qt::RightButton);
        QVERIFY(w.LBProjekte->selectedItems().isEmpty());
        QCOMPARE(w.tsProjMitglied->laProjektName->text(), QStringLiteral("Projektname"));
        QVERIFY(w.CurrentGroup.isEmpty());
        QCOMPARE(messages.texts(), QStringList());
    }

    void rightClickInfo_data()
    {
        // showInfo switches the statistics on; scanned marks kunst as scanned with fixed figures;
        // message is the information text expected, empty when no box may appear.
        QTest::addColumn<bool>("showInfo");
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<QString>("message");
        QTest::newRow("statistics off") << false << true << QString();
        QTest::newRow("not yet scanned") << true << false
                                         << QStringLiteral("Berechnungen für dieses Projekt\rsind noch nicht "
                                                           "abgeschlossen\r\rwarten Sie das Ende der Berechnungen\rab "
                                                           "und rufen Sie die Info später ab.");
        // The lines are joined with '\r'. 1500000 bytes divided by 1048576 gives 1.4305, shown
        // with a German comma as "1,43 MByte"; kunst has one member and no limit.
        QTest::newRow("scanned") << true << true
                                 << QStringLiteral("Projekt kunst\r\rangelegt am 20.11.2025\rProjekteigentümer "
                                                   "lehrer1\r1 Mitglieder\r\r1,43 MByte\rin 2 Unterverzeichnissen\rmit "
                                                   "3 Dateien\r\rletzte Änderung am 24.12.2025\rkeine "
                                                   "Platzbeschränkung");
    }

    void rightClickInfo()
    {
        QFETCH(bool, showInfo);
        QFETCH(bool, scanned);
        QFETCH(QString, message);
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // ShowInfo is set after the fixture has been built, so no scan is running and the figures
        // below are the only ones kunst has.
        Settings().ShowInfo = showInfo;
        if (scanned) {
            const TProjectPtr p = w.ProjectList.Find(QStringLiteral("kunst"));
            p->TotalSize = 1500000;
            p->FolderCount = 2;
            p->FileCount = 3;
            p->LastChange = ToTDateTime(QDateTime(QDate(2025, 12, 24), QTime(18, 0)));
            // SetScanned marks the record complete, so the info box reports the figures set just
            // above.
            p->SetScanned();
        }
        // A right click on row 1 both selects kunst and asks for its information.
        ClickRow(w.LBProjekte, 1, Qt::RightButton);
        // Selected and shown also with the right button.
        QCOMPARE(w.SelectedProjectItem(), w.LBProjekte->item(1));
        QCOMPARE(w.tsProjMitglied->laProjektName->text(), QStringLiteral("Projekt: kunst"));
        // With statistics off the right click only selects; no box may appear.
        if (message.isEmpty()) {
            QCOMPARE(messages.texts(), QStringList());
            return;
        }
        QCOMPARE(messages.texts(), QStringList({message}));
        // The box is an information box with only an OK button.
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Information);
        QCOMPARE(messages.shown().first().buttons, TMsgDlgButtons::OK);
    }

    void statisticsSwitch()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        // Statistics start switched off in this fixture.
        QVERIFY(!w.meProjektInfo->isChecked());
        // A whole-catalogue scan has finished already: switching on starts nothing.
        Settings().ScanFinished = true;
        w.meProjektInfo->trigger();
        QVERIFY(w.meProjektInfo->isChecked());
        QVERIFY(Settings().ShowInfo);
        QVERIFY(!w.ScanThread);
        // Triggering again unchecks the entry and clears ShowInfo in the settings.
        w.meProjektInfo->trigger();
        QVERIFY(!w.meProjektInfo->isChecked());
        QVERIFY(!Settings().ShowInfo);
    }

    void addedProjectKeepsIndexesAligned()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        // The entry is inserted at its sorted place: "band" sorts before "Chor", so it lands at
        // row 0, and the row is returned.
        const int row = w.AddProjectEntry(QStringLiteral("band"), FullName(QStringLiteral("Projekte\\band")));
        QCOMPARE(row, 0);
        // The caller raises ProjectCount itself between adding the row and adding the record, and
        // this test keeps that order.
        w.ProjectCount += 1;
        // The one-second margin lets the check pass if Created is rounded down within the second.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        w.AddProjectToCatalogue(row, QStringLiteral("lehrer1"));
        QCOMPARE(Texts(w.LBProjekte),
            QStringList({QStringLiteral("band"), QStringLiteral("Chor"), QStringLiteral("kunst")}));
        // After the insertion every row still names the record at the same index.
        for (int i = 0; i < w.LBProjekte->count(); ++i)
            QCOMPARE(w.ProjectList.At(i)->Name, w.LBProjekte->item(i)->text());
        const TProjectPtr p = w.ProjectList.At(0);
        QCOMPARE(p->OwnerName, QStringLiteral("lehrer1"));
        QCOMPARE(p->FolderPath, QStringLiteral("\\\\SRV1\\DATA\\Projekte\\band"));
        QVERIFY(FromTDateTime(p->Created) >= before);
        QVERIFY(!p->IsScanned());
        // With three rows, row 7 is out of range, and adding a record there throws ERangeError
        // instead of adding one.
        QVERIFY_THROWS_EXCEPTION(ERangeError, w.AddProjectToCatalogue(7, QStringLiteral("x")));
    }

    void projectListOpensOnlyWhenAllScanned_data()
    {
        QTest::addColumn<bool>("allScanned");
        // opened is the object name of the modal window expected, empty when none may open.
        QTest::addColumn<QString>("opened");
        QTest::newRow("a record without statistics") << false << QString();
        QTest::newRow("every record scanned") << true << QStringLiteral("PrListe");
    }

    // The entry can be enabled for a moment while a record still lacks statistics (the timer has
    // not run since it was added): the handler itself refuses then.
    void projectListOpensOnlyWhenAllScanned()
    {
        QFETCH(bool, allScanned);
        QFETCH(QString, opened);
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        // In the first row every record but the last is marked scanned, so exactly one record
        // lacks statistics.
        const QList<TProjectPtr> records = w.ProjectList.Snapshot();
        for (const TProjectPtr& p : records) {
            if (allScanned || p != records.last())
                p->SetScanned();
        }
        // Enabling the entry by hand is what lets the trigger reach the handler while a record is
        // still unscanned.
        w.meProjektliste->setEnabled(true);
        QCOMPARE(ModalOpenedBy(w.meProjektliste), opened);
        // When the handler refuses, it also disables the entry again.
        QCOMPARE(w.meProjektliste->isEnabled(), allScanned);
        QCOMPARE(messages.texts(), QStringList());
    }

    // A project added with statistics on disables the entry at once, before its scan has run.
    void addedProjectDisablesTheProjectList()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        for (const TProjectPtr& p : w.ProjectList.Snapshot())
            p->SetScanned();
        // Timer1Timer is called directly instead of waiting for the timer; with every record
        // scanned it enables the entry.
        w.Timer1Timer();
        QVERIFY(w.meProjektliste->isEnabled());
        // ShowInfo is set directly in the settings, so adding a project is what must start the
        // scan.
        Settings().ShowInfo = true;
        const int row = w.AddProjectEntry(QStringLiteral("band"), FullName(QStringLiteral("Projekte\\band")));
        w.ProjectCount += 1;
        w.AddProjectToCatalogue(row, QStringLiteral("lehrer1"));
        // The new record starts a scan thread and the entry is disabled at once, without waiting
        // for the timer.
        QVERIFY(w.ScanThread);
        QVERIFY(!w.meProjektliste->isEnabled());
        // Once the new record is scanned, the next timer run enables the entry again.
        QTRY_VERIFY(w.ProjectList.AllScanned());
        w.Timer1Timer();
        QVERIFY(w.meProjektliste->isEnabled());
    }

    void germanWhateverTheSystemLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << QStringLiteral("C");
        QTest::newRow("English (USA)") << QStringLiteral("en_US");
        QTest::newRow("English (UK)") << QStringLiteral("en_GB");
    }

    // Dates shown in the window, in the information message and written into a new group's
    // "Description" are German whatever the system's language.
    void germanWhateverTheSystemLocale()
    {
        QFETCH(QString, locale);
        // The locale object lives for the whole test body, so every step below runs under it.
        const TForeignLocale foreign(locale);
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.laFileDate->text(), QStringLiteral("angelegt am 01.09.2025"));
        QCOMPARE(DateToStr(w.ProjectList.Find(QStringLiteral("kunst"))->Created), QStringLiteral("20.11.2025"));

        Settings().ShowInfo = true;
        const TProjectPtr p = w.ProjectList.Find(QStringLiteral("kunst"));
        p->TotalSize = 1500000;
        p->FileCount = 3;
        p->LastChange = ToTDateTime(QDateTime(QDate(2025, 12, 24), QTime(18, 0)));
        p->SetScanned();
        ClickRow(w.LBProjekte, 1, Qt::RightButton);
        // Splitting on '\r' gives fixed positions: 2 is the creation date, 6 the size and 10 the
        // last change, with the empty separator lines counted.
        const QStringList info = messages.lastText().split(QLatin1Char('\r'));
        QCOMPARE(info.value(2), QStringLiteral("angelegt am 20.11.2025"));
        QCOMPARE(info.value(6), QStringLiteral("1,43 MByte"));
        QCOMPARE(info.value(10), QStringLiteral("letzte Änderung am 24.12.2025"));

        // The project list's cells, and reading them back for sorting.
        const TGridRow row = ProjectRowTexts(*p, 1);
        QCOMPARE(row.value(2), QStringLiteral("  20.11.2025"));
        QCOMPARE(row.value(6), QStringLiteral("      1,43"));
        QCOMPARE(row.value(8), QStringLiteral("   24.12.2025"));
        // Reading the cells back must undo the German format: "1,43" becomes 1.43 and the date
        // becomes midnight of 20.11.2025 as a TDateTime.
        QCOMPARE(ReadSortKey(TSortKind::Decimal, row.value(6)).Number, 1.43);
        QCOMPARE(ReadSortKey(TSortKind::Date, row.value(2)).Number,
                 ToTDateTime(QDateTime(QDate(2025, 11, 20), QTime(0, 0))));

        // Day and month keep their leading zeros in the description; on failure the whole text is
        // printed.
        QVERIFY2(ProjectDescription(QDate(2025, 9, 8), QStringLiteral("bauer"))
                     .startsWith(QStringLiteral("angelegt am 08.09.2025 ")),
                 qPrintable(ProjectDescription(QDate(2025, 9, 8), QStringLiteral("bauer"))));
    }

    void groupWithoutFolderIsListedMarked_data()
    {
        // group is a group entry inserted before Ohne, broken the name of that group, and listed
        // the expected list.
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QStringList>("listed");
        // First in the list: its details are the first shown at start.
        QTest::newRow("first, with owner")
            << QByteArray(R"({"name": "Aula", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"}},)")
            << QStringLiteral("Aula")
            << QStringList({QStringLiteral("Aula"), QStringLiteral("Chor"), QStringLiteral("kunst"),
                            QStringLiteral("Ohne"), QStringLiteral("Theater")});
        // Without an Owner attribute the folder's owner would be read.
        QTest::newRow("between others, without owner")
            << QByteArray(R"({"name": "Halb", "class": "Group"},)") << QStringLiteral("Halb")
            << QStringList({QStringLiteral("Chor"), QStringLiteral("Halb"), QStringLiteral("kunst"),
                            QStringLiteral("Ohne"), QStringLiteral("Theater")});
    }

    // A group left without its folder (a create cut short) does not hide the projects after it:
    // it is listed marked, the statistics pass over it, and it can be deleted from the window.
    void groupWithoutFolderIsListedMarked()
    {
        QFETCH(QByteArray, group);
        QFETCH(QString, broken);
        QFETCH(QStringList, listed);
        MessageRecorder messages;
        QByteArray network = CatalogueSchool();
        // The group is inserted in front of Ohne, so the groups after it in the data still have to
        // be read.
        network.replace(R"({"name": "Ohne", "class": "Group"},)", group + R"({"name": "Ohne", "class": "Group"},)");
        // Statistics are on at start, so the scan runs while the broken group is in the catalogue.
        TWindowFixture f(QStringLiteral("ADMIN.DIENSTE.SCHULE"), {QStringLiteral("Schueler.SCHULE")}, network, true);
        TFProjekt& w = *f.Window;

        QCOMPARE(Texts(w.LBProjekte), listed);
        QCOMPARE(w.ProjectCount, listed.size());
        QCOMPARE(w.ProjectList.Count(), listed.size());
        // Only the broken group is flagged: in its record, in the row's FolderMissingRole, in a
        // tooltip, and with Created left at 0 because no folder gives it a date.
        for (int i = 0; i < listed.size(); ++i) {
            const TProjectPtr p = w.ProjectList.At(i);
            const bool missing = p->Name == broken;
            QCOMPARE(p->Name, listed.at(i));
            QCOMPARE(p->FolderMissing, missing);
            QCOMPARE(w.LBProjekte->item(i)->data(TFProjekt::FolderMissingRole).toBool(), missing);
            QCOMPARE(w.LBProjekte->item(i)->toolTip(), missing ? QStringLiteral("Projektordner fehlt") : QString());
            QCOMPARE(p->Created == 0, missing);
        }
        // Theater comes after the broken group and still has its date.
        QCOMPARE(DateToStr(w.ProjectList.Find(QStringLiteral("Theater"))->Created), QStringLiteral("05.10.2025"));

        // The start-up went on to the statistics, which pass over the missing folder.
        QVERIFY(w.meProjektInfo->isChecked());
        QVERIFY(w.ScanThread);
        QTRY_VERIFY(Settings().ScanFinished);
        QVERIFY(w.ProjectList.AllScanned());
        // The broken group is marked scanned with no files, while Chor has its one file.
        QCOMPARE(w.ProjectList.Find(broken)->FileCount, 0);
        QCOMPARE(w.ProjectList.Find(QStringLiteral("Chor"))->FileCount, 1);

        // The administrator deletes it from the window.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Recorded messages are cleared so the checks below see only what selecting the broken
        // group shows.
        messages.clear();
        ClickRow(w.LBProjekte, static_cast<int>(listed.indexOf(broken)));
        QCOMPARE(w.tsProjLoesch->EdLoesch->text(), broken);
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        // Instead of a date the label tells that the folder is missing, and the owner page shows
        // no project.
        QCOMPARE(w.laFileDate->text(), QStringLiteral("Projektordner fehlt"));
        QCOMPARE(w.tsOwner->laChangeProject->text(), QString());
        w.PageControl1->setCurrentWidget(w.tsProjLoesch);
        messages.clear();
        // The prepared answer Yes confirms the deletion; exactly one box, that confirmation, may
        // appear.
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(w.tsProjLoesch->BuLoesch, Qt::LeftButton);
        QVERIFY2(messages.shown().size() == 1, qPrintable(messages.texts().join(QLatin1Char('|'))));
        QStringList rest = listed;
        rest.removeOne(broken);
        QCOMPARE(Texts(w.LBProjekte), rest);
        QCOMPARE(w.ProjectList.Count(), rest.size());
        TNDSList groups;
        // The filter limits the listing to groups, so the names left under Projekte can be
        // compared with the remaining rows.
        w.NDK->SetFilter(QStringLiteral("Group"));
        w.NDK->ListEntries(FullName(QStringLiteral("Projekte")), groups);
        QStringList left;
        for (const TNDSItem& g : std::as_const(groups))
            left << g.Text;
        left.sort(Qt::CaseInsensitive);
        QCOMPARE(left, rest);
    }

    void selectionTree_data()
    {
        // The three slots name the containers whose users can be chosen; an empty slot adds no
        // node.
        QTest::addColumn<QStringList>("memberOUs");
        QTest::addColumn<QStringList>("top");
        QTest::addColumn<int>("nodes");
        // Three top nodes plus Schueler's two classes 5a and 6b make five nodes; the top nodes
        // come out sorted although the slots are not.
        QTest::newRow("three") << QStringList({QStringLiteral("Schueler.SCHULE"), QStringLiteral("Lehrer.SCHULE"),
                                      QStringLiteral("5a.Schueler.SCHULE")})
                               << QStringList({QStringLiteral("5a"), QStringLiteral("Lehrer"),
                                      QStringLiteral("Schueler")})
                               << 5; // 5a shows twice: on its own and below Schueler
        QTest::newRow("one") << QStringList({QString(), QStringLiteral("Schueler.SCHULE"), QString()})
                             << QStringList({QStringLiteral("Schueler")}) << 3;
        // With every slot empty the tree stays empty.
        QTest::newRow("none") << QStringList({QString(), QString(), QString()}) << QStringList() << 0;
    }

    void selectionTree()
    {
        QFETCH(QStringList, memberOUs);
        QFETCH(QStringList, top);
        QFETCH(int, nodes);
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"), memberOUs);
        QTreeWidget* tree = f.Window->tsProjMitglied->tvAuswahl;
        QCOMPARE(TopNodes(tree), top);
        int count = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            ++count;
        QCOMPARE(count, nodes);
        // Checked only when a Schueler node exists; Node returns the first match, here the
        // top-level node.
        if (QTreeWidgetItem* schueler = Node(tree, FullName(QStringLiteral("Schueler"))))
            QCOMPARE(Children(schueler), QStringList({QStringLiteral("5a"), QStringLiteral("6b")}));
        // A later selection leaves a built tree as it is.
        f.Window->ShowProjectDetails();
        int again = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            ++again;
        QCOMPARE(again, nodes);
        QCOMPARE(messages.texts(), QStringList());
    }

    // Candidates come from the chosen class; adding several adds them in list order, skips members
    // whatever the letter case of their name, and the list then shows dotted names.
    void addMembers()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TProjMitgliedPage& page = *w.tsProjMitglied;
        // The add button is disabled while no candidate is selected.
        QVERIFY(!page.spAdd->isEnabled());

        QTreeWidgetItem* klasse = Node(page.tvAuswahl, FullName(QStringLiteral("Schueler\\5a")));
        QVERIFY(klasse);
        page.tvAuswahl->scrollToItem(klasse);
        // Clicking the class node fills the container field with its dotted name and lists the
        // class's users as candidates, without selecting any.
        QTest::mouseClick(page.tvAuswahl->viewport(), Qt::LeftButton, {}, page.tvAuswahl->visualItemRect(klasse).center());
        QCOMPARE(page.EdFullName->text(), QStringLiteral("5a.Schueler.SCHULE"));
        QCOMPARE(Texts(page.lbAuswahl),
            QStringList({QStringLiteral("schueler1"), QStringLiteral("schueler2"), QStringLiteral("Schueler3")}));
        QVERIFY(!page.spAdd->isEnabled());

        // The directory may spell a member's name differently: still a member.
        page.lbAuswahl->item(0)->setData(Qt::UserRole, FullName(QStringLiteral("SCHUELER\\5A\\SCHUELER1")));
        // A click on row 0 and a shift-click on row 2 select all three candidates.
        ClickRow(page.lbAuswahl, 0);
        ClickRow(page.lbAuswahl, 2, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(page.lbAuswahl->selectedItems().size(), 3);
        QVERIFY(page.spAdd->isEnabled());
        QTest::mouseClick(page.spAdd, Qt::LeftButton);

        // The member stored under another spelling is skipped without a message, and the other two
        // are added after it.
        QCOMPARE(messages.texts(), QStringList());
        const QStringList expected = {QStringLiteral("lehrer1.Lehrer.SCHULE"), QStringLiteral("schueler1.5a.Schueler.SCHULE"),
            QStringLiteral("schueler2.5a.Schueler.SCHULE"), QStringLiteral("Schueler3.5a.Schueler.SCHULE")};
        QCOMPARE(Texts(page.LBMember), expected);
        // The directory holds the same members, so the additions reached the network.
        QCOMPARE(NetworkMembers(*w.NDK, kChor), expected);

        // Deselecting the focused entry disables the button again.
        ClickRow(page.lbAuswahl, 2, Qt::LeftButton, Qt::ControlModifier);
        // With the focused entry deselected, the add button is disabled even though two candidates
        // remain selected.
        QVERIFY(!page.spAdd->isEnabled());
    }

    void addStopsAtFailureAndReloads()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        TProjMitgliedPage& page = *w.tsProjMitglied;
        // Setting the current node loads the candidates without showing the window.
        page.tvAuswahl->setCurrentItem(Node(page.tvAuswahl, FullName(QStringLiteral("Schueler\\5a"))));
        QCOMPARE(page.lbAuswahl->count(), 3);
        // The second candidate vanished from the directory after it was listed.
        page.lbAuswahl->item(1)->setData(Qt::UserRole, FullName(QStringLiteral("Schueler\\5a\\weg")));
        // Selects all three and makes row 2 the current item while keeping it selected.
        page.lbAuswahl->selectAll();
        page.lbAuswahl->setCurrentRow(2, QItemSelectionModel::Select);
        Guarded([&] { page.spAddClick(); });
        // The failed addition gives exactly one message.
        QCOMPARE(messages.shown().size(), 1);
        // schueler1 was a member already; nothing after the failure was added; the list is reloaded.
        const QStringList expected = {QStringLiteral("lehrer1.Lehrer.SCHULE"), QStringLiteral("schueler1.5a.Schueler.SCHULE")};
        QCOMPARE(Texts(page.LBMember), expected);
        QCOMPARE(NetworkMembers(*w.NDK, kChor), expected);
    }

    void removeMembers_data()
    {
        QTest::addColumn<bool>("ownerInOtherCase");
        QTest::newRow("owner as the directory gives it") << false;
        // Directory names ignore letter case, so this is the owner too.
        QTest::newRow("owner in other letter case") << true;
    }

    void removeMembers()
    {
        // In one row the owner's name is compared in capitals, so refusal must not depend on
        // letter case.
        QFETCH(bool, ownerInOtherCase);
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TProjMitgliedPage& page = *w.tsProjMitglied;
        if (ownerInOtherCase)
            w.CurrentOwner = w.CurrentOwner.toUpper();
        QVERIFY(!page.spRemove->isEnabled());
        // Both members are selected: the owner in row 0 and schueler1 in row 1.
        ClickRow(page.LBMember, 0);
        ClickRow(page.LBMember, 1, Qt::LeftButton, Qt::ShiftModifier);
        QVERIFY(page.spRemove->isEnabled());
        QTest::mouseClick(page.spRemove, Qt::LeftButton);
        // The owner is refused with one message, while schueler1 is still removed, in the list and
        // in the directory.
        QCOMPARE(messages.texts(), QStringList({QStringLiteral("Der Projekteigentümer kann nicht gelöscht werden !")}));
        QCOMPARE(Texts(page.LBMember), QStringList({QStringLiteral("lehrer1.Lehrer.SCHULE")}));
        QCOMPARE(NetworkMembers(*w.NDK, kChor), QStringList({QStringLiteral("lehrer1.Lehrer.SCHULE")}));
    }

    // A double-click on a candidate and the Delete key on the members act as the add and remove
    // buttons, under the same rules; a double-click on a container node adds nobody.
    void doubleClickAndDeleteKey_data()
    {
        // action picks the gesture; withProject clears CurrentGroup when false; members and
        // messages are the outcome expected.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("withProject");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QStringList>("messages");
        const QString owner = QStringLiteral("lehrer1.Lehrer.SCHULE");
        const QStringList before = {owner, QStringLiteral("schueler1.5a.Schueler.SCHULE")};
        QTest::newRow("double-click user adds it")
            << QStringLiteral("dblclick user") << true
            << QStringList({owner, QStringLiteral("schueler1.5a.Schueler.SCHULE"),
                            QStringLiteral("schueler2.5a.Schueler.SCHULE")})
            << QStringList();
        // Without a current project the double-click adds nobody and shows no message.
        QTest::newRow("double-click user without project adds nothing")
            << QStringLiteral("dblclick user") << false << before << QStringList();
        QTest::newRow("double-click container node adds nothing")
            << QStringLiteral("dblclick node") << true << before << QStringList();
        QTest::newRow("Delete removes selected, owner stays")
            << QStringLiteral("delete all") << true << QStringList({owner})
            << QStringList({QStringLiteral("Der Projekteigentümer kann nicht gelöscht werden !")});
        // With nothing selected the Delete key removes nobody.
        QTest::newRow("Delete without selection removes nothing")
            << QStringLiteral("delete none") << true << before << QStringList();
    }

    void doubleClickAndDeleteKey()
    {
        QFETCH(QString, action);
        QFETCH(bool, withProject);
        QFETCH(QStringList, members);
        QFETCH(QStringList, messages);
        MessageRecorder boxes;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TProjMitgliedPage& page = *w.tsProjMitglied;
        const QStringList before = Texts(page.LBMember);
        // At least the owner and one other member are needed for the removal rows.
        QVERIFY(before.size() >= 2);
        if (!withProject)
            w.CurrentGroup.clear();

        QTreeWidgetItem* klasse = Node(page.tvAuswahl, FullName(QStringLiteral("Schueler\\5a")));
        QVERIFY(klasse);
        page.tvAuswahl->scrollToItem(klasse);
        const QPoint nodeAt = page.tvAuswahl->visualItemRect(klasse).center();
        // The single click loads the class's three users as candidates before any double-click.
        QTest::mouseClick(page.tvAuswahl->viewport(), Qt::LeftButton, {}, nodeAt);
        QCOMPARE(page.lbAuswahl->count(), 3);
        if (action == QLatin1String("dblclick user")) {
            // Row 1 is schueler2, the one candidate not yet a member.
            DoubleClick(page.lbAuswahl->viewport(), page.lbAuswahl->visualItemRect(page.lbAuswahl->item(1)).center());
        } else if (action == QLatin1String("dblclick node")) {
            DoubleClick(page.tvAuswahl->viewport(), nodeAt);
        } else {
            if (action == QLatin1String("delete all")) {
                // Selects from the first to the last member, the owner included.
                ClickRow(page.LBMember, 0);
                ClickRow(page.LBMember, page.LBMember->count() - 1, Qt::LeftButton, Qt::ShiftModifier);
            }
            page.LBMember->setFocus();
            QTest::keyClick(page.LBMember, Qt::Key_Delete);
        }
        // The page's message boxes, the shown list and the directory must all agree with the row.
        QCOMPARE(boxes.texts(), messages);
        QCOMPARE(Texts(page.LBMember), members);
        QCOMPARE(NetworkMembers(*w.NDK, kChor), members);
    }

    void hints()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = *f.Window;
        TProjMitgliedPage& page = *w.tsProjMitglied;
        // Setting the current class loads the candidates before the window is shown.
        page.tvAuswahl->setCurrentItem(Node(page.tvAuswahl, FullName(QStringLiteral("Schueler\\5a"))));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The mouse-move handlers are called directly with viewport positions; over a row the
        // viewport's tooltip becomes that user's dotted full name.
        page.lbAuswahlMouseMove(page.lbAuswahl->visualItemRect(page.lbAuswahl->item(1)).center());
        QCOMPARE(page.lbAuswahl->viewport()->toolTip(), QStringLiteral("schueler2.5a.Schueler.SCHULE"));
        // A point near the bottom of the viewport lies below the three rows, so the tooltip is
        // cleared.
        page.lbAuswahlMouseMove(QPoint(5, page.lbAuswahl->viewport()->height() - 2));
        QCOMPARE(page.lbAuswahl->viewport()->toolTip(), QString());
        // The member list shows the member's dotted name the same way.
        page.LBMemberMouseMove(page.LBMember->visualItemRect(page.LBMember->item(0)).center());
        QCOMPARE(page.LBMember->viewport()->toolTip(), QStringLiteral("lehrer1.Lehrer.SCHULE"));
    }
};

VELMORA_GUITEST_MAIN(TestMainWindowCatalogue)
#include "MainWindowCatalogueTest.moc"
