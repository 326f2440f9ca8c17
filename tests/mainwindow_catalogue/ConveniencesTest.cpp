// SPDX-License-Identifier: GPL-3.0-or-later
// Conveniences of the main window on the real widgets: typing to find a project or a user, the
// person names and member marks among the candidates, the space used against the restriction.
#include "directory/ndk_u.h"
#include "main/Catalogue.h"
#include "main/PageMitglied.h"
#include "tests/mainwindow_catalogue/CatalogueFixture.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

namespace {

const QString kChor = FullName(QStringLiteral("Projekte\\Chor"));
const QString k5a = FullName(QStringLiteral("Schueler\\5a"));

QStringList Texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QStringList SelectedTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected())
            texts << list->item(i)->text();
    }
    return texts;
}

QListWidgetItem* Row(const QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Chooses a container of the member tree as a click does.
void ChooseContainer(TProjMitgliedPage& page, const QString& fullName)
{
    for (QTreeWidgetItemIterator it(page.tvAuswahl); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == fullName) {
            page.tvAuswahl->setCurrentItem(*it);
            page.tvAuswahlClick();
            return;
        }
    }
    QFAIL("container not in the tree");
}

// Draws the rows of a list as they are on screen now (after its pending layout).
void DrawRows(QListWidget* list)
{
    QCoreApplication::processEvents();
    list->viewport()->grab();
}

// The school with person names for two of the three pupils of 5a (one with a surname only).
QByteArray SchoolWithNames()
{
    return CatalogueSchool()
        .replace(R"({"name": "schueler1", "class": "User"})",
                 R"({"name": "schueler1", "class": "User", "attributes": {"Surname": "Fischer", "Given Name": "Lea"}})")
        .replace(R"({"name": "schueler2", "class": "User"})",
                 R"({"name": "schueler2", "class": "User", "attributes": {"Surname": "Weber"}})");
}

// The school with a class of many pupils, each with a name.
QByteArray SchoolWithLargeClass(int pupils)
{
    QByteArray users;
    for (int i = 0; i < pupils; ++i) {
        if (i > 0)
            users += ", ";
        users += QStringLiteral(
                     R"({"name": "s%1", "class": "User", "attributes": {"Surname": "Name%1", "Given Name": "Kind"}})")
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .toUtf8();
    }
    return CatalogueSchool().replace(R"({"name": "6b", "class": "Organizational Unit"})",
                                     R"({"name": "6b", "class": "Organizational Unit", "children": [)" + users + "]}");
}

// Chor's folder holding more than its restriction of 1 KB: 1500 bytes.
QByteArray SchoolWithFullChor()
{
    return CatalogueSchool().replace(R"("spaceLimit": 2048, "files": {"noten.txt": "Do Re Mi"})",
                                     R"("spaceLimit": 1, "files": {"noten.txt": ")" + QByteArray(1500, 'x') + "\"}");
}

// Whether the text part of a row of the project list is drawn in red anywhere.
bool DrawnRed(QListWidget* list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row)).adjusted(24, 0, 0, 0);
    const QImage image = list->viewport()->grab(rect).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 80 && c.blue() < 80)
                return true;
        }
    }
    return false;
}

} // namespace

class TestConveniences : public QObject
{
    Q_OBJECT
private slots:
    // Typing the first letters of a project selects it, and everything follows as on a click;
    // the list itself keeps its entries and order.
    void typeAheadInProjectList()
    {
        struct Case
        {
            const char* typed;
            QString selected;
            QStringList members;
        };
        const QList<Case> cases = {
            {"th", QStringLiteral("Theater"), {QStringLiteral("lehrer2.Lehrer.SCHULE")}},
            {"KU", QStringLiteral("kunst"), {QStringLiteral("lehrer1.Lehrer.SCHULE")}},
            {"oh", QStringLiteral("Ohne"), {}},
            // No project begins so: the selection stays where it was.
            {"xy",
             QStringLiteral("Chor"),
             {QStringLiteral("lehrer1.Lehrer.SCHULE"), QStringLiteral("schueler1.5a.Schueler.SCHULE")}},
        };
        for (const Case& c : cases) {
            MessageRecorder messages;
            TWindowFixture f(QStringLiteral("ADMIN.DIENSTE.SCHULE"));
            TFProjekt& w = *f.Window;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            const QStringList before = Texts(w.LBProjekte);
            QCOMPARE(w.LBProjekte->currentItem()->text(), QStringLiteral("Chor"));
            w.LBProjekte->setFocus();
            QTest::keyClicks(w.LBProjekte, QLatin1String(c.typed));
            QVERIFY2(w.SelectedProjectItem(), c.typed);
            QCOMPARE(w.SelectedProjectItem()->text(), c.selected);
            QCOMPARE(w.SelectedIndex, w.LBProjekte->row(w.SelectedProjectItem()));
            QCOMPARE(w.tsProjMitglied->laProjektName->text(), QStringLiteral("Projekt: ") + c.selected);
            QCOMPARE(w.CurrentGroup, FullName(QStringLiteral("Projekte\\") + c.selected));
            QCOMPARE(Texts(w.tsProjMitglied->LBMember), c.members);
            QCOMPARE(Texts(w.LBProjekte), before);
            QCOMPARE(w.ProjectCount, 4);
            QCOMPARE(messages.texts(), QStringList());
        }
        // Long enough to type a name at an ordinary pace.
        QVERIFY(QApplication::keyboardInputInterval() >= 1000);
    }

    // Typing in the candidates selects the user alone, letter case ignored, and the add button
    // follows as on a click.
    void typeAheadInCandidates()
    {
        struct Case
        {
            const char* typed;
            QStringList selected;
        };
        const QList<Case> cases = {
            {"schueler2", {QStringLiteral("schueler2")}},
            {"SCHUELER3", {QStringLiteral("Schueler3")}},
            {"schueler1", {QStringLiteral("schueler1")}},
        };
        for (const Case& c : cases) {
            MessageRecorder messages;
            TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"));
            TFProjekt& w = *f.Window;
            TProjMitgliedPage& page = *w.tsProjMitglied;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            ChooseContainer(page, k5a);
            QVERIFY(!page.spAdd->isEnabled());
            page.lbAuswahl->setFocus();
            QTest::keyClicks(page.lbAuswahl, QLatin1String(c.typed));
            QCOMPARE(SelectedTexts(page.lbAuswahl), c.selected);
            QVERIFY2(page.spAdd->isEnabled(), c.typed);
            QCOMPARE(
                Texts(page.lbAuswahl),
                QStringList({QStringLiteral("schueler1"), QStringLiteral("schueler2"), QStringLiteral("Schueler3")}));
        }
    }

    // Each candidate shows its person name beside the login name and is marked while it is a
    // member of the selected project; the entries' texts stay the login names.
    void personNamesAndMemberMarks()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"), {QStringLiteral("Schueler.SCHULE")},
                         SchoolWithNames());
        TFProjekt& w = *f.Window;
        TProjMitgliedPage& page = *w.tsProjMitglied;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.CurrentGroup, kChor);
        ChooseContainer(page, k5a);
        QCOMPARE(Texts(page.lbAuswahl),
                 QStringList({QStringLiteral("schueler1"), QStringLiteral("schueler2"), QStringLiteral("Schueler3")}));
        DrawRows(page.lbAuswahl);

        struct Case
        {
            QString login;
            QString personName;
            bool member;
            QString hint;
        };
        const QList<Case> inChor = {
            {QStringLiteral("schueler1"), QStringLiteral("Fischer, Lea"), true,
             QStringLiteral("schueler1.5a.Schueler.SCHULE\nFischer, Lea\nbereits Mitglied")},
            {QStringLiteral("schueler2"), QStringLiteral("Weber"), false,
             QStringLiteral("schueler2.5a.Schueler.SCHULE\nWeber")},
            {QStringLiteral("Schueler3"), QString(), false, QStringLiteral("Schueler3.5a.Schueler.SCHULE")},
        };
        for (const Case& c : inChor) {
            QListWidgetItem* item = Row(page.lbAuswahl, c.login);
            QVERIFY(item);
            QCOMPARE(item->data(TProjMitgliedPage::PersonNameRole).toString(), c.personName);
            QCOMPARE(page.IsCandidateMember(item), c.member);
            page.lbAuswahlMouseMove(page.lbAuswahl->visualItemRect(item).center());
            QCOMPARE(page.lbAuswahl->viewport()->toolTip(), c.hint);
        }

        // The marks follow the membership: schueler2 added, schueler1 removed, another project.
        page.lbAuswahl->setCurrentItem(Row(page.lbAuswahl, QStringLiteral("schueler2")));
        page.spAdd->click();
        QVERIFY(page.IsCandidateMember(Row(page.lbAuswahl, QStringLiteral("schueler2"))));
        page.LBMember->clearSelection();
        page.LBMember->setCurrentItem(Row(page.LBMember, QStringLiteral("schueler1.5a.Schueler.SCHULE")));
        page.spRemove->click();
        QVERIFY(!page.IsCandidateMember(Row(page.lbAuswahl, QStringLiteral("schueler1"))));
        w.LBProjekte->setCurrentRow(1);
        w.ShowProjectDetails();
        QCOMPARE(w.SelectedProjectItem()->text(), QStringLiteral("kunst"));
        QVERIFY(!page.IsCandidateMember(Row(page.lbAuswahl, QStringLiteral("schueler2"))));
        QCOMPARE(messages.texts(), QStringList());
    }

    // A class of 2,000 pupils: one listing, and person names read only for the rows drawn.
    void personNamesReadForRowsInView()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"), {QStringLiteral("Schueler.SCHULE")},
                         SchoolWithLargeClass(2000));
        TFProjekt& w = *f.Window;
        TProjMitgliedPage& page = *w.tsProjMitglied;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ChooseContainer(page, FullName(QStringLiteral("Schueler\\6b")));
        QCOMPARE(page.lbAuswahl->count(), 2000);
        DrawRows(page.lbAuswahl);
        const auto namesRead = [&page] {
            int read = 0;
            for (int i = 0; i < page.lbAuswahl->count(); ++i)
                read += page.lbAuswahl->item(i)->data(TProjMitgliedPage::PersonNameRole).isValid() ? 1 : 0;
            return read;
        };
        const int rowsInView
            = page.lbAuswahl->viewport()->height() / page.lbAuswahl->visualItemRect(page.lbAuswahl->item(0)).height()
            + 2;
        QVERIFY(namesRead() > 0);
        QVERIFY2(namesRead() <= rowsInView, qPrintable(QString::number(namesRead())));
        QCOMPARE(page.lbAuswahl->item(0)->data(TProjMitgliedPage::PersonNameRole).toString(),
                 QStringLiteral("Name0000, Kind"));
        // Typing takes the view to a pupil far down; its name is read when it is drawn there.
        page.lbAuswahl->setFocus();
        QTest::keyClicks(page.lbAuswahl, QStringLiteral("s1500"));
        QCOMPARE(SelectedTexts(page.lbAuswahl), QStringList(QStringLiteral("s1500")));
        DrawRows(page.lbAuswahl);
        QCOMPARE(Row(page.lbAuswahl, QStringLiteral("s1500"))->data(TProjMitgliedPage::PersonNameRole).toString(),
                 QStringLiteral("Name1500, Kind"));
        QVERIFY(namesRead() <= 2 * rowsInView);
    }

    void spaceUsageTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("limitKB");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("over");
        const qint64 MB = 1024 * 1024;
        QTest::newRow("empty, no limit") << qint64(0) << 0 << QStringLiteral("Belegt: 0 KB") << false;
        QTest::newRow("a started KB counts")
            << qint64(8) << 2048 << QStringLiteral("Belegt: 1 KB von 2 MB (0 %)") << false;
        QTest::newRow("decimal comma") << qint64(12.3 * MB) << 102400
                                       << QStringLiteral("Belegt: 12,3 MB von 100 MB (12 %)") << false;
        QTest::newRow("whole MB without decimal") << 12 * MB << 0 << QStringLiteral("Belegt: 12 MB") << false;
        QTest::newRow("just below the limit")
            << 100 * MB - 1 << 102400 << QStringLiteral("Belegt: 100 MB von 100 MB (99 %)") << false;
        QTest::newRow("at the limit") << 100 * MB << 102400 << QStringLiteral("Belegt: 100 MB von 100 MB (100 %)")
                                      << false;
        QTest::newRow("one byte over") << 100 * MB + 1 << 102400 << QStringLiteral("Belegt: 100 MB von 100 MB (100 %)")
                                       << true;
        QTest::newRow("over") << 130 * MB << 102400 << QStringLiteral("Belegt: 130 MB von 100 MB (130 %)") << true;
        QTest::newRow("gigabytes") << qint64(1.5 * 1024 * MB) << 2 * 1024 * 1024
                                   << QStringLiteral("Belegt: 1,5 GB von 2 GB (75 %)") << false;
        QTest::newRow("beyond 2 GiB") << qint64(5) * 1024 * MB << 0 << QStringLiteral("Belegt: 5 GB") << false;
        QTest::newRow("grouped share") << 200 * MB << 1024 << QStringLiteral("Belegt: 200 MB von 1 MB (20.000 %)")
                                       << true;
        QTest::newRow("KB limit") << qint64(1500) << 1 << QStringLiteral("Belegt: 2 KB von 1 KB (146 %)") << true;
    }
    void spaceUsageTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, limitKB);
        QFETCH(QString, text);
        QFETCH(bool, over);
        QCOMPARE(SpaceUsageText(bytes, limitKB), text);
        QCOMPARE(IsOverSpaceLimit(bytes, limitKB), over);
    }

    // With statistics on, the details show the space used once the scan has measured the project;
    // a project over its restriction is red there and in the list, with the usage in its tool tip.
    void spaceUsageInDetailsAndList()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"), {QStringLiteral("Schueler.SCHULE")},
                         SchoolWithFullChor(), true);
        TFProjekt& w = *f.Window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(Settings().ScanFinished);
        QCOMPARE(Texts(w.LBProjekte), QStringList({QStringLiteral("Chor"), QStringLiteral("kunst")}));
        QCOMPARE(w.SelectedProjectItem()->text(), QStringLiteral("Chor"));
        // The usage came in with the scan, without selecting the project again.
        QCOMPARE(w.laUsage->text(), QStringLiteral("Belegt: 2 KB von 1 KB (146 %)"));
        QCOMPARE(w.laUsage->toolTip(), QStringLiteral("Platzbeschränkung überschritten"));
        QCOMPARE(w.laSpace->text(), QStringLiteral("Platzbeschränkung: 0 MB"));
        const QString chorTip = QStringLiteral("Platzbeschränkung überschritten\nBelegt: 2 KB von 1 KB (146 %)");
        QCOMPARE(w.ProjectEntryToolTip(0), chorTip);
        QCOMPARE(w.ProjectEntryToolTip(1), QString());
        w.LBProjekte->clearSelection(); // the selection colours would hide the mark
        QVERIFY(DrawnRed(w.LBProjekte, 0));
        QVERIFY(!DrawnRed(w.LBProjekte, 1));
        const QPoint chorPos = w.LBProjekte->visualItemRect(w.LBProjekte->item(0)).center();
        QHelpEvent help(QEvent::ToolTip, chorPos, w.LBProjekte->viewport()->mapToGlobal(chorPos));
        QApplication::sendEvent(w.LBProjekte->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), chorTip);

        w.LBProjekte->setCurrentRow(1);
        w.ShowProjectDetails();
        QCOMPARE(w.laUsage->text(), QStringLiteral("Belegt: 0 KB"));
        QCOMPARE(w.laUsage->toolTip(), QString());
        QCOMPARE(messages.texts(), QStringList());
    }

    // Without statistics nothing is measured and nothing claimed.
    void noUsageWithoutStatistics()
    {
        MessageRecorder messages;
        TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"), {QStringLiteral("Schueler.SCHULE")},
                         SchoolWithFullChor());
        TFProjekt& w = *f.Window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.SelectedProjectItem()->text(), QStringLiteral("Chor"));
        QCOMPARE(w.laUsage->text(), QString());
        QCOMPARE(w.ProjectEntryToolTip(0), QString());
        w.LBProjekte->clearSelection();
        QVERIFY(!DrawnRed(w.LBProjekte, 0));
    }
};

VELMORA_GUITEST_MAIN(TestConveniences)
#include "ConveniencesTest.moc"
