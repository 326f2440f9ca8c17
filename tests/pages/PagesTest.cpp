// SPDX-License-Identifier: GPL-3.0-or-later
// Creating, changing and deleting projects on the real main window, checked against the network.
#include "directory/OUBrowser_U.h"
#include "directory/ndk_u.h"
#include "main/PageLoesch.h"
#include "main/PageMitglied.h"
#include "main/PageNeu.h"
#include "main/PageOwner.h"
#include "main/PageTools.h"
#include "main/ProjectRules.h"
#include "platform/network/controls/NWClient.h"
#include "platform/network/embedded/EmbeddedStore.h"
#include "tests/mainwindow_catalogue/CatalogueFixture.h"
#include "tests/pages/FailingNetwork.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using embedded::TEmbeddedStore;
using embedded::TObject;

namespace {

// Drives the real project window through its new-project, owner-change and delete pages as a user
// would, then reads the embedded network store and the local folders to check what each click
// really changed. TPages builds one window per test: it adds the project rights to a network
// description, starts the window on that network (or, when failable, behind a TFailingNetwork
// whose failure names a test inserts), shows it and offers read helpers for groups, members and
// folder details. MessageRecorder captures every message box, and answers must be queued before
// the click that opens the modal dialog. Data slots give rows to the test slot of the same name,
// and each row builds a fresh fixture.
const QString kLehrer1 = QStringLiteral("lehrer1.Lehrer.SCHULE");
const QString kLehrer2 = QStringLiteral("lehrer2.Lehrer.SCHULE");
// The six rights a project group must hold on its own folder; createProject compares them with the
// group's trustee rights, matching the "RWCEMF" granted to each project group in WithSchoolRights.
const quint16 kRWECMF = NWRightRead | NWRightWrite | NWRightErase | NWRightCreate | NWRightModify | NWRightFileScan;

// UNC path of a project folder below the project root, e.g. "Mathe_AG" gives
// \\SRV1\DATA\Projekte\Mathe_AG; an empty name gives the root itself with a trailing backslash,
// which LocalFolder(QString()) relies on.
QString Folder(const QString& name)
{
    return QStringLiteral("\\\\SRV1\\DATA\\Projekte\\") + name;
}

// The catalogue name of a project's group in the Projekte unit, as FullName forms it; the store
// lookups below take this form.
QString Group(const QString& name)
{
    return FullName(QStringLiteral("Projekte\\") + name);
}

// Row texts in display order; an empty list widget gives an empty list, so tests can compare whole
// lists at once.
QStringList Texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The question lehrer1 is asked before giving a project of hers alone to lehrer2.
QString HandOverToLehrer2(const QString& project)
{
    // Built with the same HandOverQuestion the program uses, so the tests compare exact texts
    // without spelling the question out.
    return HandOverQuestion(project, {QStringLiteral("lehrer1")}, QStringLiteral("lehrer2"), false);
}

// Clicks a check box on its indicator (the middle of a wide box is no part of its button).
void ClickBox(QCheckBox* box)
{
    // Six pixels from the left and half the height lands on the indicator, wherever the box's text
    // ends.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// The school of the catalogue tests with a teacher who owns nothing yet.
QByteArray SchoolWithNewTeacher()
{
    // The replace needs the exact spelling of the sysadmin entry; if the catalogue text differs,
    // QByteArray::replace leaves it unchanged and no lehrer3 exists, so firstAndLastProject would
    // log in as an unknown user.
    return CatalogueSchool().replace(R"({"name": "sysadmin", "class": "User"})",
                                     R"({"name": "sysadmin", "class": "User"}, {"name": "lehrer3", "class": "User"})");
}

// Takes the trustee map by value and returns the changed copy; a trustee already present has its
// rights string replaced, not merged.
QJsonObject Granted(QJsonObject trustees, const QString& trustee, const QString& rights)
{
    trustees.insert(trustee, rights);
    return trustees;
}

// The rights a school gives for projects, on a network description: teachers may create groups in
// Projekte and folders below the project root (R C F A there, as the demo has it); each project
// folder has its group as trustee, as the program makes it; sysadmin administers the projects.
QByteArray WithSchoolRights(const QByteArray& network)
{
    // QJsonObject and QJsonArray are values, so every nested level read here is a copy, and each
    // change must be written back level by level up to the root, as the end of both loops does.
    QJsonObject root = QJsonDocument::fromJson(network).object();
    QJsonArray objects = root.value(QStringLiteral("objects")).toArray();
    // Assumes the first object is the school and holds the organisational units as children.
    QJsonObject school = objects.at(0).toObject();
    QJsonArray units = school.value(QStringLiteral("children")).toArray();
    for (qsizetype i = 0; i < units.size(); ++i) {
        QJsonObject unit = units.at(i).toObject();
        // Only the Projekte unit gets entry rights; other units pass through unchanged.
        if (unit.value(QStringLiteral("name")).toString() != QLatin1String("Projekte"))
            continue;
        QJsonObject entryTrustees = unit.value(QStringLiteral("entryTrustees")).toObject();
        // Teachers get C on the Projekte unit, which lets a teacher create project groups in it.
        entryTrustees = Granted(entryTrustees, QStringLiteral("Lehrer.SCHULE"), QStringLiteral("C"));
        // sysadmin gets S there; deleteRights expects this user to delete another teacher's
        // project.
        entryTrustees = Granted(entryTrustees, QStringLiteral("sysadmin.Lehrer.SCHULE"), QStringLiteral("S"));
        unit.insert(QStringLiteral("entryTrustees"), entryTrustees);
        units[i] = unit;
    }
    school.insert(QStringLiteral("children"), units);
    objects[0] = school;
    root.insert(QStringLiteral("objects"), objects);

    QJsonArray servers = root.value(QStringLiteral("servers")).toArray();
    // Only the first server and its first volume are changed; folders elsewhere keep their rights.
    QJsonObject server = servers.at(0).toObject();
    QJsonArray volumes = server.value(QStringLiteral("volumes")).toArray();
    QJsonObject volume = volumes.at(0).toObject();
    QJsonArray folders = volume.value(QStringLiteral("folders")).toArray();
    for (qsizetype i = 0; i < folders.size(); ++i) {
        QJsonObject folder = folders.at(i).toObject();
        const QString path = folder.value(QStringLiteral("path")).toString();
        QJsonObject trustees = folder.value(QStringLiteral("trustees")).toObject();
        if (path == QLatin1String("Projekte")) {
            // R C F A on the root lets teachers create project folders below it without reading or
            // writing the others.
            trustees = Granted(trustees, QStringLiteral("Lehrer.SCHULE"), QStringLiteral("RCFA"));
            trustees = Granted(trustees, QStringLiteral("sysadmin.Lehrer.SCHULE"), QStringLiteral("RWCEMFA"));
        } else if (path.startsWith(QLatin1String("Projekte/"))) {
            // mid(9) drops the nine characters of "Projekte/", so "Projekte/kunst" gives the
            // trustee kunst.Projekte.SCHULE with RWCEMF on its folder.
            trustees = Granted(trustees, path.mid(9) + QStringLiteral(".Projekte.SCHULE"), QStringLiteral("RWCEMF"));
        }
        folder.insert(QStringLiteral("trustees"), trustees);
        folders[i] = folder;
    }
    volume.insert(QStringLiteral("folders"), folders);
    volumes[0] = volume;
    server.insert(QStringLiteral("volumes"), volumes);
    servers[0] = server;
    root.insert(QStringLiteral("servers"), servers);
    return QJsonDocument(root).toJson();
}

// The window started as one user, shown, with no wait before adding a trustee. A failable window
// runs on the network behind a TFailingNetwork (Failures()).
struct TPages
{
    // Members start in declaration order: f builds network, directory and a window; Failing starts
    // empty; then Start may swap the window before w binds to it.
    explicit TPages(const QString& user, const QByteArray& network = CatalogueSchool(), bool failable = false)
        : f(user, {QStringLiteral("Schueler.SCHULE")}, WithSchoolRights(network))
        , w(Start(failable))
    {
        // No delay while adding a trustee, so creates finish at once; createProject sets it to 1
        // on purpose to test the wait.
        w.NDK->AddTrusteeDelayMs = 0;
        w.show();
        // Stored rather than verified; tests that need a visible window check exposed themselves.
        exposed = QTest::qWaitForWindowExposed(&w);
    }

    // For a failable window, the fixture's own window is destroyed first, then a new one is built
    // on the failing wrapper around the same network and directory; the returned reference stays
    // valid only while f.Window is not replaced.
    TFProjekt& Start(bool failable)
    {
        if (failable) {
            Failing = std::make_shared<TFailingNetwork>(f.Network);
            f.Window.reset();
            f.Window = std::make_unique<TFProjekt>(Failing, QStringList(), f.Dir.path());
        }
        return *f.Window;
    }
    // Precondition: only for a failable fixture; otherwise Failing is empty and this dereferences
    // nothing. Tests insert a step name, e.g. "Folder.SetSpaceLimit", and clear the set to let the
    // network work again.
    QSet<QString>& Failures() { return Failing->Failures->Names; }

    // Reads go to the fixture's network, not the failing wrapper, so checks still work while
    // failures are set (createFailsHalfWay counts groups with Entry.Children failing).
    TEmbeddedStore& Store() { return f.Network->Store(); }
    // An empty optional when no group of that name exists; tests convert it to bool.
    std::optional<TObject> FindGroup(const QString& name) { return Store().Find(Group(name)); }
    QString GroupAttribute(const QString& name, const QString& attribute)
    {
        // An attribute the group lacks comes back as an empty string, so comparisons still fail
        // plainly instead of throwing.
        return Store().Attribute(Store().Get(Group(name)), attribute).value_or(QString());
    }
    // Sorted so comparisons don't depend on the store's order, e.g. {lehrer1, lehrer2} after a
    // hand-over.
    QStringList Members(const QString& name)
    {
        QStringList names;
        for (const TObject& m : Store().Members(Store().Get(Group(name))))
            names << m.FullName;
        names.sort();
        return names;
    }
    // Expects the folder to be known to the store: the located path is dereferenced without a
    // check.
    embedded::TFolderInfo FolderInfo(const QString& name) { return Store().FolderInfo(*Store().Locate(Folder(name))); }
    // Maps the UNC path to the local directory that stands behind it, so tests can create or
    // inspect files there.
    QString LocalFolder(const QString& name) { return f.Network->LocalPath(Folder(name)); }
    // Counts the groups in the Projekte unit with an empty filter; tests compare the count before
    // and after to prove nothing was made or left behind.
    int GroupCount() { return Store().Children(Store().Get(FullName(QStringLiteral("Projekte"))), {}).size(); }

    // Selects through a real click on the item's centre, so the window's own selection handling
    // loads the details.
    void Select(const QString& name)
    {
        const QList<QListWidgetItem*> found = w.LBProjekte->findItems(name, Qt::MatchExactly);
        // A failed QVERIFY only returns from this helper; QTest records the failure but the
        // calling test goes on.
        QVERIFY(!found.isEmpty());
        QTest::mouseClick(w.LBProjekte->viewport(), Qt::LeftButton, {},
                          w.LBProjekte->visualItemRect(found.first()).center());
    }

    // Opens the new-project page and fills name and owner as a paste would.
    void FillNew(const QString& name, bool selfOwner = true)
    {
        // The name is set without typing, so the edit's key filter never sees it; only the click
        // handler can refuse it.
        w.PageControl1->setCurrentWidget(w.tsProjektNeu);
        TProjektNeuPage& p = *w.tsProjektNeu;
        p.EdNeu->setText(name);
        // Ticks the self-owner box only when unticked, so a second FillNew on the same page does
        // not untick it; selfOwner false leaves the box as it is.
        if (selfOwner && !p.chOwner->isChecked())
            ClickBox(p.chOwner);
    }

    // Whether the list and the catalogue name the same projects in the same order.
    bool ListMatchesCatalogue()
    {
        // The catalogue names in its own order; Snapshot gives the entries to walk without
        // touching the live list.
        QStringList catalogue;
        for (const TProjectPtr& p : w.ProjectList.Snapshot())
            catalogue << p->Name;
        // With an empty catalogue only the count is compared, because the list then shows the
        // placeholder "keine Projekte" instead of no rows.
        return w.ProjectCount == catalogue.size() && (catalogue.isEmpty() || Texts(w.LBProjekte) == catalogue);
    }

    // Owns the network, the temporary directory and the window; w refers into f.Window.
    TWindowFixture f;
    std::shared_ptr<TFailingNetwork> Failing; // before w: Start sets it
    // Bound once in the constructor; Start must have replaced the window before this, or w would
    // refer to a destroyed one.
    TFProjekt& w;
    bool exposed = false;
};

} // namespace

// Each slot is a test QTest runs in order; a slot with _data supplies rows for the slot of the
// same name.
class TestPages : public QObject
{
    Q_OBJECT
private slots:
    // Typing, owner choice and the create click end in the whole project on the network.
    void createProject()
    {
        // Records every message box and answers it with the queued result, so no dialog blocks the
        // test.
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        QVERIFY(t.exposed);
        TFProjekt& w = t.w;
        TProjektNeuPage& p = *w.tsProjektNeu;
        w.PageControl1->setCurrentWidget(&p);
        // With an empty name the create button stays off.
        QVERIFY(!p.BuNeu->isEnabled());
        // The configured 100 MB are the default of an editor, who may switch them off.
        QVERIFY(!p.chSpace->isChecked());
        QVERIFY(p.chSpace->isEnabled());
        QCOMPARE(p.SpSpace->value(), 100);

        // The edit filters as keys arrive: the blank becomes "_", the slash and dot are dropped,
        // and the "ö" sent as text is dropped too, leaving "Mathe_AG".
        QTest::keyClicks(p.EdNeu, QStringLiteral("Mathe AG/."));
        QTest::sendKeyEvent(QTest::Click, p.EdNeu, Qt::Key_unknown, QStringLiteral("ö"), Qt::NoModifier);
        QCOMPARE(p.EdNeu->text(), QStringLiteral("Mathe_AG"));
        // Before anything is made, the user sees the name and what was left out or replaced.
        QCOMPARE(p.laNamePreview->text(),
                 QStringLiteral("Projektname wird: Mathe_AG (weggelassen: „/“, „.“, „ö“; Leerzeichen werden zu „_“)"));
        QVERIFY(p.laNamePreview->isVisible());
        QCOMPARE(p.Label1->text(), QStringLiteral("Geben  Sie hier den Projektname ein."));
        // A name alone doesn't enable creation; an owner is needed.
        QVERIFY(!p.BuNeu->isEnabled());
        // Queues the directory browser's next answer, so clicking the picker fills in lehrer2
        // without showing a dialog.
        TouBrowser::AnswerNext(FullName(QStringLiteral("Lehrer\\lehrer2")));
        QTest::mouseClick(p.spOwner, Qt::LeftButton);
        QCOMPARE(p.edOwner->text(), kLehrer2);
        QVERIFY(p.BuNeu->isEnabled());
        // Ticking self-owner overwrites the picked lehrer2 with the logged-in lehrer1.
        ClickBox(p.chOwner);
        QCOMPARE(p.edOwner->text(), kLehrer1);
        // 50 MB, later checked as 51200 KB on the folder (50 × 1024).
        p.SpSpace->setValue(50);

        // A click during the trustee wait is dropped; the wait shows the hourglass.
        w.NDK->AddTrusteeDelayMs = 1;
        Qt::CursorShape duringWait = Qt::ArrowCursor;
        QString statusDuringWait;
        // During the wait: records cursor and status text, then clicks create again; that click
        // must be dropped, so the recorder later holds one confirmation only.
        QTimer::singleShot(0, &w, [&] {
            if (const QCursor* c = QApplication::overrideCursor())
                duringWait = c->shape();
            statusDuringWait = w.statusBar()->currentMessage();
            QTest::mouseClick(p.BuNeu, Qt::LeftButton);
        });
        // Queued before the click because the confirmation is modal and reads its answer when
        // shown.
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(p.BuNeu, Qt::LeftButton);
        // The create leaves the test's delay setting as it was.
        QCOMPARE(w.NDK->AddTrusteeDelayMs, 1);
        QCOMPARE(duringWait, Qt::WaitCursor);
        QCOMPARE(statusDuringWait, QStringLiteral("Projekt Mathe_AG wird angelegt … warte auf das Verzeichnis"));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Projekt Mathe_AG angelegt"));
        // The form is ready for the next project; the ticked self-owner box still names the user.
        QVERIFY(p.EdNeu->text().isEmpty());
        QVERIFY(p.chOwner->isChecked());
        QCOMPARE(p.edOwner->text(), kLehrer1);
        QVERIFY(!p.BuNeu->isEnabled());
        // The space spin box falls back to the 100 MB default for the next project.
        QCOMPARE(p.SpSpace->value(), 100);
        // The hourglass is removed once the create ends.
        QVERIFY(!QApplication::overrideCursor());
        // Lets queued events run, so a second confirmation from the dropped click would show up
        // now.
        QApplication::processEvents();
        // The confirmation's lines are joined with "\r"; a single entry proves the click during
        // the wait asked nothing.
        QCOMPARE(messages.texts(),
                 QStringList({QStringLiteral("Projektname: Mathe_AG\rEigentümer : lehrer1.Lehrer.SCHULE\r"
                                             "Platzbeschränkung : 50 MB\r\rSoll das Projekt erstellt werden?")}));

        const QString lehrer1 = FullName(QStringLiteral("Lehrer\\lehrer1"));
        QVERIFY(t.FindGroup(QStringLiteral("Mathe_AG")));
        QCOMPARE(t.GroupAttribute(QStringLiteral("Mathe_AG"), QStringLiteral("Owner")), lehrer1);
        // The description carries today's date as dd.MM.yyyy and the creating user's short name.
        QCOMPARE(t.GroupAttribute(QStringLiteral("Mathe_AG"), QStringLiteral("Description")),
                 QStringLiteral("angelegt am ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))
                     + QStringLiteral(" von lehrer1 mit Velmora"));
        // The owner is also the group's only member.
        QCOMPARE(t.Members(QStringLiteral("Mathe_AG")), QStringList({lehrer1}));
        const embedded::TFolderInfo folder = t.FolderInfo(QStringLiteral("Mathe_AG"));
        QCOMPARE(folder.Owner, lehrer1);
        // Both inhibit flags protect the new folder.
        QVERIFY(folder.DeleteInhibit);
        QVERIFY(folder.RenameInhibit);
        // 50 MB × 1024 = 51200 KB.
        QCOMPARE(folder.SpaceLimit, 51200);
        const auto where = t.Store().Locate(Folder(QStringLiteral("Mathe_AG")));
        // The group gets exactly the RWCEMF mask on its folder.
        QCOMPARE(t.Store().TrusteeRights(*where, t.Store().Get(Group(QStringLiteral("Mathe_AG")))), kRWECMF);
        // The owner has no trustee assignment of its own.
        QVERIFY(!t.Store().TrusteeRights(*where, t.Store().Get(lehrer1)));

        // Listed, catalogued, selected and shown.
        QCOMPARE(Texts(w.LBProjekte),
                 QStringList({QStringLiteral("Chor"), QStringLiteral("kunst"), QStringLiteral("Mathe_AG")}));
        QCOMPARE(w.ProjectCount, 3);
        QCOMPARE(w.SelectedIndex, 2);
        QCOMPARE(w.SelectedProjectItem()->text(), QStringLiteral("Mathe_AG"));
        QCOMPARE(w.ProjectList.At(2)->Name, QStringLiteral("Mathe_AG"));
        QCOMPARE(w.ProjectList.At(2)->OwnerName, QStringLiteral("lehrer1"));
        QCOMPARE(w.CurrentGroup, Group(QStringLiteral("Mathe_AG")));
        // The window shows the limit back in MB: 51200 KB as 50 MB.
        QCOMPARE(w.laSpace->text(), QStringLiteral("Platzbeschränkung: 50 MB"));
        QCOMPARE(w.tsProjLoesch->EdLoesch->text(), QStringLiteral("Mathe_AG"));
        QCOMPARE(w.tsOwner->laChangeProject->text(), QStringLiteral("Mathe_AG"));
        QCOMPARE(w.tsOwner->laChangeOwner->text(), QStringLiteral("lehrer1"));
    }

    // A teacher creates a project owned by a colleague: every step is made, the colleague owns it.
    void createProjectForAColleague()
    {
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        QVERIFY(t.exposed);
        TFProjekt& w = t.w;
        TProjektNeuPage& p = *w.tsProjektNeu;
        w.PageControl1->setCurrentWidget(&p);
        // The self-owner box stays unticked, so the owner picked below is the one used.
        QTest::keyClicks(p.EdNeu, QStringLiteral("Physik"));
        TouBrowser::AnswerNext(FullName(QStringLiteral("Lehrer\\lehrer2")));
        QTest::mouseClick(p.spOwner, Qt::LeftButton);
        // 20 MB, checked below as 20 × 1024 = 20480 KB.
        p.SpSpace->setValue(20);
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(p.BuNeu, Qt::LeftButton);
        QApplication::processEvents();
        // One message only: had a step failed for the colleague, an error would follow the
        // confirmation.
        QCOMPARE(messages.texts().size(), 1); // the confirmation alone, no error

        const QString lehrer2 = FullName(QStringLiteral("Lehrer\\lehrer2"));
        QCOMPARE(t.GroupAttribute(QStringLiteral("Physik"), QStringLiteral("Owner")), lehrer2);
        QVERIFY(t.GroupAttribute(QStringLiteral("Physik"), QStringLiteral("Description")).startsWith(
            QStringLiteral("angelegt am ")));
        // The colleague, not the creating teacher, is owner and only member.
        QCOMPARE(t.Members(QStringLiteral("Physik")), QStringList({lehrer2}));
        const embedded::TFolderInfo folder = t.FolderInfo(QStringLiteral("Physik"));
        QCOMPARE(folder.Owner, lehrer2);
        QCOMPARE(folder.SpaceLimit, 20 * 1024);
        QVERIFY(Texts(w.LBProjekte).contains(QStringLiteral("Physik")));
    }

    // Names the handler must refuse: path separators, parent paths, 21 characters, empty, a
    // non-ASCII letter, a blank and control characters.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("parent folder") << QStringLiteral("..");
        QTest::newRow("parent path") << QStringLiteral("..\\..\\x");
        QTest::newRow("21 chars") << QString(21, QLatin1Char('a'));
        QTest::newRow("empty") << QString();
        QTest::newRow("umlaut") << QStringLiteral("Müller");
        QTest::newRow("blank") << QStringLiteral("Mathe AG");
        QTest::newRow("control char") << QStringLiteral("a\tb");
        QTest::newRow("newline") << QStringLiteral("a\nb");
    }

    // A pasted name passes no key filter: the click refuses it before anything is created.
    void refusedNames()
    {
        QFETCH(QString, name);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        // Groups and root entries are taken beforehand to show the refusal created nothing.
        const int groups = t.GroupCount();
        const QStringList folders = QDir(t.LocalFolder(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        t.FillNew(QString());
        // Whatever the edit lets through, the handler checks again.
        t.w.tsProjektNeu->EdNeu->setMaxLength(32767);
        t.w.tsProjektNeu->EdNeu->setText(name);
        messages.answer(TModalResult::Yes);
        // Called directly because the button is off for an empty name; the handler must refuse on
        // its own.
        t.w.tsProjektNeu->BuNeuClick();
        // Exactly one warning, and no confirmation was asked, though Yes was queued.
        QCOMPARE(messages.texts(), QStringList({InvalidProjectNameText()}));
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Warning);
        QCOMPARE(t.GroupCount(), groups);
        QCOMPARE(QDir(t.LocalFolder(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), folders);
        // Still the two catalogue projects, Chor and kunst.
        QCOMPARE(t.w.ProjectCount, 2);
    }

    // The existing names, once exact and once in other letter case; both count as the same
    // project.
    void duplicate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("same") << QStringLiteral("Chor");
        QTest::newRow("small letters") << QStringLiteral("chor");
        QTest::newRow("capitals") << QStringLiteral("KUNST");
    }

    void duplicate()
    {
        QFETCH(QString, name);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        const int groups = t.GroupCount();
        t.FillNew(name);
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(t.w.tsProjektNeu->BuNeu, Qt::LeftButton);
        QCOMPARE(
            messages.texts(),
            QStringList({QStringLiteral("Ein Projekt mit dem Namen ") + name + QStringLiteral(" existiert bereits")}));
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Warning);
        QCOMPARE(t.GroupCount(), groups);
    }

    void notConfirmed_data()
    {
        // Every answer other than Yes must abort.
        QTest::addColumn<TModalResult>("answer");
        QTest::newRow("No") << TModalResult::No;
        QTest::newRow("Cancel") << TModalResult::Cancel;
    }

    void notConfirmed()
    {
        QFETCH(TModalResult, answer);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        const int groups = t.GroupCount();
        t.FillNew(QStringLiteral("Mathe_AG"));
        messages.answer(answer);
        QTest::mouseClick(t.w.tsProjektNeu->BuNeu, Qt::LeftButton);
        // One dialog only, offering Yes, No and Cancel; nothing follows it.
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().buttons, TMsgDlgButtons::YesNoCancel);
        QCOMPARE(t.GroupCount(), groups);
        // Neither group nor folder exists after the refusal.
        QVERIFY(!QFileInfo::exists(t.LocalFolder(QStringLiteral("Mathe_AG"))));
        QCOMPARE(Texts(t.w.LBProjekte), QStringList({QStringLiteral("Chor"), QStringLiteral("kunst")}));
        QCOMPARE(t.w.ProjectList.Count(), 2);
    }

    // The first project replaces "keine Projekte"; deleting it brings the placeholder back.
    void firstAndLastProject()
    {
        MessageRecorder messages;
        // lehrer3 owns nothing, so the list starts with the placeholder alone.
        TPages t(QStringLiteral("lehrer3.Lehrer.SCHULE"), SchoolWithNewTeacher());
        TFProjekt& w = t.w;
        QCOMPARE(Texts(w.LBProjekte), QStringList({QStringLiteral("keine Projekte")}));
        t.FillNew(QStringLiteral("Neu"));
        // setChecked emits no clicked signal, so the box's click handler is called by hand to
        // apply the tick.
        w.tsProjektNeu->chSpace->setChecked(true);
        w.tsProjektNeu->chSpaceClick();
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(w.tsProjektNeu->BuNeu, Qt::LeftButton);
        QCOMPARE(Texts(w.LBProjekte), QStringList({QStringLiteral("Neu")}));
        QCOMPARE(w.ProjectCount, 1);
        QCOMPARE(w.SelectedProjectItem()->text(), QStringLiteral("Neu"));
        QCOMPARE(w.ProjectList.Count(), 1);
        // A ticked space box means no restriction: the folder limit is 0.
        QCOMPARE(t.FolderInfo(QStringLiteral("Neu")).SpaceLimit, 0);

        w.PageControl1->setCurrentWidget(w.tsProjLoesch);
        // The delete page already names the newly selected project.
        QCOMPARE(w.tsProjLoesch->EdLoesch->text(), QStringLiteral("Neu"));
        messages.clear();
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(w.tsProjLoesch->BuLoesch, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList({QStringLiteral("Soll das Projekt Neu wirklich gelöscht werden?")}));
        // The delete question offers only Yes and No.
        QCOMPARE(messages.shown().first().buttons, TMsgDlgButtons::YesNo);
        QVERIFY(!t.FindGroup(QStringLiteral("Neu")));
        QVERIFY(!QFileInfo::exists(t.LocalFolder(QStringLiteral("Neu"))));
        // With the last project gone the placeholder returns and every page is emptied.
        QCOMPARE(Texts(w.LBProjekte), QStringList({QStringLiteral("keine Projekte")}));
        QCOMPARE(w.ProjectCount, 0);
        QCOMPARE(w.ProjectList.Count(), 0);
        QVERIFY(w.CurrentGroup.isEmpty());
        QVERIFY(w.tsProjLoesch->EdLoesch->text().isEmpty());
        QCOMPARE(w.tsProjMitglied->laProjektName->text(), QStringLiteral("Projekt: "));
        QCOMPARE(w.tsProjMitglied->LBMember->count(), 0);

        // Nothing selected any more.
        messages.clear();
        // With nothing selected the delete button refuses with an error before asking anything.
        QTest::mouseClick(w.tsProjLoesch->BuLoesch, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList({QStringLiteral("Markieren Sie zuerst ein Projekt")}));
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Error);
        // The change page opens empty and says what to do first.
        messages.clear();
        w.PageControl1->setCurrentWidget(w.tsOwner);
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(w.PageControl1->currentWidget(), w.tsOwner);
        // The change page shows the hint of what to do instead of a project name.
        QCOMPARE(w.tsOwner->laChangeProject->text(), TOwnerPage::NoProjectHint);
    }

    void handlersRefuseWithoutManageRight_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::newRow("create") << QStringLiteral("create");
        QTest::newRow("change") << QStringLiteral("change");
        QTest::newRow("delete") << QStringLiteral("delete");
    }

    // Behind the hidden pages the handlers check the right themselves: nothing reaches the network.
    void handlersRefuseWithoutManageRight()
    {
        // Which button is clicked after the manage right is withdrawn.
        QFETCH(QString, handler);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = t.w;
        // kunst is selected so change and delete have a target that could be touched.
        t.Select(QStringLiteral("kunst"));
        QPushButton* button = nullptr;
        if (handler == QLatin1String("create")) {
            t.FillNew(QStringLiteral("Neu"));
            button = w.tsProjektNeu->BuNeu;
        } else if (handler == QLatin1String("change")) {
            w.tsOwner->edChangeOwner->setText(kLehrer2);
            // The spin box is enabled by hand so the change carries a 7 MB limit that would show
            // if applied.
            w.tsOwner->chChangeSpace->setChecked(false);
            w.tsOwner->spChangeSpace->setEnabled(true);
            w.tsOwner->spChangeSpace->setValue(7);
            button = w.tsOwner->buChangeOwner;
        } else {
            button = w.tsProjLoesch->BuLoesch;
        }
        // The button is ready before the right is taken, so only the handler's own check can stop
        // it.
        QVERIFY(button->isEnabled());
        const int groups = t.GroupCount();
        const QStringList members = t.Members(QStringLiteral("kunst"));
        // Withdrawn after the pages were set up; the handlers must read the setting at click time.
        Settings().CanManageProjects = false;
        messages.clear();
        messages.answer(TModalResult::Yes);
        // click() emits the signal whatever the mouse position.
        button->click();
        // The refusal names the project root from the settings.
        QCOMPARE(messages.texts(), QStringList({ManageRefusedText(Settings().ProjectRoot)}));
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Error);
        QCOMPARE(t.GroupCount(), groups);
        QVERIFY(!QFileInfo::exists(t.LocalFolder(QStringLiteral("Neu"))));
        // kunst keeps folder, owner, members and its 0 limit; no new folder Neu appears.
        QVERIFY(QFileInfo::exists(t.LocalFolder(QStringLiteral("kunst"))));
        QCOMPARE(t.GroupAttribute(QStringLiteral("kunst"), QStringLiteral("Owner")),
                 FullName(QStringLiteral("Lehrer\\lehrer1")));
        QCOMPARE(t.Members(QStringLiteral("kunst")), members);
        QCOMPARE(t.FolderInfo(QStringLiteral("kunst")).SpaceLimit, 0);
        QCOMPARE(Texts(w.LBProjekte), QStringList({QStringLiteral("Chor"), QStringLiteral("kunst")}));
        QVERIFY(t.ListMatchesCatalogue());
    }

    void createOverExistingFolder_data()
    {
        // Rows cover a folder with a file, an empty folder, a folder named in other letter case
        // and a plain file.
        QTest::addColumn<QString>("existing"); // what lies in the project root; a trailing "/" makes a folder
        QTest::addColumn<QString>("file"); // a file inside it, if any
        QTest::newRow("folder with a file") << QStringLiteral("Alt/") << QStringLiteral("geheim.txt");
        QTest::newRow("empty folder") << QStringLiteral("Alt/") << QString();
        QTest::newRow("other letter case") << QStringLiteral("ALT/") << QStringLiteral("geheim.txt");
        QTest::newRow("a file of that name") << QStringLiteral("Alt") << QString();
    }

    // Another teacher's folder is not taken over: refused before anything is created or asked.
    void createOverExistingFolder()
    {
        QFETCH(QString, existing);
        QFETCH(QString, file);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        // local ends in "/" for folder rows, so the file name below is appended straight after it.
        const QString local = t.LocalFolder(QString()) + QLatin1Char('/') + existing;
        if (existing.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(local));
        } else {
            QFile blocker(local);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        if (!file.isEmpty()) {
            QFile secret(local + file);
            QVERIFY(secret.open(QIODevice::WriteOnly));
            secret.write("vertraulich");
        }
        const int groups = t.GroupCount();
        t.FillNew(QStringLiteral("Alt"));
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(t.w.tsProjektNeu->BuNeu, Qt::LeftButton);
        // The warning names the folder as Alt even for the ALT row, so the check ignores letter
        // case.
        QCOMPARE(messages.texts(), QStringList({FolderExistsText(Folder(QStringLiteral("Alt")))}));
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Warning);
        QVERIFY(!t.FindGroup(QStringLiteral("Alt")));
        QCOMPARE(t.GroupCount(), groups);
        // The entry is still there exactly once: the trailing "/" is chopped, e.g. "ALT/" becomes
        // "ALT", which must appear once.
        QCOMPARE(QDir(t.LocalFolder(QString()))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                     .count(QFileInfo(existing.chopped(existing.endsWith(QLatin1Char('/')) ? 1 : 0)).fileName()),
                 1);
        // The file inside is untouched, content and all.
        if (!file.isEmpty()) {
            QFile secret(local + file);
            QVERIFY(secret.open(QIODevice::ReadOnly));
            QCOMPARE(secret.readAll(), QByteArray("vertraulich"));
        }
        QCOMPARE(Texts(t.w.LBProjekte), QStringList({QStringLiteral("Chor"), QStringLiteral("kunst")}));
        QVERIFY(t.ListMatchesCatalogue());
    }

    void createFailsHalfWay_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<bool>("groupStays");
        // groupStays defaults to false: in every row but the last the undo removes the group too.
        const auto row = [](const char* name, const QStringList& failing, bool groupStays = false) {
            QTest::newRow(name) << failing << groupStays;
        };
        // Each row names one network step to fail, after the group exists.
        row("Owner", {QStringLiteral("Entry.SetFieldValue:Owner")});
        row("Description", {QStringLiteral("Entry.SetFieldValue:Description")});
        row("folder", {QStringLiteral("ForceDirectories")});
        row("flags", {QStringLiteral("Folder.SetDeleteInhibit")});
        row("folder owner", {QStringLiteral("Folder.SetOwner")});
        row("trustee", {QStringLiteral("Trustees.Add:") + Group(QStringLiteral("Neu"))});
        row("membership", {QStringLiteral("User.Memberships")});
        row("space limit", {QStringLiteral("Folder.SetSpaceLimit")});
        // The undo goes on past a step it cannot undo, and says which.
        row("group not removable", {QStringLiteral("Folder.SetSpaceLimit"), QStringLiteral("Entry.Children")}, true);
    }

    // A failure after the group was made takes back what this create made; no orphan, no list row.
    void createFailsHalfWay()
    {
        QFETCH(QStringList, failing);
        QFETCH(bool, groupStays);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"), CatalogueSchool(), true);
        const int groups = t.GroupCount();
        t.FillNew(QStringLiteral("Neu"));
        // The default 100 MB, so the retry below expects 102400 KB.
        QCOMPARE(t.w.tsProjektNeu->SpSpace->value(), 100);
        // Failures are set after FillNew, so they hit the create only.
        for (const QString& f : failing)
            t.Failures().insert(f);
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(t.w.tsProjektNeu->BuNeu, Qt::LeftButton);
        QVERIFY(!QApplication::overrideCursor());
        // Two dialogs: the confirmation and one error.
        QCOMPARE(messages.shown().size(), 2);
        QCOMPARE(messages.shown().last().type, TMsgDlgType::Error);
        const QString text = messages.lastText();
        // Nothing in the status bar claims the project is still being made, or was.
        QCOMPARE(t.w.statusBar()->currentMessage(), QString());
        // The failure first, then what was undone.
        QVERIFY2(text.startsWith(QStringLiteral("Testfehler bei ") + failing.first() + QLatin1Char('\r')),
                 qPrintable(text));
        const QString groupLine = QStringLiteral("die Gruppe Neu.Projekte.SCHULE");
        QVERIFY2(text.contains(QStringLiteral("Vom Projekt Neu wurde wieder entfernt:")), qPrintable(text));
        // The "Nicht rückgängig" line naming the group appears exactly when the group stayed.
        QVERIFY2(
            text.contains(QStringLiteral("Nicht rückgängig gemacht werden konnte:\r") + groupLine + QLatin1Char(':'))
                == groupStays,
            qPrintable(text));
        QCOMPARE(bool(t.FindGroup(QStringLiteral("Neu"))), groupStays);
        // One group more only in the row where the group could not be removed.
        QCOMPARE(t.GroupCount(), groups + (groupStays ? 1 : 0));
        // The folder is gone in every row, even where the group stays.
        QVERIFY(!QFileInfo::exists(t.LocalFolder(QStringLiteral("Neu"))));
        QCOMPARE(Texts(t.w.LBProjekte), QStringList({QStringLiteral("Chor"), QStringLiteral("kunst")}));
        QVERIFY(t.ListMatchesCatalogue());

        // Once the network works again the same name can be created.
        if (groupStays)
            return;
        t.Failures().clear();
        messages.clear();
        t.FillNew(QStringLiteral("Neu"));
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(t.w.tsProjektNeu->BuNeu, Qt::LeftButton);
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(t.FindGroup(QStringLiteral("Neu")));
        // The retry gets the full 100 MB: 100 × 1024 = 102400 KB.
        QCOMPARE(t.FolderInfo(QStringLiteral("Neu")).SpaceLimit, 102400);
        QVERIFY(t.ListMatchesCatalogue());
    }

    void failedSelection_data()
    {
        QTest::addColumn<bool>("membersUnreadable"); // otherwise the folder is missing
        QTest::newRow("folder missing") << false;
        QTest::newRow("members unreadable") << true;
    }

    // The details of kunst fail half way after Chor was shown: no page goes on naming Chor, the
    // change click touches neither project, and deleting removes kunst's group and row only.
    void failedSelection()
    {
        QFETCH(bool, membersUnreadable);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"), CatalogueSchool(), true);
        TFProjekt& w = t.w;
        // The window opens with Chor, the first project, shown on the pages.
        QCOMPARE(w.tsOwner->laChangeProject->text(), QStringLiteral("Chor"));
        const QStringList chorMembers = t.Members(QStringLiteral("Chor"));
        // Either the member lookup fails on the network, or kunst's folder is removed so reading
        // its details fails.
        if (membersUnreadable)
            t.Failures().insert(QStringLiteral("UsrGrp.FindGroup"));
        else
            QVERIFY(QDir(t.LocalFolder(QStringLiteral("kunst"))).removeRecursively());
        t.Select(QStringLiteral("kunst"));
        // Selecting kunst shows one error.
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Error);
        // kunst is still the selection and the group, and the member and delete pages name it.
        QCOMPARE(w.SelectedProjectItem()->text(), QStringLiteral("kunst"));
        QCOMPARE(w.CurrentGroup, Group(QStringLiteral("kunst")));
        QCOMPARE(w.tsProjMitglied->laProjektName->text(), QStringLiteral("Projekt: kunst"));
        QCOMPARE(w.tsProjLoesch->EdLoesch->text(), QStringLiteral("kunst"));
        // Nothing of Chor's details survives: no owner, no limit, no Chor member such as
        // schueler1.
        QVERIFY(!w.tsOwner->laChangeProject->text().contains(QStringLiteral("Chor")));
        QVERIFY(!w.LaOwner->text().contains(QStringLiteral("lehrer")));
        QCOMPARE(w.laSpace->text(), QString());
        for (int i = 0; i < w.tsProjMitglied->LBMember->count(); ++i)
            QVERIFY(!w.tsProjMitglied->LBMember->item(i)->text().startsWith(QStringLiteral("schueler1")));

        // The change button enabled from before does not reach any project.
        TOwnerPage& p = *w.tsOwner;
        p.edChangeOwner->setText(kLehrer2);
        p.chChangeSpace->setChecked(false);
        p.spChangeSpace->setEnabled(true);
        p.spChangeSpace->setValue(9);
        // The button is forced on, as if left enabled from Chor.
        p.buChangeOwner->setEnabled(true);
        messages.clear();
        p.buChangeOwner->click();
        // The change refuses as if nothing were selected; neither project's owner, members or
        // limit changes.
        QCOMPARE(messages.texts(), QStringList({QStringLiteral("Markieren Sie zuerst ein Projekt")}));
        const QString lehrer1 = FullName(QStringLiteral("Lehrer\\lehrer1"));
        for (const QString& name : {QStringLiteral("Chor"), QStringLiteral("kunst")})
            QCOMPARE(t.GroupAttribute(name, QStringLiteral("Owner")), lehrer1);
        QCOMPARE(t.Members(QStringLiteral("Chor")), chorMembers);
        // Chor keeps its 2 MB limit, 2048 KB.
        QCOMPARE(t.FolderInfo(QStringLiteral("Chor")).SpaceLimit, 2048);
        QCOMPARE(w.ProjectList.Find(QStringLiteral("Chor"))->OwnerName, QStringLiteral("lehrer1"));

        // Failures are cleared so the delete can run; it must remove kunst and nothing of Chor.
        t.Failures().clear();
        messages.clear();
        messages.answer(TModalResult::Yes);
        w.tsProjLoesch->BuLoesch->click();
        QCOMPARE(messages.texts(), QStringList({DeleteProjectQuestion(QStringLiteral("kunst"))}));
        QVERIFY(!t.FindGroup(QStringLiteral("kunst")));
        QVERIFY(t.FindGroup(QStringLiteral("Chor")));
        QCOMPARE(Texts(w.LBProjekte), QStringList({QStringLiteral("Chor")}));
        QVERIFY(t.ListMatchesCatalogue());
    }

    void deletedProjectLeavesThePages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("neighbour");
        // The administrator sees more projects, so kunst is a middle row and Theater the last;
        // Ohne is a project the failed change could hit.
        QTest::newRow("middle row") << QStringLiteral("kunst") << QStringLiteral("Ohne");
        QTest::newRow("last row") << QStringLiteral("Theater") << QStringLiteral("Ohne");
    }

    // After a deletion no page names the project, and "Ändern" changes no neighbour.
    void deletedProjectLeavesThePages()
    {
        QFETCH(QString, name);
        QFETCH(QString, neighbour);
        MessageRecorder messages;
        TPages t(QStringLiteral("ADMIN.DIENSTE.SCHULE"));
        TFProjekt& w = t.w;
        // The neighbour gets 100 MB, so a change applied to it would show.
        t.w.NDK->SetSpaceLimit(Folder(neighbour), 102400);
        t.Select(name);
        w.PageControl1->setCurrentWidget(w.tsProjLoesch);
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(w.tsProjLoesch->BuLoesch, Qt::LeftButton);
        QVERIFY(!t.FindGroup(name));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Projekt %1 gelöscht").arg(name));
        // After a delete no row is selected, whichever row was removed.
        QVERIFY(!w.SelectedProjectItem());
        QVERIFY(w.tsProjLoesch->EdLoesch->text().isEmpty());
        QVERIFY(w.tsOwner->laChangeProject->text() != name);
        QVERIFY(t.ListMatchesCatalogue());

        TOwnerPage& p = *w.tsOwner;
        // The space change is forced ready with 300 MB; it must not reach the neighbour.
        p.chChangeSpace->setChecked(false);
        p.spChangeSpace->setEnabled(true);
        p.spChangeSpace->setValue(300);
        p.buChangeOwner->setEnabled(true);
        messages.clear();
        p.buChangeOwner->click();
        // The change refuses as if nothing were selected.
        QCOMPARE(messages.texts(), QStringList({QStringLiteral("Markieren Sie zuerst ein Projekt")}));
        QCOMPARE(t.FolderInfo(neighbour).SpaceLimit, 102400);
        messages.clear();
        // Delete again refuses too, and the neighbour survives.
        w.tsProjLoesch->BuLoesch->click();
        QCOMPARE(messages.texts(), QStringList({QStringLiteral("Markieren Sie zuerst ein Projekt")}));
        QVERIFY(t.FindGroup(neighbour));
    }

    void settingsChangedMidRun_data()
    {
        QTest::addColumn<bool>("deleting"); // otherwise the owner changes
        QTest::newRow("change owner") << false;
        QTest::newRow("delete") << true;
    }

    // A project's group and folder are those catalogued for it, whatever the settings say now.
    void settingsChangedMidRun()
    {
        QFETCH(bool, deleting);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = t.w;
        t.Select(QStringLiteral("kunst"));
        // The unit and root now point elsewhere; change and delete must still act on kunst's
        // catalogued group and folder.
        Settings().ProjectsOU = FullName(QStringLiteral("Lehrer"));
        Settings().ProjectRoot = QStringLiteral("\\\\SRV1\\DATA");
        messages.answer(TModalResult::Yes);
        if (deleting) {
            w.tsProjLoesch->BuLoesch->click();
            QCOMPARE(messages.texts(), QStringList({DeleteProjectQuestion(QStringLiteral("kunst"))}));
            QVERIFY(!t.FindGroup(QStringLiteral("kunst")));
            QVERIFY(!QFileInfo::exists(t.LocalFolder(QStringLiteral("kunst"))));
            QVERIFY(t.ListMatchesCatalogue());
            return;
        }
        w.tsOwner->edChangeOwner->setText(kLehrer2);
        w.tsOwner->buChangeOwner->click();
        // The change asks the hand-over question once, then the new owner is set on attribute,
        // membership and folder.
        QCOMPARE(messages.texts(), QStringList({HandOverToLehrer2(QStringLiteral("kunst"))}));
        const QString lehrer2 = FullName(QStringLiteral("Lehrer\\lehrer2"));
        QCOMPARE(t.GroupAttribute(QStringLiteral("kunst"), QStringLiteral("Owner")), lehrer2);
        QVERIFY(t.Members(QStringLiteral("kunst")).contains(lehrer2));
        QCOMPARE(t.FolderInfo(QStringLiteral("kunst")).Owner, lehrer2);
        QCOMPARE(w.LaOwner->text(), QStringLiteral("Projekteigentümer lehrer2"));
    }

    void ownerOnlyChangeKeepsRestriction_data()
    {
        QTest::addColumn<int>("limitKB");
        QTest::addColumn<int>("shownMB");
        QTest::addColumn<int>("setMB"); // -1: the space controls are left alone
        QTest::addColumn<int>("expectedKB");
        // The page shows whole MB, rounded up: 1500 KB is 1.46 MB, shown as 2; 500 KB is shown as
        // 1. Only an edit of the spin box changes the stored limit, e.g. 3 MB gives 3072 KB.
        QTest::newRow("1500 KB") << 1500 << 2 << -1 << 1500;
        QTest::newRow("500 KB") << 500 << 1 << -1 << 500;
        QTest::newRow("500 KB changed to 3 MB") << 500 << 1 << 3 << 3072;
    }

    void ownerOnlyChangeKeepsRestriction()
    {
        QFETCH(int, limitKB);
        QFETCH(int, shownMB);
        QFETCH(int, setMB);
        QFETCH(int, expectedKB);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        // The limit set in KB, not in whole MB.
        t.w.NDK->SetSpaceLimit(Folder(QStringLiteral("Chor")), limitKB);
        // Selecting kunst first makes the Chor click a real change, so the page reads Chor's new
        // limit.
        t.Select(QStringLiteral("kunst"));
        t.Select(QStringLiteral("Chor"));
        TOwnerPage& p = *t.w.tsOwner;
        // A restricted project leaves the box unticked.
        QVERIFY(!p.chChangeSpace->isChecked());
        QCOMPARE(p.spChangeSpace->value(), shownMB);
        p.edChangeOwner->setText(kLehrer2);
        if (setMB >= 0)
            p.spChangeSpace->setValue(setMB);
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(p.buChangeOwner, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList({HandOverToLehrer2(QStringLiteral("Chor"))}));
        QCOMPARE(t.GroupAttribute(QStringLiteral("Chor"), QStringLiteral("Owner")),
                 FullName(QStringLiteral("Lehrer\\lehrer2")));
        // An owner-only change keeps the exact KB, not the shown MB × 1024.
        QCOMPARE(t.FolderInfo(QStringLiteral("Chor")).SpaceLimit, expectedKB);
    }

    void failedDeletionRestoresFlags_data()
    {
        QTest::addColumn<QString>("flags");
        // Every mix of delete and rename inhibit; each must come back as it was.
        QTest::newRow("both") << QStringLiteral("+DI +RI");
        QTest::newRow("delete inhibit") << QStringLiteral("+DI -RI");
        QTest::newRow("rename inhibit") << QStringLiteral("-DI +RI");
        QTest::newRow("none") << QStringLiteral("-DI -RI");
    }

    // The file server refuses the folder (a file in a dot folder): it keeps the protection it had.
    void failedDeletionRestoresFlags()
    {
        QFETCH(QString, flags);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        const QString local = t.LocalFolder(QStringLiteral("kunst"));
        // A file in a dot folder makes the file server refuse to remove the folder, so the delete
        // fails after its flags were touched.
        QVERIFY(QDir().mkpath(local + QStringLiteral("/.cache")));
        QFile keep(local + QStringLiteral("/.cache/keep"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        t.w.NDK->SetFolderFlags(Folder(QStringLiteral("kunst")), flags);
        t.Select(QStringLiteral("kunst"));
        messages.answer(TModalResult::Yes);
        t.w.tsProjLoesch->BuLoesch->click();
        QCOMPARE(messages.shown().last().type, TMsgDlgType::Error);
        QVERIFY(t.FindGroup(QStringLiteral("kunst")));
        const embedded::TFolderInfo info = t.FolderInfo(QStringLiteral("kunst"));
        QCOMPARE(info.DeleteInhibit, flags.contains(QStringLiteral("+DI")));
        QCOMPARE(info.RenameInhibit, flags.contains(QStringLiteral("+RI")));
        // The flags read back as the same string that was set.
        QCOMPARE(t.w.NDK->GetFolderFlags(Folder(QStringLiteral("kunst"))), flags);
    }

    void newPageSpace_data()
    {
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<int>("configured");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("boxEnabled");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        // Configured limits are in KB: 102400 is 100 MB. An editor may go up to MaxSpaceMegabytes;
        // a user only to the configured 100 MB, and with nothing configured the box starts ticked
        // at 0.
        QTest::newRow("editor, 100 MB") << true << 102400 << false << true << 100 << MaxSpaceMegabytes;
        QTest::newRow("user, 100 MB") << false << 102400 << false << false << 100 << 100;
        QTest::newRow("user, none") << false << 0 << true << true << 0 << MaxSpaceMegabytes;
    }

    void newPageSpace()
    {
        QFETCH(bool, canEdit);
        QFETCH(int, configured);
        QFETCH(bool, ticked);
        QFETCH(bool, boxEnabled);
        QFETCH(int, value);
        QFETCH(int, maximum);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        // Changed before the page opens, so it reads them when shown.
        Settings().CanEditSettings = canEdit;
        Settings().ConfiguredSpaceLimit = configured;
        t.w.PageControl1->setCurrentWidget(t.w.tsProjektNeu);
        TProjektNeuPage& p = *t.w.tsProjektNeu;
        QCOMPARE(p.chSpace->isChecked(), ticked);
        QCOMPARE(p.chSpace->isEnabled(), boxEnabled);
        QCOMPARE(p.SpSpace->value(), value);
        QCOMPARE(p.SpSpace->maximum(), maximum);
        QCOMPARE(p.SpSpace->isEnabled(), !ticked);
        // A disabled spin box takes the form colour; an enabled one is white.
        const QColor base = p.SpSpace->palette().color(QPalette::Base);
        QCOMPARE(base, ticked ? QColor::fromRgb(Settings().FormColor) : QColor(Qt::white));
        // A user without CanEditSettings cannot go beyond the configured limit.
        p.SpSpace->setValue(maximum == MaxSpaceMegabytes ? 5000 : 500);
        QCOMPARE(p.SpSpace->value(), maximum == MaxSpaceMegabytes ? 5000 : maximum);
    }

    // New owner chosen with the picker and a new restriction: attribute, folder owner, membership,
    // limit, and the catalogue entry follow.
    void changeOwnerAndLimit()
    {
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = t.w;
        t.Select(QStringLiteral("kunst"));
        w.PageControl1->setCurrentWidget(w.tsOwner);
        TOwnerPage& p = *w.tsOwner;
        QCOMPARE(p.laChangeProject->text(), QStringLiteral("kunst"));
        QCOMPARE(p.laChangeOwner->text(), QStringLiteral("lehrer1"));
        // Nothing changed yet, so the change button is off.
        QVERIFY(!p.buChangeOwner->isEnabled());
        TouBrowser::AnswerNext(FullName(QStringLiteral("Lehrer\\lehrer2")));
        QTest::mouseClick(p.spChangeOwner, Qt::LeftButton);
        QCOMPARE(p.edChangeOwner->text(), kLehrer2);
        QVERIFY(p.buChangeOwner->isEnabled());
        // kunst is unrestricted, so its box starts ticked; this click unticks it and enables the
        // spin box.
        ClickBox(p.chChangeSpace);
        QVERIFY(p.spChangeSpace->isEnabled());
        p.spChangeSpace->setValue(30);
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(p.buChangeOwner, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList({HandOverToLehrer2(QStringLiteral("kunst"))}));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Projekt kunst geändert"));

        const QString lehrer1 = FullName(QStringLiteral("Lehrer\\lehrer1"));
        const QString lehrer2 = FullName(QStringLiteral("Lehrer\\lehrer2"));
        QCOMPARE(t.GroupAttribute(QStringLiteral("kunst"), QStringLiteral("Owner")), lehrer2);
        QCOMPARE(t.FolderInfo(QStringLiteral("kunst")).Owner, lehrer2);
        // 30 MB × 1024 = 30720 KB.
        QCOMPARE(t.FolderInfo(QStringLiteral("kunst")).SpaceLimit, 30720);
        // The previous owner stays a member.
        QCOMPARE(t.Members(QStringLiteral("kunst")), QStringList({lehrer1, lehrer2}));
        // The member page lists both owners by their dotted names.
        QCOMPARE(Texts(w.tsProjMitglied->LBMember), QStringList({kLehrer1, kLehrer2}));
        const TProjectPtr entry = w.ProjectList.Find(QStringLiteral("kunst"));
        QCOMPARE(entry->OwnerName, QStringLiteral("lehrer2"));
        QCOMPARE(entry->SpaceLimitKB.load(), 30720);
        QCOMPARE(w.laSpace->text(), QStringLiteral("Platzbeschränkung: 30 MB"));
        QCOMPARE(w.LaOwner->text(), QStringLiteral("Projekteigentümer lehrer2"));
        // The owner edit is cleared and the label names the new owner.
        QVERIFY(p.edChangeOwner->text().isEmpty());
        QCOMPARE(p.laChangeOwner->text(), QStringLiteral("lehrer2"));
    }

    void handOverAsks_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<TModalResult>("answer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("handedOver");
        const QStringList losing = {HandOverToLehrer2(QStringLiteral("kunst"))};
        // The owner is told she loses the project; No keeps it, Yes hands it over.
        QTest::newRow("owner says no") << QStringLiteral("lehrer1.Lehrer.SCHULE") << TModalResult::No << losing
                                       << false;
        QTest::newRow("owner says yes") << QStringLiteral("lehrer1.Lehrer.SCHULE") << TModalResult::Yes << losing
                                        << true;
        // An administrator keeps every project: nothing to lose, nothing asked.
        QTest::newRow("administrator") << QStringLiteral("ADMIN.DIENSTE.SCHULE") << TModalResult::No << QStringList()
                                       << true;
    }

    // A hand-over that takes the project away from the user is asked first, saying so.
    void handOverAsks()
    {
        QFETCH(QString, user);
        QFETCH(TModalResult, answer);
        QFETCH(QStringList, asked);
        QFETCH(bool, handedOver);
        MessageRecorder messages;
        TPages t(user);
        TFProjekt& w = t.w;
        t.Select(QStringLiteral("kunst"));
        w.PageControl1->setCurrentWidget(w.tsOwner);
        TOwnerPage& p = *w.tsOwner;
        TouBrowser::AnswerNext(FullName(QStringLiteral("Lehrer\\lehrer2")));
        QTest::mouseClick(p.spChangeOwner, Qt::LeftButton);
        messages.answer(answer);
        QTest::mouseClick(p.buChangeOwner, Qt::LeftButton);
        QCOMPARE(messages.texts(), asked);
        // The question says the user can no longer change the project afterwards.
        if (!asked.isEmpty())
            QVERIFY(messages.lastText().contains(QStringLiteral("Sie können das Projekt danach nicht mehr ändern")));
        QCOMPARE(t.GroupAttribute(QStringLiteral("kunst"), QStringLiteral("Owner")),
                 FullName(handedOver ? QStringLiteral("Lehrer\\lehrer2") : QStringLiteral("Lehrer\\lehrer1")));
        QCOMPARE(w.ProjectList.Find(QStringLiteral("kunst"))->OwnerName,
                 handedOver ? QStringLiteral("lehrer2") : QStringLiteral("lehrer1"));
    }

    // The restriction lifted by the box; an owner who is a member already is not added twice.
    void liftRestrictionOwnerAlreadyMember()
    {
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        TFProjekt& w = t.w;
        TOwnerPage& p = *w.tsOwner;
        w.PageControl1->setCurrentWidget(&p);
        // Chor is shown from the start with its 2 MB limit.
        QCOMPARE(p.laChangeProject->text(), QStringLiteral("Chor"));
        QVERIFY(!p.chChangeSpace->isChecked());
        QCOMPARE(p.spChangeSpace->value(), 2);
        const QStringList members = t.Members(QStringLiteral("Chor"));
        // Ticking self-owner fills in lehrer1; unticking leaves the text, so the owner is still
        // lehrer1.
        ClickBox(p.chChangeOwner);
        QCOMPARE(p.edChangeOwner->text(), kLehrer1);
        ClickBox(p.chChangeOwner);
        QCOMPARE(p.edChangeOwner->text(), kLehrer1);
        // Ticking the space box lifts Chor's restriction.
        ClickBox(p.chChangeSpace);
        QTest::mouseClick(p.buChangeOwner, Qt::LeftButton);
        // No question: the owner stays the user, so nothing is lost.
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(t.FolderInfo(QStringLiteral("Chor")).SpaceLimit, 0);
        // lehrer1 is a member already and is not added a second time.
        QCOMPARE(t.Members(QStringLiteral("Chor")), members);
        QCOMPARE(w.tsProjMitglied->LBMember->count(), members.size());
        QCOMPARE(w.laSpace->text(), QString());
        QCOMPARE(w.ProjectList.Find(QStringLiteral("Chor"))->SpaceLimitKB.load(), 0);
        // The box stays ticked and the spin box off after the change.
        QVERIFY(p.chChangeSpace->isChecked());
        QVERIFY(!p.spChangeSpace->isEnabled());
    }

    void changePageBounds_data()
    {
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<int>("chorLimitKB");
        QTest::addColumn<QStringList>("selections");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("boxEnabled");
        QTest::addColumn<int>("maximum");
        const QStringList chor = {QStringLiteral("Chor")};
        const QStringList kunstAfterChor = {QStringLiteral("Chor"), QStringLiteral("kunst")};
        // A user's maximum is the configured 100 MB, or the project's own limit when that is
        // higher: 204800 KB gives 200. An unrestricted project starts ticked with the box enabled
        // whatever was shown before.
        QTest::newRow("editor, restricted") << true << 2048 << chor << false << true << MaxSpaceMegabytes;
        QTest::newRow("editor, unrestricted") << true << 2048 << kunstAfterChor << true << true << MaxSpaceMegabytes;
        QTest::newRow("user, below configured") << false << 2048 << chor << false << false << 100;
        QTest::newRow("user, above configured") << false << 204800 << chor << false << false << 200;
        // The same for an unrestricted project whichever project was shown before.
        QTest::newRow("user, unrestricted after restricted") << false << 2048 << kunstAfterChor << true << true << 100;
    }

    void changePageBounds()
    {
        QFETCH(bool, canEdit);
        QFETCH(int, chorLimitKB);
        QFETCH(QStringList, selections);
        QFETCH(bool, ticked);
        QFETCH(bool, boxEnabled);
        QFETCH(int, maximum);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        Settings().CanEditSettings = canEdit;
        // Set before the selections so the page reads this limit.
        t.w.NDK->SetSpaceLimit(Folder(QStringLiteral("Chor")), chorLimitKB);
        for (const QString& name : selections)
            t.Select(name);
        TOwnerPage& p = *t.w.tsOwner;
        QCOMPARE(p.chChangeSpace->isChecked(), ticked);
        QCOMPARE(p.chChangeSpace->isEnabled(), boxEnabled);
        QCOMPARE(p.spChangeSpace->maximum(), maximum);
        QCOMPARE(p.spChangeSpace->isEnabled(), !ticked);
        // Shown in whole MB: 2048 / 1024 is 2, 204800 / 1024 is 200; ticked means 0.
        QCOMPARE(p.spChangeSpace->value(), ticked ? 0 : chorLimitKB / 1024);
        // Just selecting leaves the change button off, and nothing is asked.
        QVERIFY(!p.buChangeOwner->isEnabled());
        QCOMPARE(messages.texts(), QStringList());
    }

    // A user without CanEditSettings puts the configured maximum on an unrestricted project.
    void userRestrictsUnrestrictedProject()
    {
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        Settings().CanEditSettings = false;
        t.Select(QStringLiteral("kunst"));
        TOwnerPage& p = *t.w.tsOwner;
        // Unticking lifts nothing; it enables the spin box for a new limit.
        ClickBox(p.chChangeSpace);
        p.spChangeSpace->setValue(1000);
        // 1000 is clipped to the configured 100 MB.
        QCOMPARE(p.spChangeSpace->value(), 100);
        const QStringList members = t.Members(QStringLiteral("kunst"));
        QTest::mouseClick(p.buChangeOwner, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList());
        // 100 MB × 1024 = 102400 KB.
        QCOMPARE(t.FolderInfo(QStringLiteral("kunst")).SpaceLimit, 102400);
        // Only the restriction changed.
        QCOMPARE(t.GroupAttribute(QStringLiteral("kunst"), QStringLiteral("Owner")),
                 FullName(QStringLiteral("Lehrer\\lehrer1")));
        QCOMPARE(t.Members(QStringLiteral("kunst")), members);
        // Now restricted: it cannot be lifted again by this user.
        QVERIFY(!p.chChangeSpace->isEnabled());
        QCOMPARE(p.spChangeSpace->maximum(), 100);
    }

    void deleteRights_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("owner") << QStringLiteral("lehrer1.Lehrer.SCHULE") << true;
        QTest::newRow("ADMIN") << QStringLiteral("ADMIN.DIENSTE.SCHULE") << true;
        // sysadmin got S on the Projekte unit in WithSchoolRights and may delete kunst like ADMIN.
        QTest::newRow("admin in small letters") << QStringLiteral("sysadmin.Lehrer.SCHULE") << true;
        // Sees every project through DIENSTE, but may delete only its own.
        QTest::newRow("DIENSTE, not owner") << QStringLiteral("hausmeister.DIENSTE.SCHULE") << false;
    }

    void deleteRights()
    {
        QFETCH(QString, user);
        QFETCH(bool, deleted);
        MessageRecorder messages;
        TPages t(user);
        t.Select(QStringLiteral("kunst"));
        t.w.PageControl1->setCurrentWidget(t.w.tsProjLoesch);
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(t.w.tsProjLoesch->BuLoesch, Qt::LeftButton);
        // Group, folder, list row and catalogue entry go together, or all stay.
        QCOMPARE(bool(t.FindGroup(QStringLiteral("kunst"))), !deleted);
        QCOMPARE(QFileInfo::exists(t.LocalFolder(QStringLiteral("kunst"))), !deleted);
        QCOMPARE(t.w.LBProjekte->findItems(QStringLiteral("kunst"), Qt::MatchExactly).isEmpty(), deleted);
        QCOMPARE(bool(t.w.ProjectList.Find(QStringLiteral("kunst"))), !deleted);
        if (!deleted) {
            QCOMPARE(messages.texts(), QStringList({DeleteRefusedText()}));
            // After a refusal the delete page still names kunst.
            QCOMPARE(t.w.tsProjLoesch->EdLoesch->text(), QStringLiteral("kunst"));
        }
    }

    void deleteFolders_data()
    {
        QTest::addColumn<QStringList>("entries"); // a trailing "/" makes a folder
        QTest::addColumn<bool>("missingFolder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("deleted");
        // Any entry counts, including a hidden file and an empty sub-folder, and refuses the
        // delete with this text.
        const QString notEmpty = FolderNotEmptyText(Folder(QStringLiteral("kunst")), QStringLiteral("kunst"));
        QTest::newRow("empty") << QStringList() << false << QString() << true;
        // A missing folder is no reason to refuse; the group is removed anyway.
        QTest::newRow("missing folder") << QStringList() << true << QString() << true;
        QTest::newRow("one file") << QStringList({QStringLiteral("bild.png")}) << false << notEmpty << false;
        QTest::newRow("hidden file") << QStringList({QStringLiteral(".x")}) << false << notEmpty << false;
        QTest::newRow("empty sub-folder") << QStringList({QStringLiteral("sub/")}) << false << notEmpty << false;
        // Passes the check, but the file server refuses to remove a folder that is not empty.
        QTest::newRow("dot folder with a file")
            << QStringList({QStringLiteral(".cache/keep")}) << false << QStringLiteral("nicht leer") << false;
    }

    void deleteFolders()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, missingFolder);
        QFETCH(QString, message);
        QFETCH(bool, deleted);
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        const QString local = t.LocalFolder(QStringLiteral("kunst"));
        // The inhibit flags are set so the delete has to clear them first.
        t.w.NDK->SetFolderFlags(Folder(QStringLiteral("kunst")), QStringLiteral("+DI +RI"));
        if (missingFolder)
            QVERIFY(QDir(local).removeRecursively());
        for (const QString& e : entries) {
            const QString path = local + QLatin1Char('/') + e;
            if (e.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(path));
            } else {
                // Creates the parent for nested entries such as ".cache/keep".
                QDir().mkpath(QFileInfo(path).path());
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("Daten");
            }
        }
        t.Select(QStringLiteral("kunst"));
        // A missing folder fails the details' restriction read, after the delete page got the name.
        messages.clear();
        t.w.PageControl1->setCurrentWidget(t.w.tsProjLoesch);
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(t.w.tsProjLoesch->BuLoesch, Qt::LeftButton);
        // The hourglass is gone whether the delete worked or not.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(bool(t.FindGroup(QStringLiteral("kunst"))), !deleted);
        QCOMPARE(t.w.LBProjekte->findItems(QStringLiteral("kunst"), Qt::MatchExactly).isEmpty(), deleted);
        if (deleted) {
            QVERIFY(!QFileInfo::exists(local));
            // The earlier messages were cleared, so only the delete question remains.
            QVERIFY2(messages.texts().size() == 1, qPrintable(messages.texts().join(QLatin1Char('|'))));
            QCOMPARE(messages.texts(),
                     QStringList({QStringLiteral("Soll das Projekt kunst wirklich gelöscht werden?")}));
            return;
        }
        // Each refusing row shows its error text last.
        QVERIFY2(messages.lastText().contains(message), qPrintable(messages.lastText()));
        QCOMPARE(messages.shown().last().type, TMsgDlgType::Error);
        QVERIFY(bool(t.w.ProjectList.Find(QStringLiteral("kunst"))));
        // No file is ever removed.
        for (const QString& e : entries)
            QVERIFY2(QFileInfo::exists(local + QLatin1Char('/') + e), qPrintable(e));
    }

    void memoTakesWindowColour()
    {
        MessageRecorder messages;
        TPages t(QStringLiteral("lehrer1.Lehrer.SCHULE"));
        // The memo takes the form colour as its background and warns that only empty folders can
        // be deleted.
        QCOMPARE(t.w.tsProjLoesch->Memo1->palette().color(QPalette::Base), QColor::fromRgb(Settings().FormColor));
        QCOMPARE(t.w.tsProjLoesch->Memo1->toPlainText(),
                 QStringLiteral("Achtung !!!\n\nProjekte können nur gelöscht werden, wenn der Projektordner leer ist.\n"
                                "Löschen Sie zunächst alle Dateien und Unterverzeichnisse."));
    }

    // Input given during the wait is dropped, not handed on afterwards; timers still run.
    void waitDropsInput()
    {
        // A plain window, not the project window: only WaitWithoutInput is tested here.
        QWidget window;
        auto* edit = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool timerRan = false;
        // The zero timer fires inside the wait, proving timers still run there; it types and
        // double-clicks into the edit.
        QTimer::singleShot(0, &window, [&] {
            timerRan = true;
            QTest::keyClicks(edit, QStringLiteral("abc"));
            QTest::mouseDClick(edit, Qt::LeftButton);
        });
        // Blocks for the given time while dropping input.
        WaitWithoutInput(20);
        QVERIFY(timerRan);
        // Any input held back would be handed on now; the edit must stay empty.
        QApplication::processEvents();
        QCOMPARE(edit->text(), QString());
    }
};

// TestPages is declared with Q_OBJECT in this file, so the moc output included below must be
// compiled with it.
VELMORA_GUITEST_MAIN(TestPages)
#include "PagesTest.moc"
