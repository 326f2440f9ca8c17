// SPDX-License-Identifier: GPL-3.0-or-later
// The entry picker: which entries may be chosen, the start of browsing, and reading one level at a time.
#include "directory/OUBrowser_U.h"
#include "directory/ndk_u.h"
#include "platform/network/controls/NWDir.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// lehrer1 may delete entries below Schueler: a test removes a class while the view is open.
QByteArray School()
{
    // Besides the trustee right, the data carries person-name attributes for the Lehrer users;
    // only one of them has a given name. The units are listed here as Lehrer, Schueler, Projekte,
    // while the view shows them sorted.
    return R"({
  "tree": "NETZ",
  "objects": [
    {"name": "SCHULE", "class": "Organization", "children": [
      {"name": "Lehrer", "class": "Organizational Unit", "children": [
        {"name": "lehrer1", "class": "User", "attributes": {"Surname": "Bauer", "Given Name": "Petra"}},
        {"name": "Lehrer2", "class": "User", "attributes": {"Surname": "Weber"}}]},
      {"name": "Schueler", "class": "Organizational Unit", "entryTrustees": {"lehrer1.Lehrer.SCHULE": "D"},
       "children": [
        {"name": "5a", "class": "Organizational Unit", "children": [{"name": "schueler1", "class": "User"}]},
        {"name": "6b", "class": "Organizational Unit"}]},
      {"name": "Projekte", "class": "Organizational Unit", "children": [
        {"name": "Chor", "class": "Group"}]}]}]
})";
}

// The C++ escapes make this the tree prefix with two leading backslashes.
const QString kTree = QStringLiteral("NDS:\\\\NETZ");
QString Full(const QString& path)
{
    // Full("Lehrer\\Lehrer2") gives the tree prefix, then \SCHULE\Lehrer\Lehrer2. An empty path
    // gives the organization itself, with no trailing backslash.
    return kTree + QStringLiteral("\\SCHULE") + (path.isEmpty() ? QString() : QStringLiteral("\\") + path);
}

QStringList Children(const QTreeWidgetItem* node)
{
    QStringList names;
    // A null node yields an empty list, because the node is tested in the loop condition.
    for (int i = 0; node && i < node->childCount(); ++i)
        names << node->child(i)->text(0);
    return names;
}

// The three picker set-ups the tests drive, matching real callers' settings.
enum TCaller { OwnerPicker, MemberContainerPicker, AnyClass };

void Configure(TouBrowser& dlg, TCaller caller)
{
    // The owner picker starts at the Lehrer unit and allows only users, not the base. The
    // container picker starts at "[root]" and allows only containers. AnyClass leaves
    // AllowedClasses and BaseSelectable untouched, and the "empty allowed list" rows rely on that.
    switch (caller) {
    case OwnerPicker:
        dlg.Base = Full(QStringLiteral("Lehrer"));
        dlg.ClassFilter = QStringLiteral("User,Organizational Unit,Organization,Top");
        dlg.AllowedClasses = QStringLiteral("User");
        dlg.BaseSelectable = false;
        break;
    case MemberContainerPicker:
        dlg.Base = QStringLiteral("[root]");
        dlg.ClassFilter = QStringLiteral("Organization,Organizational Unit");
        dlg.AllowedClasses = QStringLiteral("Organizational Unit,Organization");
        dlg.BaseSelectable = false;
        break;
    case AnyClass:
        dlg.Base = Full(QString());
        dlg.ClassFilter = QStringLiteral("User,Group,Organizational Unit");
        break;
    }
    // All callers read one level per opening.
    dlg.SetExpandMode(1);
}

} // namespace

class TestPicker : public QObject
{
    Q_OBJECT
private:
    // Declared first, so it is destroyed last: the network files stay on disk until the network
    // and the NDK built on them are gone.
    QTemporaryDir m_dir;
    std::shared_ptr<TEmbeddedBackend> m_net;
    // Built on m_net once, in initTestCase, and shared by the slots; expandModes builds its own
    // instead.
    std::unique_ptr<TNDK> m_ndk;

    // Runs the picker as a caller does and clicks the entries in order; returns the dialog's result.
    int Pick(TCaller caller, const QStringList& clicks, QString& selection, QString& shown, bool& okEnabled)
    {
        TouBrowser dlg(*m_ndk);
        Configure(dlg, caller);
        // The answer runs with the open dialog and returns the result exec should report. It
        // clicks each entry in turn, then reads the OK button and the selection line.
        TouBrowser::SetNextAnswer([&](TouBrowser& d) {
            for (const QString& name : clicks) {
                // ClickEntry reports false when the entry is not shown. qFail records the failure,
                // but the remaining clicks still run.
                if (!d.NWBrowse1->ClickEntry(name))
                    QTest::qFail(qPrintable(QStringLiteral("not shown: ") + name), __FILE__, __LINE__);
            }
            // OK's state and the line are read before clicking OK, because clicking closes the
            // dialog.
            okEnabled = d.OKBtn->isEnabled();
            shown = d.edAuswahl->text();
            if (okEnabled)
                QTest::mouseClick(d.OKBtn, Qt::LeftButton);
            return static_cast<int>(okEnabled ? QDialog::Accepted : QDialog::Rejected);
        });
        // Selection is only meaningful after exec returns.
        const int result = dlg.exec();
        selection = dlg.Selection;
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // One embedded network for all slots, logged in as lehrer1 so that the trustee rights in
        // School apply.
        m_net = CreateEmbeddedNetwork(m_dir.path(), School(), QStringLiteral("lehrer1.Lehrer.SCHULE"));
        m_ndk = std::make_unique<TNDK>(m_net);
        // Every full name in these tests starts with this tree.
        m_ndk->SetTree(kTree);
    }

    void classRules_data()
    {
        // Each row gives the caller set-up, the full names clicked, whether OK ends up enabled,
        // the resulting Selection and the text of the selection line.
        QTest::addColumn<int>("caller");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("shown");
        const QString lehrer2 = Full(QStringLiteral("Lehrer\\Lehrer2"));
        // Selection holds the full name, while the line shows the dotted name in capitals.
        QTest::newRow("owner: user allowed") << int(OwnerPicker) << QStringList{lehrer2} << true << lehrer2
                                             << QStringLiteral("LEHRER2.LEHRER.SCHULE");
        // Clicking a base that may not be chosen still shows it in the line, but OK stays disabled
        // and Selection stays empty.
        QTest::newRow("owner: base not selectable") << int(OwnerPicker) << QStringList{Full(QStringLiteral("Lehrer"))}
                                                    << false << QString() << QStringLiteral("LEHRER.SCHULE");
        // A disallowed click after an allowed one disables OK again and empties Selection.
        QTest::newRow("owner: allowed then disallowed")
            << int(OwnerPicker) << QStringList{lehrer2, Full(QStringLiteral("Lehrer"))} << false << QString()
            << QStringLiteral("LEHRER.SCHULE");
        // With the "[root]" base, the organization itself may be chosen.
        QTest::newRow("containers: organisation") << int(MemberContainerPicker) << QStringList{Full(QString())} << true
                                                  << Full(QString()) << QStringLiteral("SCHULE");
        QTest::newRow("containers: unit below [root]")
            << int(MemberContainerPicker) << QStringList{Full(QStringLiteral("Schueler\\5a"))} << true
            << Full(QStringLiteral("Schueler\\5a")) << QStringLiteral("5A.SCHUELER.SCHULE");
        // The tree root is shown as NETZ, but it can never be chosen.
        QTest::newRow("containers: the tree root base") << int(MemberContainerPicker) << QStringList{kTree} << false
                                                        << QString() << QStringLiteral("NETZ");
        QTest::newRow("empty allowed list: group") << int(AnyClass) << QStringList{Full(QStringLiteral("Projekte\\Chor"))}
                                                   << true << Full(QStringLiteral("Projekte\\Chor"))
                                                   << QStringLiteral("CHOR.PROJEKTE.SCHULE");
        QTest::newRow("empty allowed list: selectable base")
            << int(AnyClass) << QStringList{Full(QString())} << true << Full(QString()) << QStringLiteral("SCHULE");
    }

    void classRules()
    {
        QFETCH(int, caller);
        QFETCH(QStringList, clicks);
        QFETCH(bool, accepted);
        QFETCH(QString, selection);
        QFETCH(QString, shown);
        // Records message boxes instead of showing them; no row may produce one.
        MessageRecorder messages;
        QString chosen;
        QString text;
        bool ok = false;
        const int result = Pick(static_cast<TCaller>(caller), clicks, chosen, text, ok);
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(ok, accepted);
        QCOMPARE(result, int(accepted ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(chosen, selection);
        QCOMPARE(text, shown);
    }

    void emptyBaseIsRefused()
    {
        // No Configure call leaves Base empty, so exec refuses before any answer can run.
        MessageRecorder messages;
        TouBrowser dlg(*m_ndk);
        bool ran = false;
        TouBrowser::SetNextAnswer([&](TouBrowser&) {
            ran = true;
            return int(QDialog::Accepted);
        });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(messages.texts(), QStringList({QStringLiteral("Fehler: Base nicht gewählt.")}));
        // Cleared because the refused dialog never used it, so it cannot reach a later exec.
        TouBrowser::SetNextAnswer(nullptr);
        QVERIFY(!ran);
    }

    // A double-click accepts as OK does, only for an entry OK would accept; an accepted container
    // is not opened on the way out.
    void doubleClickAccepts_data()
    {
        QTest::addColumn<int>("caller");
        // An empty base keeps Configure's base. The "class not allowed" row widens it to SCHULE so
        // that the Schueler unit is visible.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("accepted");
        const QString lehrer2 = Full(QStringLiteral("Lehrer\\Lehrer2"));
        QTest::newRow("owner: user") << int(OwnerPicker) << QString() << lehrer2 << true;
        QTest::newRow("owner: base not selectable")
            << int(OwnerPicker) << QString() << Full(QStringLiteral("Lehrer")) << false;
        QTest::newRow("owner: class not allowed")
            << int(OwnerPicker) << Full(QString()) << Full(QStringLiteral("Schueler")) << false;
        QTest::newRow("containers: unit")
            << int(MemberContainerPicker) << QString() << Full(QStringLiteral("Schueler")) << true;
        QTest::newRow("containers: the tree root base") << int(MemberContainerPicker) << QString() << kTree << false;
        QTest::newRow("empty allowed list: group")
            << int(AnyClass) << QString() << Full(QStringLiteral("Projekte\\Chor")) << true;
    }

    void doubleClickAccepts()
    {
        QFETCH(int, caller);
        QFETCH(QString, base);
        QFETCH(QString, entry);
        QFETCH(bool, accepted);
        MessageRecorder messages;
        TouBrowser dlg(*m_ndk);
        Configure(dlg, static_cast<TCaller>(caller));
        if (!base.isEmpty())
            dlg.Base = base;
        bool stillOpen = false;
        bool opened = false;
        TouBrowser::SetNextAnswer([&](TouBrowser& d) {
            QTreeWidgetItem* item = d.NWBrowse1->FindEntry(entry);
            if (!item) {
                QTest::qFail(qPrintable(QStringLiteral("not shown: ") + entry), __FILE__, __LINE__);
                return int(QDialog::Rejected);
            }
            // Recorded before the clicks, because a double-click on a tree row also toggles its
            // expansion.
            const bool wasOpen = item->isExpanded();
            // Scrolls first, so that the item's rectangle lies inside the viewport where the
            // clicks land.
            d.NWBrowse1->scrollToItem(item);
            // QTest's double-click on a widget is the second press alone; a mouse gives a click before it.
            const QPoint at = d.NWBrowse1->visualItemRect(item).center();
            QTest::mouseClick(d.NWBrowse1->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(d.NWBrowse1->viewport(), Qt::LeftButton, {}, at);
            // An accepted double-click closes the dialog, so visibility afterwards shows whether
            // it was accepted.
            stillOpen = d.isVisible();
            opened = item->isExpanded() != wasOpen;
            // Hands back whatever result the double-click set on the dialog.
            return d.result();
        });
        const int result = dlg.exec();
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(result, int(accepted ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(stillOpen, !accepted);
        QCOMPARE(dlg.Selection, accepted ? entry : QString());
        // An accepted container must keep its expansion state as it was.
        if (accepted)
            QVERIFY(!opened);
    }

    // Users show their person name beside the short name, members of the project in hand are
    // marked, and typing a name's first letters chooses the user as a click does.
    void personNamesMarksAndTyping()
    {
        MessageRecorder messages;
        TouBrowser dlg(*m_ndk);
        Configure(dlg, OwnerPicker);
        // Given in capitals, yet the lehrer1 entry is expected as marked, so membership is matched
        // without regard to letter case.
        dlg.Members = QStringList{Full(QStringLiteral("LEHRER\\LEHRER1"))};
        struct Case
        {
            QString entry;
            QString text;
            QString personName;
            bool marked;
            QString hint;
        };
        // Users show their person name; members also get "bereits Mitglied" on a second hint line.
        // The container has neither a person name nor a hint.
        const QList<Case> cases = {
            {Full(QStringLiteral("Lehrer\\lehrer1")), QStringLiteral("lehrer1"), QStringLiteral("Bauer, Petra"), true,
                QStringLiteral("Bauer, Petra\nbereits Mitglied")},
            {Full(QStringLiteral("Lehrer\\Lehrer2")), QStringLiteral("Lehrer2"), QStringLiteral("Weber"), false,
                QStringLiteral("Weber")},
            {Full(QStringLiteral("Lehrer")), QStringLiteral("Lehrer"), QString(), false, QString()},
        };
        // Only entries actually found are appended, so the size check catches any that were not
        // shown.
        QList<Case> seen;
        TouBrowser::SetNextAnswer([&](TouBrowser& d) {
            for (const Case& c : cases) {
                if (QTreeWidgetItem* item = d.NWBrowse1->FindEntry(c.entry)) {
                    seen.append({c.entry, item->text(0), d.NWBrowse1->PersonNameOf(item), d.NWBrowse1->IsMarked(item),
                        d.NWBrowse1->HintOf(item)});
                }
            }
            // Keys go to the focused widget, so the view takes focus before typing.
            d.NWBrowse1->setFocus();
            // Typing in lower case is expected to choose "Lehrer2", and OK being enabled
            // afterwards shows it was chosen like a click.
            QTest::keyClicks(d.NWBrowse1, QStringLiteral("lehrer2"));
            return int(d.OKBtn->isEnabled() ? QDialog::Accepted : QDialog::Rejected);
        });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QCOMPARE(seen.size(), cases.size());
        for (qsizetype i = 0; i < cases.size(); ++i) {
            QCOMPARE(seen[i].text, cases[i].text);
            QCOMPARE(seen[i].personName, cases[i].personName);
            QCOMPARE(seen[i].marked, cases[i].marked);
            QCOMPARE(seen[i].hint, cases[i].hint);
        }
        QCOMPARE(dlg.Selection, Full(QStringLiteral("Lehrer\\Lehrer2")));
        QCOMPARE(messages.texts(), QStringList());
    }

    // A real click on a row chooses it, like the mouse user does.
    void mouseClickChooses()
    {
        MessageRecorder messages;
        TouBrowser dlg(*m_ndk);
        Configure(dlg, OwnerPicker);
        TouBrowser::SetNextAnswer([](TouBrowser& d) {
            QTreeWidgetItem* user = d.NWBrowse1->FindEntry(Full(QStringLiteral("Lehrer\\lehrer1")));
            // The click lands at the item's centre in viewport coordinates, the way a mouse does.
            QTest::mouseClick(d.NWBrowse1->viewport(), Qt::LeftButton, {}, d.NWBrowse1->visualItemRect(user).center());
            return int(d.OKBtn->isEnabled() ? QDialog::Accepted : QDialog::Rejected);
        });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QCOMPARE(dlg.Selection, Full(QStringLiteral("Lehrer\\lehrer1")));
    }

    void expandModes_data()
    {
        // Mode 0 reads the whole subtree at once, 1 reads one level when a node is first opened,
        // and 2 reads again on each opening; an unknown mode such as 7 behaves as 0.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("wholeTreeAtStart");
        QTest::addColumn<bool>("rereadOnOpen");
        QTest::newRow("0 whole subtree") << 0 << true << false;
        QTest::newRow("1 one level per opening") << 1 << false << false;
        QTest::newRow("2 read anew on each opening") << 2 << false << true;
        QTest::newRow("out of range counts as 0") << 7 << true << false;
    }

    void expandModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, wholeTreeAtStart);
        QFETCH(bool, rereadOnOpen);
        MessageRecorder messages;
        // A network of its own: this case deletes a container.
        QTemporaryDir dirOfCase;
        // The case deletes 6b, so the shared network stays intact for the other slots.
        TNDK ndk(CreateEmbeddedNetwork(dirOfCase.path(), School(), QStringLiteral("lehrer1.Lehrer.SCHULE")));
        ndk.SetTree(kTree);
        TNWBrowse view;
        view.SetExpandMode(mode);
        INWDir& dir = ndk.NWDir1();
        // Only containers pass this filter, so the users and the group Chor stay out of the view.
        ndk.SetFilter(QStringLiteral("Organization,Organizational Unit"));
        dir.SetFullName(Full(QString()));
        view.Browse(dir);
        QTreeWidgetItem* root = view.topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("SCHULE"));
        // The children come sorted by name, not in the order School lists them.
        QCOMPARE(Children(root),
            QStringList({QStringLiteral("Lehrer"), QStringLiteral("Projekte"), QStringLiteral("Schueler")}));
        // Index 2 is Schueler because of that sorting.
        QTreeWidgetItem* schueler = root->child(2);
        QCOMPARE(schueler->childCount(), wholeTreeAtStart ? 2 : 0);
        // A node not yet read shows an expand indicator although it has no children.
        QCOMPARE(schueler->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator, !wholeTreeAtStart);

        // Others use the same control meanwhile: the view reads with its own base and filter.
        ndk.SetFilter(QStringLiteral("Group"));
        TNDSList groups;
        ndk.ListEntries(Full(QStringLiteral("Projekte")), groups);
        schueler->setExpanded(true);
        QCOMPARE(Children(schueler), QStringList({QStringLiteral("5a"), QStringLiteral("6b")}));

        // After the delete, closing and reopening shows 6b gone only in mode 2; the other modes
        // keep their earlier reading.
        ndk.DeleteEntry(Full(QStringLiteral("Schueler\\6b")));
        schueler->setExpanded(false);
        schueler->setExpanded(true);
        QCOMPARE(Children(schueler), rereadOnOpen ? QStringList({QStringLiteral("5a")})
                                                  : QStringList({QStringLiteral("5a"), QStringLiteral("6b")}));
        QCOMPARE(messages.texts(), QStringList());
    }
};

VELMORA_GUITEST_MAIN(TestPicker)
#include "PickerTest.moc"
