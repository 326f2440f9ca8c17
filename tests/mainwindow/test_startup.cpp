// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up of the main window: INI file, caption, rights, pages, status bar, timer.
#include "main/FProjekt.h"
#include "main/Help.h"
#include "main/PageLoesch.h"
#include "main/PageMitglied.h"
#include "main/PageOwner.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "settings/Settings.h"
#include "tests/network/Fixture.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

namespace {

// Minimal INI with CRLF line ends under [Einstellungen]. extra is appended after the last default
// line, e.g. Ini("Title=X\r\n") adds a title; tests that must change OU replace the default line
// instead of appending.
QByteArray Ini(const QByteArray& extra = {})
{
    return "[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\nOwner=Lehrer.SCHULE\r\n"
           "Pfad=\\\\SRV1\\DATA\\Projekte\r\nAuswahl_1=Lehrer.SCHULE\r\nAuswahl_2=Schueler.SCHULE\r\n"
        + extra;
}

// Starts one main window as the program would: settings reset, INI written into a fresh temporary
// folder, an embedded network seeded with the small school and logged in as user, and the window
// built with that folder as its program directory.
struct Started
{
    Started(const QString& user, const QByteArray& ini, const QStringList& arguments = {})
    {
        // Settings are process-wide, so values left by an earlier test are cleared before the
        // window reads the INI.
        ResetSettings();
        // A null array means no file at all, which missingIniEndsTheStartup relies on; an empty
        // but non-null array would still create an empty file.
        if (!ini.isNull()) {
            QFile f(Dir.filePath(QStringLiteral("Velmora.ini")));
            f.open(QIODevice::WriteOnly);
            f.write(ini);
        }
        // The network keeps its data in a subfolder of Dir, so it lives no longer than the
        // temporary folder.
        Network = CreateEmbeddedNetwork(Dir.filePath(QStringLiteral("net")), SmallSchool(), user);
        // Built last, once the INI and the network exist; the tests read StartupAborted and the
        // settings right after this line, so the startup has run by the time the constructor
        // returns.
        Window = std::make_unique<TFProjekt>(Network, arguments, Dir.path());
    }
    // The window is released before the settings are reset; the members are then destroyed in
    // reverse order, Network before Dir.
    ~Started()
    {
        Window.reset();
        ResetSettings();
    }
    // Only tabs Qt shows are counted, and in page order, so a page whose tab is hidden does not
    // appear.
    QStringList VisibleTabs() const
    {
        QStringList tabs;
        for (int i = 0; i < Window->PageControl1->count(); ++i) {
            if (Window->PageControl1->isTabVisible(i))
                tabs << Window->PageControl1->widget(i)->objectName();
        }
        return tabs;
    }

    // Declared first, so it is destroyed last, after the network and window that use files inside
    // it.
    QTemporaryDir Dir;
    std::shared_ptr<TEmbeddedBackend> Network;
    std::unique_ptr<TFProjekt> Window;
};

// The ways a user moves between the pages without a program's help.
enum class TPageRoute { CtrlTab, ArrowKeys, Wheel, MouseAcrossTabs };

// Walks the page control by one route, forwards and then backwards from wherever it got, and
// returns the object names of all pages that became current.
QSet<QString> PagesReached(TFProjekt& w, TPageRoute route)
{
    QTabWidget* pages = w.PageControl1;
    QTabBar* bar = pages->tabBar();
    // Starting with the current page means a route that moves nowhere still yields exactly that
    // page.
    QSet<QString> reached {pages->currentWidget()->objectName()};
    // The mouse sweeps the whole bar at mid-height every 3 pixels, so every visible tab wider than
    // that gets at least one click.
    if (route == TPageRoute::MouseAcrossTabs) {
        for (int x = 1; x < bar->width(); x += 3) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
            reached << pages->currentWidget()->objectName();
        }
        return reached;
    }
    // Forward first, then the same number of steps back from wherever the forward walk ended, so a
    // route that stops at the last tab still passes earlier ones on the way back.
    for (const bool forward : {true, false}) {
        // Eight steps each way, twice the four pages, so a route that wraps around or stops at an
        // end still has steps left over.
        for (int step = 0; step < 2 * 4; ++step) {
            switch (route) {
            case TPageRoute::CtrlTab:
                // Sent where the keyboard focus sits: the current page passes it up to the page control.
                if (forward)
                    QTest::keyClick(pages->currentWidget(), Qt::Key_Tab, Qt::ControlModifier);
                else
                    QTest::keyClick(pages->currentWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            case TPageRoute::ArrowKeys:
                QTest::keyClick(bar, forward ? Qt::Key_Right : Qt::Key_Left);
                break;
            // One wheel notch is 120 units; the forward direction is sent with a negative vertical
            // delta.
            case TPageRoute::Wheel: {
                const QPointF at = QPointF(bar->rect().center());
                QWheelEvent event(at, bar->mapToGlobal(at), QPoint(), QPoint(0, forward ? -120 : 120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(bar, &event);
                break;
            }
            // Already handled by the early return above; listed so that the switch names every
            // enumerator.
            case TPageRoute::MouseAcrossTabs:
                break;
            }
            // Recorded after every step, so pages merely passed through count as reached too.
            reached << pages->currentWidget()->objectName();
        }
    }
    return reached;
}

} // namespace

// Lets TPageRoute be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(TPageRoute)

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void missingIniEndsTheStartup()
    {
        MessageRecorder messages;
        // A null QByteArray, so no INI file is written into the folder.
        Started s(QStringLiteral("lehrer1.Lehrer.SCHULE"), QByteArray());
        QVERIFY(s.Window->StartupAborted);
        // The text names the full path in the program folder, and its two lines are joined by
        // CRLF.
        const QString expected = QStringLiteral("Inidatei ") + s.Dir.filePath(QStringLiteral("Velmora.ini"))
            + QStringLiteral(" nicht gefunden\r\nProgramm wird beendet.");
        QCOMPARE(messages.texts(), QStringList{expected});
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Error);
        // Neither the timer is started nor the window shown after the abort.
        QVERIFY(!s.Window->Timer1->isActive());
        QVERIFY(!s.Window->isVisible());
        // Nothing of the settings was loaded.
        QCOMPARE(Settings().ProjectsOU, QString());
    }

    // A start stopped before the rights on the project root were known shows only the page every
    // user may see, whoever logs in.
    void unreadableIniLeavesOnlyTheMembersPage_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("pupil") << QStringLiteral("schueler1.5a.Schueler.SCHULE");
        QTest::newRow("teacher with A") << QStringLiteral("lehrer1.Lehrer.SCHULE");
    }

    void unreadableIniLeavesOnlyTheMembersPage()
    {
        QFETCH(QString, user);
        MessageRecorder messages;
        // A file that even root cannot read: reading the start of a process's memory fails.
        Started s(user, Ini(), {QStringLiteral("/proc/self/mem")});
        // The argument names the INI to read; /proc/self/mem exists but cannot be read, so the
        // startup reports that path as an error.
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Error);
        QVERIFY2(messages.lastText().contains(QStringLiteral("/proc/self/mem")), qPrintable(messages.lastText()));
        QVERIFY(!Settings().CanManageProjects);
        // Both rows, the teacher with A included, see only the members page.
        QCOMPARE(s.VisibleTabs(), QStringList {QStringLiteral("tsProjMitglied")});
        // A count of 1 means the other pages are not merely hidden but are not in the control at
        // all.
        QCOMPARE(s.Window->PageControl1->count(), 1);
    }

    void bareArgumentIsLookedForInTheProgramFolder()
    {
        MessageRecorder messages;
        // A bare file name as the argument; IniFileName must come out as the same name inside the
        // program folder.
        Started s(QStringLiteral("lehrer1.Lehrer.SCHULE"), Ini(), {QStringLiteral("Velmora.ini")});
        QVERIFY(!s.Window->StartupAborted);
        QCOMPARE(Settings().IniFileName, s.Dir.filePath(QStringLiteral("Velmora.ini")));
        QVERIFY(messages.shown().isEmpty());
    }

    // F1 and "? -> Hilfe" show the German manual, a local page that starts with the tasks.
    void helpOpensTheManual()
    {
        MessageRecorder messages;
        Started s(QStringLiteral("lehrer1.Lehrer.SCHULE"), Ini());
        TFProjekt& w = *s.Window;
        // The entry is added with the program folder as its base, and the manual is then looked
        // for there.
        QAction* entry = AddHelpEntry(w, s.Dir.path());
        QMenu* help = nullptr;
        // The help menu is found by its caption "&?" among the menu bar's actions.
        for (QAction* menu : w.menuBar()->actions())
            if (menu->text() == QLatin1String("&?"))
                help = menu->menu();
        QVERIFY(help);
        QCOMPARE(help->actions().first(), entry);
        QCOMPARE(entry->text(), QStringLiteral("&Hilfe"));
        QList<QUrl> opened;
        // The opener is replaced by one that only collects URLs; the scope guard sets it back to
        // nullptr even when a check returns early.
        SetManualOpener([&opened](const QUrl& url) { opened << url; });
        const auto restore = qScopeGuard([] { SetManualOpener(nullptr); });
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // F1 goes to the focused widget, or to the window when nothing has focus, once the window
        // is active.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_F1);
        entry->trigger();
        // Two URLs: one from F1 and one from the menu entry.
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened.at(0).isLocalFile());
        QFile manual(opened.at(0).toLocalFile());
        QVERIFY(manual.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(manual.readAll());
        QVERIFY(text.contains(QStringLiteral("lang=\"de\"")));
        for (const char* task : {"Ein Projekt anlegen", "Eine Klasse aufnehmen", "Ein Projekt übergeben",
                                 "Aufräumen zum Schuljahresende", "Drucken und Exportieren"})
            QVERIFY2(text.contains(QString::fromUtf8(task)), task);
        QCOMPARE(messages.texts(), QStringList());
    }

    void windowAfterStartup()
    {
        MessageRecorder messages;
        // The Title key from the INI becomes the window caption.
        Started s(QStringLiteral("lehrer1.Lehrer.SCHULE"), Ini("Title=Projekte am GSG\r\n"));
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        TFProjekt& w = *s.Window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Projekte am GSG"));
        QCOMPARE(w.meVersion->text(), QStringLiteral("Version 27.03.04"));
        QVERIFY(!w.meVersion->isEnabled());
        QCOMPARE(w.PageControl1->currentWidget(), static_cast<QWidget*>(w.tsProjMitglied));
        QVERIFY(w.Timer1->isActive());
        QCOMPARE(w.Timer1->interval(), 1000);
        // The tree name NETZ from the INI takes the NDS form; the backslashes are doubled only in
        // the literal.
        QCOMPARE(Settings().TreeName, QStringLiteral("NDS:\\\\NETZ"));
        QCOMPARE(w.NDK->TreeRoot(), QStringLiteral("NDS:\\\\NETZ"));
        // The dotted login name is reversed under the tree: lehrer1.Lehrer.SCHULE becomes
        // ...\SCHULE\Lehrer\lehrer1.
        QCOMPARE(Settings().LoginName, QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer1"));
        for (const char* name : {"meMitgliederliste", "meProjektliste", "beenden1", "meEinstellungen", "meProjektInfo", "meAbout"})
            QVERIFY2(w.findChild<QAction*>(QLatin1String(name)), name);
    }

    // rights is the seven-character string on the project root as shown in the status bar; A
    // decides the pages and CanManageProjects, and in these rows only the services supervisor sees
    // all projects.
    void rightsDecidePagesAndFlags_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<bool>("seeAll");
        const QStringList all{QStringLiteral("tsProjMitglied"), QStringLiteral("tsProjektNeu"),
            QStringLiteral("tsProjLoesch"), QStringLiteral("tsOwner")};
        QTest::newRow("teacher with A") << QStringLiteral("lehrer2.Lehrer.SCHULE") << QStringLiteral("R----FA") << all << false;
        QTest::newRow("pupil without A") << QStringLiteral("schueler1.5a.Schueler.SCHULE") << QStringLiteral("R----F-")
                                         << QStringList{QStringLiteral("tsProjMitglied")} << false;
        QTest::newRow("services user, supervisor") << QStringLiteral("ADMIN.DIENSTE.SCHULE") << QStringLiteral("RWCEMFA") << all << true;
    }

    void rightsDecidePagesAndFlags()
    {
        QFETCH(QString, user);
        QFETCH(QString, rights);
        QFETCH(QStringList, tabs);
        QFETCH(bool, seeAll);
        MessageRecorder messages;
        Started s(user, Ini());
        QCOMPARE(s.Window->RootRights, rights);
        QCOMPARE(s.Window->StatusPanels.at(1)->text(), rights);
        // The first panel shows a space and the first part of the dotted name, e.g. " lehrer2" for
        // lehrer2.Lehrer.SCHULE.
        QCOMPARE(s.Window->StatusPanels.at(0)->text(), QLatin1Char(' ') + user.section(QLatin1Char('.'), 0, 0));
        QCOMPARE(s.VisibleTabs(), tabs);
        QCOMPARE(Settings().CanManageProjects, rights.contains(QLatin1Char('A')));
        QCOMPARE(Settings().SeeAllProjects, seeAll);
        // The program's folder (a writable temporary folder) grants W.
        QVERIFY(Settings().CanEditSettings);
    }

    void pagesReachableOnlyWithTheRight_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<TPageRoute>("route");
        QTest::addColumn<QStringList>("reachable");
        const struct
        {
            const char* name;
            TPageRoute route;
        } routes[] = {{"Ctrl+Tab and Ctrl+Shift+Tab", TPageRoute::CtrlTab},
                      {"arrow keys on the tabs", TPageRoute::ArrowKeys},
                      {"wheel over the tabs", TPageRoute::Wheel},
                      {"mouse clicks across the tabs", TPageRoute::MouseAcrossTabs}};
        const QStringList all {QStringLiteral("tsProjMitglied"), QStringLiteral("tsProjektNeu"),
                               QStringLiteral("tsProjLoesch"), QStringLiteral("tsOwner")};
        // Each route gets a pupil row and a teacher row, eight rows in all.
        for (const auto& r : routes) {
            QTest::addRow("pupil, %s", r.name) << QStringLiteral("schueler1.5a.Schueler.SCHULE") << r.route
                                               << QStringList {QStringLiteral("tsProjMitglied")};
            QTest::addRow("teacher with A, %s", r.name) << QStringLiteral("lehrer1.Lehrer.SCHULE") << r.route << all;
        }
    }

    // Without "A" on the project root the pages that create, delete and change projects cannot be
    // reached by any gesture; with it, every gesture reaches all four.
    void pagesReachableOnlyWithTheRight()
    {
        QFETCH(QString, user);
        QFETCH(TPageRoute, route);
        QFETCH(QStringList, reachable);
        MessageRecorder messages;
        Started s(user, Ini());
        TFProjekt& w = *s.Window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.PageControl1->currentWidget(), static_cast<QWidget*>(w.tsProjMitglied));
        // The order of reaching does not matter, so both lists are sorted before they are
        // compared.
        QStringList reached = PagesReached(w, route).values();
        reached.sort();
        reachable.sort();
        QCOMPARE(reached, reachable);
    }

    // Only the letter case of the services container changes, in both the seed and the login name;
    // SeeAllProjects must still be granted.
    void dienstInAnyLetterCaseSeesAll()
    {
        MessageRecorder messages;
        // Replaces the quoted container name inside the JSON seed, so the tree holds "Dienste".
        const QByteArray school = SmallSchool().replace("\"DIENSTE\"", "\"Dienste\"");
        ResetSettings();
        // Done by hand rather than with Started, because Started always seeds the unchanged
        // SmallSchool.
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("Velmora.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(Ini());
        f.close();
        auto network = CreateEmbeddedNetwork(dir.filePath(QStringLiteral("net")), school, QStringLiteral("ADMIN.Dienste.SCHULE"));
        TFProjekt w(network, {}, dir.path());
        QVERIFY(Settings().SeeAllProjects);
        // No Started destructor runs here, so the settings are reset explicitly.
        ResetSettings();
    }

    void iconIndexOutsideTheIconsKeepsTheDefault_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("changes");
        // Indices 0 to 2 are accepted; 3 and -1 fall outside.
        QTest::newRow("first") << 0 << true;
        QTest::newRow("last") << 2 << true;
        QTest::newRow("one past") << 3 << false;
        QTest::newRow("negative") << -1 << false;
    }

    void iconIndexOutsideTheIconsKeepsTheDefault()
    {
        QFETCH(int, index);
        QFETCH(bool, changes);
        MessageRecorder messages;
        Started s(QStringLiteral("lehrer1.Lehrer.SCHULE"), Ini());
        // The application icon is cleared first, so a null icon afterwards shows that
        // SelectAppIcon left it alone.
        QApplication::setWindowIcon(QIcon());
        s.Window->SelectAppIcon(index);
        QCOMPARE(!QApplication::windowIcon().isNull(), changes);
    }

    void failingNetworkCallShowsItsErrorAndKeepsTheWindow()
    {
        MessageRecorder messages;
        // A projects container that does not exist: the catalogue's listing fails.
        Started s(QStringLiteral("lehrer2.Lehrer.SCHULE"), Ini("OU=Fehlt.SCHULE\r\n").replace("OU=Projekte.SCHULE\r\n", ""));
        // The INI appends OU=Fehlt.SCHULE and drops the default OU line, so only the missing
        // container is configured; the startup must go on despite the failed listing.
        QVERIFY(!s.Window->StartupAborted);
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Error);
        QVERIFY2(messages.lastText().contains(QStringLiteral("Fehlt")), qPrintable(messages.lastText()));
        // What was set up before the failure stays.
        QCOMPARE(s.Window->StatusPanels.at(1)->text(), QStringLiteral("R----FA"));
    }

    void missingProjectsContainerLeavesAConsistentWindow_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("ou");
        QTest::newRow("teacher, container missing")
            << QStringLiteral("lehrer2.Lehrer.SCHULE") << QByteArray("Fehlt.SCHULE");
        QTest::newRow("administrator, container missing")
            << QStringLiteral("ADMIN.DIENSTE.SCHULE") << QByteArray("Fehlt.SCHULE");
        QTest::newRow("teacher, parent missing")
            << QStringLiteral("lehrer1.Lehrer.SCHULE") << QByteArray("Projekte.Fehlt.SCHULE");
    }

    // The message says which INI entry to mend; the window shows no projects, keeps the pages
    // that need one disabled, and goes on (selection tree, timer, settings).
    void missingProjectsContainerLeavesAConsistentWindow()
    {
        QFETCH(QString, user);
        QFETCH(QByteArray, ou);
        MessageRecorder messages;
        // Replaces only the value of the OU line; the rows vary whether the container itself or
        // its parent is missing.
        Started s(user, Ini().replace("OU=Projekte.SCHULE", "OU=" + ou));
        TFProjekt& w = *s.Window;
        QVERIFY(!w.StartupAborted);
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Error);
        const QString text = messages.lastText();
        // The message must name the key, the section, the configured value in quotes and the INI's
        // path.
        for (const QString& part :
             {QStringLiteral("\"OU\""), QStringLiteral("[Einstellungen]"),
              QLatin1Char('"') + QString::fromLatin1(ou) + QLatin1Char('"'), Settings().IniFileName})
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in ") + text));
        // The hint to the settings dialog appears exactly when the user may edit the settings.
        QCOMPARE(text.contains(QStringLiteral("Optionen, Einstellungen")), Settings().CanEditSettings);

        QCOMPARE(w.ProjectCount, 0);
        QCOMPARE(w.ProjectList.Count(), 0);
        // The list shows one placeholder entry instead of being empty.
        QCOMPARE(w.LBProjekte->count(), 1);
        QCOMPARE(w.LBProjekte->item(0)->text(), QStringLiteral("keine Projekte"));
        for (QWidget* page : {static_cast<QWidget*>(w.tsProjMitglied), static_cast<QWidget*>(w.tsProjLoesch),
                              static_cast<QWidget*>(w.tsOwner)})
            QVERIFY2(!page->isEnabled(), qPrintable(page->objectName()));
        QVERIFY(w.isEnabled());
        QVERIFY(w.meEinstellungen->isEnabled());
        QVERIFY(w.Timer1->isActive());
    }

    void timerEnablesProjectListWhenAllScanned()
    {
        MessageRecorder messages;
        // ShowInfo=false is added to the INI.
        Started s(QStringLiteral("lehrer1.Lehrer.SCHULE"), Ini("ShowInfo=false\r\n"));
        TFProjekt& w = *s.Window;
        QVERIFY(w.ProjectList.Count() > 0);
        // While projects are still unscanned, a tick leaves the project list menu disabled.
        w.Timer1Timer();
        QVERIFY(!w.meProjektliste->isEnabled());
        // Marks every project as scanned, so the next tick finds none pending and enables the
        // menu.
        for (const TProjectPtr& p : w.ProjectList.Snapshot())
            p->SetScanned();
        w.Timer1Timer();
        QVERIFY(w.meProjektliste->isEnabled());
    }
};

VELMORA_GUITEST_MAIN(TestStartup)
#include "test_startup.moc"
