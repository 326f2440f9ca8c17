// SPDX-License-Identifier: GPL-3.0-or-later
// The project list and member list windows on the embedded network: sorting by clicks on the
// heads, printing to a PDF file, abort, export with the overwrite question, member numbering.
#include "QVBiff/QVBiff.h"
#include "lists/AbortFrm.h"
#include "lists/ExportDialog.h"
#include "lists/ListExport.h"
#include "lists/ListSheet.h"
#include "lists/PrListe.h"
#include "lists/PrMembers.h"
#include "lists/PrintDialog.h"
#include "platform/gui/FileDialog.h"
#include "settings/Settings.h"
#include "tests/lists/NetworkFixture.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/WrappedNetwork.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// Builds a QStringList from UTF-8 literals, so expected names with umlauts compare correctly.
QStringList L(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// Reads the first rows texts of one grid column; a cell without an item reads as an empty string.
QStringList Column(const QTableWidget* grid, int col, int rows)
{
    QStringList texts;
    for (int r = 0; r < rows; ++r)
        texts.append(grid->item(r, col) ? grid->item(r, col)->text() : QString());
    return texts;
}

// The click goes to the header's viewport, 5 pixels inside the section's left edge and halfway
// down the header, where a user's click on that head would land.
void ClickHead(TPrListe& list, int col, Qt::MouseButton button = Qt::LeftButton)
{
    QHeaderView* header = list.StringGrid1->horizontalHeader();
    QTest::mouseClick(header->viewport(), button, {},
                      QPoint(header->sectionViewportPosition(col) + 5, header->height() / 2));
}

// Runs a tool and returns its standard output, waiting at most 30 seconds. A tool that fails to
// start or times out yields whatever output there was, possibly none.
QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Answers the next print dialog by sending the job to a PDF file instead of a printer.
void PrintTo(const QString& pdf)
{
    SetNextPrintDialogAnswer([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageOrientation(QPageLayout::Portrait); // the printout is landscape anyway
        return true;
    });
}
// An unreadable file gives an empty array, so a comparison fails instead of the test stopping
// here.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The date after "Stand " masked, so that an export and its comparison may straddle midnight.
QByteArray WithoutDate(QByteArray bytes)
{
    // Only the first "Stand " is masked, over the 10 bytes a dd.mm.yyyy date takes.
    const qsizetype at = bytes.indexOf("Stand ");
    if (at >= 0)
        bytes.replace(at + 6, 10, "XX.XX.XXXX");
    return bytes;
}

TDateTime Now()
{
    return ToTDateTime(QDateTime::currentDateTime());
}

// The same network without its answer for all groups of a container at once: every count is
// asked for group by group.
class TGroupByGroupNetwork : public TWrappedNetwork
{
public:
    using TWrappedNetwork::TWrappedNetwork;
    // Returns an empty hash for every container; all other calls go to the wrapped network
    // unchanged.
    QHash<QString, int> GroupMemberCounts(const QString&) const override { return {}; }
};

} // namespace

// m_net and m_projects are made once in initTestCase and shared by every test, so no test may
// change them. The window and settings state is reset per test in init.
class TestListWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<TListsNetwork> m_net;
    TProjectList m_projects;
    QTemporaryDir m_userSettings;

private slots:
    void initTestCase()
    {
        // The remembered export folder goes to the user's settings: here, a folder of the test's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_userSettings.path());
        // Built after the settings path is redirected, so nothing it touches writes to the real
        // user settings.
        m_net = std::make_unique<TListsNetwork>(4, 2);
        // P000 … P003 with 3 members each; owners and sizes chosen so that each column orders differently.
        m_projects.Add(TListsNetwork::Project(QStringLiteral("P000"), QStringLiteral("zorn"), 2, 3 << 20));
        m_projects.Add(TListsNetwork::Project(QStringLiteral("P001"), QStringLiteral("Ärmel"), 0, 0));
        m_projects.Add(TListsNetwork::Project(QStringLiteral("P002"), QStringLiteral("ZORN"), 1, 10 << 20));
        m_projects.Add(TListsNetwork::Project(QStringLiteral("P003"), QStringLiteral("abel"), 5, 1 << 19));
        // 2048 KB shows as "       2" in column 7; the other three projects leave that column
        // blank.
        m_projects.At(3)->SpaceLimitKB = 2048;
    }
    void init()
    {
        // Runs before every test, so a setting changed by one test, such as an empty institution
        // name, does not leak into the next.
        ResetSettings();
        Settings().InstitutionName = QStringLiteral("Gesamtschule");
        Settings().InstitutionPlace = QStringLiteral("Musterstadt");
        Settings().OwnerOU = TListsNetwork::User(QStringLiteral("Lehrer"));
    }

    void memberCounts_data()
    {
        QTest::addColumn<bool>("allAtOnce");
        QTest::newRow("network answering for all groups at once") << true;
        QTest::newRow("network counting group by group") << false;
    }

    // Each row counts its own group's members however the network counts them; a group named in
    // other letter case than the directory writes it is still counted.
    void memberCounts()
    {
        QFETCH(bool, allAtOnce);
        // P000 and P003 keep their three members, P001 has two, P002 one.
        QByteArray description = TListsNetwork::Description(4, 2);
        // Finds the project's "name" entry, then the next "members": [ after it, and replaces the
        // text up to the closing ']'. The 12 is the length of "\"members\": [". This needs each
        // project's member list to follow its name and hold no ']' of its own.
        const auto keepMembers = [&](const char* project, const QByteArray& members) {
            const qsizetype at = description.indexOf(QByteArray("\"name\": \"") + project + '"');
            const qsizetype from = description.indexOf("\"members\": [", at) + 12;
            description.replace(from, description.indexOf(']', from) - from, members);
        };
        keepMembers("P001", "\"s0.5a.Schueler.SCHULE\", \"s1.5a.Schueler.SCHULE\"");
        keepMembers("P002", "\"s1.5a.Schueler.SCHULE\"");
        QTemporaryDir dir;
        const std::shared_ptr<INetworkBackend> network
            = CreateEmbeddedNetwork(dir.path(), description, QStringLiteral("ADMIN.DIENSTE.SCHULE"));
        TProjectList projects;
        for (int p = 0; p < 4; ++p)
            projects.Add(TListsNetwork::Project(TListsNetwork::Name(p), QStringLiteral("lehrer1"), 1, 1));
        // Upper-casing P003's group name checks that a count is found despite different letter
        // case.
        projects.At(3)->GroupFullName = projects.At(3)->GroupFullName.toUpper();
        // The same backend either directly or through the wrapper that gives no all-at-once
        // answer, so both ways of counting are compared.
        TNDK ndk(allAtOnce ? network : std::make_shared<TGroupByGroupNetwork>(network));

        // The rows are built without a window, so only the member-count column is under test here.
        const QList<TGridRow> rows = BuildProjectRows(projects, ndk);

        QStringList counts;
        for (const TGridRow& row : rows)
            counts << row.at(3);
        // Column 3 holds the count right-aligned to width 6. P003 still shows 3 although its group
        // name was upper-cased.
        QCOMPARE(counts,
                 QStringList({QStringLiteral("     3"), QStringLiteral("     2"), QStringLiteral("     1"),
                              QStringLiteral("     3")}));
    }

    void fillsTheGrid()
    {
        TPrListe list(m_projects, *m_net->NDK);
        QCOMPARE(list.windowTitle(), QStringLiteral("Liste der Projekte"));
        QCOMPARE(list.laProjektCount->text(), QStringLiteral("4 Projekte"));
        // With four projects the grid still has 24 rows, and rows past the data hold no items at
        // all.
        QCOMPARE(list.StringGrid1->rowCount() + 1, 25);
        QCOMPARE(list.Rows().at(0),
                 (TGridRow {QStringLiteral("P000"), QStringLiteral("zorn"), QStringLiteral("  15.03.2023"),
                            QStringLiteral("     3"), QStringLiteral("    0"), QStringLiteral("     2"),
                            QStringLiteral("      3,00"), QString(), QString()}));
        // P003's 2048 KB limit is shown in whole MB.
        QCOMPARE(list.Rows().at(3).at(7), QStringLiteral("       2"));
        QVERIFY(!list.StringGrid1->item(4, 0));
    }

    // Desktop fonts are wider than the design's: no head or text may be cut off.
    void columnsHoldTheirTexts()
    {
        // A scanned project with every column filled, long texts where the design is narrow.
        const TProjectPtr known = m_projects.At(0);
        auto project = std::make_shared<TProject>();
        project->Name = QStringLiteral("Informatik_Robotik_AG");
        project->GroupFullName = known->GroupFullName;
        project->FolderPath = known->FolderPath;
        project->OwnerName = QStringLiteral("mustermann-schulze");
        project->Created = 46372;
        project->LastChange = 46372.5;
        project->FolderCount = 123456;
        project->FileCount = 1234567;
        project->TotalSize = 987654321012LL;
        // 2000 × 1024 × 1024 = 2,097,152,000 KB still fits in an int and gives the widest limit
        // text.
        project->SpaceLimitKB = 2000 * 1024 * 1024;
        project->SetScanned();
        TProjectList catalogue;
        catalogue.Add(project);
        TPrListe list(catalogue, *m_net->NDK);
        QTableWidget* grid = list.StringGrid1;
        for (int c = 0; c < grid->columnCount(); ++c) {
            // Each column must be at least as wide as its head needs.
            QVERIFY(grid->columnWidth(c) >= grid->horizontalHeader()->sectionSizeHint(c));
            for (int r = 0; r < list.Rows().size(); ++r) {
                const int advance = grid->fontMetrics().horizontalAdvance(grid->item(r, c)->text());
                // A text must be strictly narrower than its column, so that no cell is shown cut
                // off.
                QVERIFY2(grid->columnWidth(c) > advance, qPrintable(grid->item(r, c)->text()));
            }
        }
        // Both the grid and the label must end inside the window's width.
        QVERIFY(grid->geometry().right() < list.width());
        QVERIFY(list.Label1->geometry().right() < list.width());
    }

    void sortsByClickOnHead_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QStringList>("names");
        // Owner order: abel, then zorn and ZORN tied without regard to case in their list order
        // (P000 before P002), then Ärmel last. Size order: 0 < 0.5 MiB < 3 MiB < 10 MiB. Max MB:
        // the three blank limits count as 0 and keep their order ahead of P003's 2.
        QTest::newRow("owner, case kept, umlaut last") << 1 << Qt::LeftButton << L({"P003", "P000", "P002", "P001"});
        QTest::newRow("size") << 6 << Qt::LeftButton << L({"P001", "P003", "P000", "P002"});
        QTest::newRow("max MB, empty first") << 7 << Qt::LeftButton << L({"P000", "P001", "P002", "P003"});
        QTest::newRow("right button does not sort") << 1 << Qt::RightButton << L({"P000", "P001", "P002", "P003"});
    }
    void sortsByClickOnHead()
    {
        QFETCH(int, col);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QStringList, names);
        TPrListe list(m_projects, *m_net->NDK);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        ClickHead(list, col, button);
        QCOMPARE(Column(list.StringGrid1, 0, 4), names);
        // Sorting stays enabled after a click, also after the right-button click that sorts
        // nothing.
        QVERIFY(list.SortEnabled);
    }

    // Each click sequence's result as shown, with the header's indicator, and the printout and the
    // export in the same order.
    void sortOrderFollowsRepeatedClicks_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<QStringList>("names");
        // Descending on max MB puts P003 first; the three tied blanks keep the order they were
        // shown in rather than being reversed.
        QTest::newRow("second click descending, ties in shown order")
            << QList<int> {7, 7} << Qt::DescendingOrder << L({"P003", "P000", "P001", "P002"});
        QTest::newRow("size descending") << QList<int> {6, 6} << Qt::DescendingOrder
                                         << L({"P002", "P000", "P003", "P001"});
        // Owner descending puts Ärmel first, then zorn and ZORN in their shown order, then abel.
        QTest::newRow("owner descending, umlaut first")
            << QList<int> {1, 1} << Qt::DescendingOrder << L({"P001", "P000", "P002", "P003"});
        QTest::newRow("third click ascending again")
            << QList<int> {7, 7, 7} << Qt::AscendingOrder << L({"P000", "P001", "P002", "P003"});
        QTest::newRow("fourth click descending again")
            << QList<int> {6, 6, 6, 6} << Qt::DescendingOrder << L({"P002", "P000", "P003", "P001"});
        // After a descending sort, a click on another head starts that column ascending.
        QTest::newRow("other column after descending starts ascending")
            << QList<int> {7, 7, 6} << Qt::AscendingOrder << L({"P001", "P003", "P000", "P002"});
    }
    void sortOrderFollowsRepeatedClicks()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(Qt::SortOrder, order);
        QFETCH(QStringList, names);
        // Without pdftotext the test fails rather than being skipped.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "poppler-utils not installed");
        TPrListe list(m_projects, *m_net->NDK);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QHeaderView* header = list.StringGrid1->horizontalHeader();
        // No sort indicator is shown before the first click.
        QVERIFY(!header->isSortIndicatorShown());
        for (int col : std::as_const(clicks))
            ClickHead(list, col);
        QCOMPARE(Column(list.StringGrid1, 0, 4), names);
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), clicks.last());
        QCOMPARE(header->sortIndicatorOrder(), order);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
        PrintTo(pdf);
        list.Drucken1->trigger();
        // "-layout" keeps each row's texts on one line, and "-" sends the text to standard output
        // for Run.
        const QString printed = Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        const QString xls = dir.filePath(QStringLiteral("liste.xls"));
        // Writes the .xls directly, without the save dialog.
        list.ExportToFile(xls);
        QFile file(xls);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray exported = file.readAll();
        // Each consecutive pair of names must appear in the same order in both the printed text
        // and the exported bytes. The names are plain ASCII, so toLatin1 gives the bytes to search
        // for.
        for (int i = 1; i < names.size(); ++i) {
            QVERIFY2(printed.indexOf(names[i - 1]) >= 0 && printed.indexOf(names[i - 1]) < printed.indexOf(names[i]),
                     qPrintable(printed));
            QVERIFY(exported.indexOf(names[i - 1].toLatin1()) >= 0);
            QVERIFY(exported.indexOf(names[i - 1].toLatin1()) < exported.indexOf(names[i].toLatin1()));
        }
    }

    void clickOnRowDoesNotSort()
    {
        TPrListe list(m_projects, *m_net->NDK);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // y = 5 inside the grid's viewport lies in the first data row of column 1, not on the
        // header.
        QTest::mouseClick(list.StringGrid1->viewport(), Qt::LeftButton, {},
                          QPoint(list.StringGrid1->columnViewportPosition(1) + 5, 5));
        QCOMPARE(Column(list.StringGrid1, 0, 4), (L({"P000", "P001", "P002", "P003"})));
    }

    void unreadableCellLeavesRows()
    {
        MessageRecorder boxes;
        TPrListe list(m_projects, *m_net->NDK);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Sorting by owner first makes the shown order differ from the catalogue order, so a reset
        // would be visible.
        ClickHead(list, 1);
        const QList<TGridRow> before = list.Rows();
        const QStringList shown = Column(list.StringGrid1, 0, 4);
        // Only the grid item is changed, yet the error box quotes the text, so the sort reads the
        // grid's texts. Row 2 is P002 after the owner sort.
        list.StringGrid1->item(2, 2)->setText(QStringLiteral("  2023-03-15"));
        ClickHead(list, 2);
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(boxes.lastText().contains(QStringLiteral("2023-03-15")));
        QCOMPARE(boxes.shown().first().type, TMsgDlgType::Error);
        QCOMPARE(Column(list.StringGrid1, 0, 4), shown); // the grid as well as the rows below
        for (int r = 0; r < 4; ++r)
            QCOMPARE(list.Rows().at(r).at(0), before.at(r).at(0));
        QVERIFY(list.SortEnabled);
        // The failed sort must not leave a busy cursor behind.
        QVERIFY(!QApplication::overrideCursor());
    }

    void emptyCatalogue()
    {
        TProjectList empty;
        TPrListe list(empty, *m_net->NDK);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.laProjektCount->text(), QStringLiteral("0 Projekte"));
        // Even with no projects the grid keeps its 24 rows.
        QCOMPARE(list.StringGrid1->rowCount() + 1, 25);
        // A click on a head with no rows must not fail.
        ClickHead(list, 0);
        QCOMPARE(list.ProjectCount(), 0);
    }

    void printsLandscapePdf_data()
    {
        QTest::addColumn<int>("projects");
        QTest::addColumn<int>("pages");
        QTest::newRow("one page") << 4 << 1;
        // 80 projects need three landscape pages, with heads on each.
        QTest::newRow("several pages") << 80 << 3;
    }
    void printsLandscapePdf()
    {
        QFETCH(int, projects);
        QFETCH(int, pages);
        // build.sh installs poppler-utils for this check.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty(), "poppler-utils not installed");
        TProjectList catalogue;
        for (int p = 0; p < projects; ++p) {
            // Names Q000 … Q079, zero-padded to three digits so they sort and search as text.
            TProjectPtr project = TListsNetwork::Project(QStringLiteral("Q%1").arg(p, 3, 10, QLatin1Char('0')),
                                                         QStringLiteral("o"), 1, 1);
            // Groups cycle through the network's four project groups, so every project's member
            // count can be found.
            project->GroupFullName = TListsNetwork::Group(TListsNetwork::Name(p % 4));
            catalogue.Add(project);
        }
        TPrListe list(catalogue, *m_net->NDK);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
        // The dialog opens on the orientation the printout has.
        QPageLayout::Orientation shown = QPageLayout::Portrait;
        SetNextPrintDialogAnswer([pdf, &shown](QPrinter& printer) {
            shown = printer.pageLayout().orientation();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        QSignalSpy printed(&list, &TPrListe::Printed);
        list.Drucken1->trigger();
        QCOMPARE(shown, QPageLayout::Landscape);
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(printed.size(), 1);
        // The status text names the file with native separators.
        QCOMPARE(printed.at(0).at(0).toString(),
                 QStringLiteral("Projektliste gedruckt in %1").arg(QDir::toNativeSeparators(pdf)));
        const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))), qPrintable(info));
        const QRegularExpressionMatch size
            = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
        QVERIFY(size.hasMatch());
        // Width greater than height on the page size means the pages are landscape.
        QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble());
        const QString text = Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // Title and heads are counted once per page, so they must repeat on each page.
        QCOMPARE(text.count(QStringLiteral("Projektliste Gesamtschule Musterstadt")), pages);
        QCOMPARE(text.count(QStringLiteral("Projektname")), pages);
        // The last project's name proves that no row was lost at a page break.
        QVERIFY(text.contains(QStringLiteral("Q%1").arg(projects - 1, 3, 10, QLatin1Char('0'))));
        QVERIFY(!list.Printing());
        QVERIFY(list.Drucken1->isEnabled());
    }

    void abortDuringPrintDiscardsJobAndBlocksSorting()
    {
        TAbortForm programAbortForm;
        // The window reaches the abort form through the global AbortForm, which must point at the
        // instance made here.
        QCOMPARE(AbortForm, &programAbortForm);
        TPrListe list(m_projects, *m_net->NDK);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("abbruch.pdf"));
        PrintTo(pdf);
        bool sawPrinting = false;
        // The zero timer fires only once events are processed. The assertions need that to happen
        // while trigger() below is still printing.
        QTimer::singleShot(0, &list, [&] {
            sawPrinting = list.Printing() && programAbortForm.isVisible() && !list.Drucken1->isEnabled();
            ClickHead(list, 1); // no re-sort under a running job
            list.MeDruckenClick(); // no second job
            QTest::mouseClick(programAbortForm.bbtnAbort, Qt::LeftButton);
        });
        list.Drucken1->trigger();
        QVERIFY(sawPrinting);
        // An aborted job leaves no PDF file behind.
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(!programAbortForm.isVisible());
        // The head click made during printing changed nothing.
        QCOMPARE(Column(list.StringGrid1, 0, 4), (L({"P000", "P001", "P002", "P003"})));
        // After the job, the same click sorts by owner again.
        ClickHead(list, 1);
        QCOMPARE(Column(list.StringGrid1, 0, 4), (L({"P003", "P000", "P002", "P001"})));
    }

    void cancelledPrintDialogPrintsNothing()
    {
        TPrListe list(m_projects, *m_net->NDK);
        // The dialog answer false stands for a cancelled print dialog.
        SetNextPrintDialogAnswer([](QPrinter&) { return false; });
        QSignalSpy printed(&list, &TPrListe::Printed);
        list.Drucken1->trigger();
        QVERIFY(!list.Printing());
        QCOMPARE(printed.size(), 0);
    }

    void exportsSortedListAndAsksBeforeReplacing()
    {
        MessageRecorder boxes;
        TPrListe list(m_projects, *m_net->NDK);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        ClickHead(list, 1);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.xls"));
        QSignalSpy exported(&list, &TPrListe::Exported);
        // A name without suffix, so the preselected .xls type adds ".xls".
        TFileDialog::SetNextFileName(dir.filePath(QStringLiteral("liste")));
        list.exportieren1->trigger();
        QCOMPARE(exported.size(), 1);
        QCOMPARE(exported.takeFirst().at(0).toString(), path);
        // The next dialog opens where this file went.
        QCOMPARE(TFileDialog::LastFolder(), dir.path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray first = file.readAll();
        file.close();
        QVERIFY(first.indexOf("P003") < first.indexOf("P001")); // sorted by owner: abel … Ärmel
        QVERIFY(boxes.shown().isEmpty());

        // No: the old file stays as it was.
        ClickHead(list, 0);
        // The next question box will be answered No.
        boxes.answer(TModalResult::No);
        TFileDialog::SetNextFileName(path);
        list.exportieren1->trigger();
        // The question's lines are separated by '\r'.
        QCOMPARE(boxes.texts(),
                 QStringList {QStringLiteral("Datei existiert bereits.\rVorhandene Datei überschreiben ?")});
        QVERIFY(exported.isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), first);
        file.close();

        // Yes: replaced by the list in its new order.
        boxes.answer(TModalResult::Yes);
        TFileDialog::SetNextFileName(path);
        list.exportieren1->trigger();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray second = file.readAll();
        QVERIFY(second.indexOf("P001") < second.indexOf("P003"));

        // Exported was emitted once in all: not after No, once after Yes.
        QCOMPARE(exported.size(), 1);
        exported.clear();

        // Cancel: nothing.
        TFileDialog::SetNextFileName(QString());
        boxes.clear();
        list.exportieren1->trigger();
        QVERIFY(boxes.shown().isEmpty());
        QVERIFY(exported.isEmpty());
        QCOMPARE(TFileDialog::LastFolder(), dir.path());
    }

    // The file type chosen in the save dialog decides the format and the suffix of a bare name;
    // a typed suffix of a known type wins (letter case ignored); another suffix stays in the name
    // and the chosen type is written.
    void exportsChosenFileType_data()
    {
        QTest::addColumn<bool>("memberList");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("filter"); // index into ExportDialogFilters; -1: the preselected one
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("format");
        const auto row = [](const char* name, bool members, const char* typed, int filter, const char* written,
                            TListFormat format) {
            // The format goes into the data table as an int and is cast back in the test.
            QTest::newRow(name) << members << QString::fromUtf8(typed) << filter << QString::fromUtf8(written)
                                << static_cast<int>(format);
        };
        row("preselected .xls", false, "liste", -1, "liste.xls", TListFormat::Xls);
        row(".xls chosen", false, "liste", 0, "liste.xls", TListFormat::Xls);
        row(".xlsx chosen", false, "liste", 1, "liste.xlsx", TListFormat::Xlsx);
        row(".ods chosen", false, "liste", 2, "liste.ods", TListFormat::Ods);
        row(".csv chosen", false, "liste", 3, "liste.csv", TListFormat::Csv);
        row("typed .CSV wins over .xlsx", false, "liste.CSV", 1, "liste.CSV", TListFormat::Csv);
        row("typed .xlsx wins over .xls", false, "liste.xlsx", -1, "liste.xlsx", TListFormat::Xlsx);
        // "2024" is no known type, so the name stays as typed and the chosen .csv format is
        // written without adding ".csv".
        row("other suffix kept, .csv chosen", false, "liste.2024", 3, "liste.2024", TListFormat::Csv);
        row("other suffix kept, .xls preselected", false, "liste.2024", -1, "liste.2024", TListFormat::Xls);
        row("member list .xls", true, "P000", -1, "P000.xls", TListFormat::Xls);
        row("member list .xlsx", true, "P000", 1, "P000.xlsx", TListFormat::Xlsx);
        row("member list .csv", true, "P000", 3, "P000.csv", TListFormat::Csv);
    }

    void exportsChosenFileType()
    {
        QFETCH(bool, memberList);
        QFETCH(QString, typed);
        QFETCH(int, filter);
        QFETCH(QString, written);
        QFETCH(int, format);
        MessageRecorder boxes;
        QTemporaryDir dir;
        // An empty filter leaves the dialog's preselected type in effect.
        TFileDialog::SetNextFileName(dir.filePath(typed), filter < 0 ? QString() : ExportDialogFilters.at(filter));
        // What each format must hold: the .xls writer's file byte for byte, the CSV table of the
        // same texts, the archives by their first bytes.
        const QString path = dir.filePath(written);
        const QString reference = dir.path() + QStringLiteral("/reference.xls");
        QByteArray csv;
        TQVBiffIV writer;
        const TSettings& s = Settings();
        if (memberList) {
            TprMembers members(*m_net->NDK);
            members.FillMembers(
                QStringLiteral("P000"), QStringLiteral("lehrer1"),
                {{QStringLiteral("s1.5a.Schueler.SCHULE"), {TListsNetwork::User(QStringLiteral("Schueler\\5a\\s1"))}}});
            QSignalSpy exported(&members, &TprMembers::Exported);
            members.Exportieren1->trigger();
            QCOMPARE(exported.size(), 1);
            QCOMPARE(exported.at(0).at(0).toString(), path);
            // The reference is built from the window's own heads and rows with a new Now(). Its
            // date may therefore differ from the export's, which WithoutDate masks below.
            FillMemberListSheet(writer, members.ProjectName, members.Heads(), members.Rows(), s.InstitutionName,
                                s.InstitutionPlace, Now());
            csv = SheetTableCsv(MemberListSheet(members.ProjectName, members.Heads(), members.Rows(), s.InstitutionName,
                                                s.InstitutionPlace, Now()));
        } else {
            TPrListe list(m_projects, *m_net->NDK);
            QSignalSpy exported(&list, &TPrListe::Exported);
            list.exportieren1->trigger();
            QCOMPARE(exported.size(), 1);
            QCOMPARE(exported.at(0).at(0).toString(), path);
            FillProjectListSheet(writer, list.Heads(), list.Rows(), s.InstitutionName, s.InstitutionPlace, Now());
            csv = SheetTableCsv(
                ProjectListSheet(list.Heads(), list.Rows(), s.InstitutionName, s.InstitutionPlace, Now()));
        }
        writer.SaveToFile(reference);
        QVERIFY(boxes.shown().isEmpty());
        // Only the export and the reference may exist, so no second file with another suffix was
        // written. Every written name sorts before "reference.xls".
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList {written, QStringLiteral("reference.xls")}));
        const QByteArray bytes = ReadAll(path);
        switch (static_cast<TListFormat>(format)) {
        case TListFormat::Xls:
            QVERIFY(bytes.startsWith("\x09\x04"));
            QCOMPARE(WithoutDate(bytes), WithoutDate(ReadAll(reference)));
            break;
        case TListFormat::Xlsx:
            // .xlsx and .ods are both zip archives, which start with the local file header
            // signature "PK\3\4".
            QVERIFY(bytes.startsWith("PK\x03\x04"));
            QVERIFY(bytes.contains("xl/worksheets/sheet1.xml"));
            break;
        case TListFormat::Ods:
            QVERIFY(bytes.startsWith("PK\x03\x04"));
            // ODF stores an uncompressed "mimetype" entry first, so its name and content lie
            // within the first 100 bytes.
            QVERIFY(bytes.left(100).contains("mimetypeapplication/vnd.oasis.opendocument.spreadsheet"));
            break;
        case TListFormat::Csv:
            // CSV must equal the table built from the same texts, byte for byte.
            QCOMPARE(bytes, csv);
            break;
        }
    }

    // The real dialog: a bare name gets the suffix of the type chosen in its type box, a typed
    // suffix stays, and the chosen type comes back with the name; the folder is remembered.
    void realSaveDialogTakesTheChosenType_data()
    {
        QTest::addColumn<int>("type"); // index into ExportDialogFilters
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("preselected .xls") << 0 << QStringLiteral("liste") << QStringLiteral("liste.xls");
        QTest::newRow(".xlsx") << 1 << QStringLiteral("liste") << QStringLiteral("liste.xlsx");
        QTest::newRow(".csv") << 3 << QStringLiteral("liste") << QStringLiteral("liste.csv");
        QTest::newRow(".xlsx, typed .ods") << 1 << QStringLiteral("liste.ods") << QStringLiteral("liste.ods");
    }

    void realSaveDialogTakesTheChosenType()
    {
        QFETCH(int, type);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        // The dialog opens on the type chosen last: .xls here, as an answered dialog chose it.
        TFileDialog::SetNextFileName(dir.filePath(QStringLiteral("vorher")), ExportDialogFilter);
        QString before;
        // This first call consumes the preset answer and leaves .xls as the last chosen type that
        // the real dialog must open on.
        TFileDialog::GetSaveFileName(nullptr, ExportDialogTitle, QString(), ExportDialogFilters, &before);
        bool answered = false;
        // Runs once the modal dialog's event loop starts, with GetSaveFileName below still
        // waiting.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("SaveDialog1"));
            QCOMPARE(dialog->nameFilters(), ExportDialogFilters);
            QCOMPARE(dialog->selectedNameFilter(), ExportDialogFilter);
            // Found by Qt's object names, so the dialog must be Qt's own widget dialog rather than
            // a native one.
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(types && name);
            // Each Down key moves one type on from .xls at index 0.
            for (int i = 0; i < type; ++i)
                QTest::keyClick(types, Qt::Key_Down); // as a user picks a type
            QCOMPARE(dialog->selectedNameFilter(), ExportDialogFilters.at(type));
            dialog->setDirectory(dir.path());
            name->setText(typed);
            // Return accepts the dialog with the typed name.
            QTest::keyClick(name, Qt::Key_Return);
            answered = true;
        });
        QString filter;
        const QString path
            = TFileDialog::GetSaveFileName(nullptr, ExportDialogTitle, QString(), ExportDialogFilters, &filter);
        QVERIFY(answered);
        QCOMPARE(path, dir.filePath(chosen));
        // The type chosen in the box comes back along with the path.
        QCOMPARE(filter, ExportDialogFilters.at(type));
        QCOMPARE(TFileDialog::LastFolder(), dir.path());
    }

    // The save dialog opens on the type chosen last and suggests the list's name with today's date.
    void saveDialogRemembersTheTypeAndSuggestsADatedName()
    {
        TPrListe list(m_projects, *m_net->NDK);
        QTemporaryDir dir;
        // Index 1 is .xlsx, so the bare name "erste" is written as "erste.xlsx".
        TFileDialog::SetNextFileName(dir.filePath(QStringLiteral("erste")), ExportDialogFilters.at(1));
        list.exportieren1->trigger();
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("erste.xlsx"))));
        QCOMPARE(TFileDialog::LastFilter(), ExportDialogFilters.at(1));
        // The suggested name is the list's name and today's ISO date, e.g. "Projektliste_"
        // followed by yyyy-mm-dd.
        const QString dated = QStringLiteral("Projektliste_") + QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(TFileDialog::LastPresetName(), dated);

        QString shownType;
        QString shownName;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shownType = dialog->selectedNameFilter();
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                shownName = name->text();
            // Rejecting the dialog cancels the export.
            dialog->reject();
        });
        list.exportieren1->trigger();
        QCOMPARE(shownType, ExportDialogFilters.at(1));
        // The suggested name carries the suffix of the type chosen last.
        QCOMPARE(shownName, dated + QStringLiteral(".xlsx"));
    }

    // A list too long for a .xls sheet: the dialog offers the other types, on .xlsx even when .xls
    // was chosen last; a typed ".xls" gets the limit named and an existing file stays untouched.
    void listTooLongForXlsIsOfferedTheOtherTypes()
    {
        MessageRecorder boxes;
        QTemporaryDir dir;
        // One row more than a .xls sheet holds.
        const qsizetype tooLong = XlsSheetRows + 1;
        TFileDialog::SetNextFileName(dir.filePath(QStringLiteral("vorher")), ExportDialogFilter);
        // Exactly XlsSheetRows rows may still be exported as .xls. That leaves .xls as the last
        // chosen type and the write returns a path.
        QVERIFY(!ExportThroughDialog(nullptr, QStringLiteral("Projektliste"), XlsSheetRows,
                                     [](const QString& path, TListFormat) { QFile(path).open(QIODevice::WriteOnly); })
                     .isEmpty());
        QCOMPARE(TFileDialog::LastFilter(), ExportDialogFilter);

        QStringList shownTypes;
        QString shownType;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shownTypes = dialog->nameFilters();
            shownType = dialog->selectedNameFilter();
            dialog->reject();
        });
        int writes = 0;
        const auto write = [&writes](const QString& path, TListFormat format) {
            ++writes;
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Writes the format's number as content, so a wrong write would show in the file.
            file.write(QByteArray::number(static_cast<int>(format)));
        };
        // The dialog is rejected by the timer above, so no path comes back.
        QVERIFY(ExportThroughDialog(nullptr, QStringLiteral("Projektliste"), tooLong, write).isEmpty());
        // The .xls type, first in the list, is dropped and .xlsx becomes preselected despite .xls
        // having been chosen last.
        QCOMPARE(shownTypes, ExportDialogFilters.mid(1));
        QCOMPARE(shownType, ExportDialogFilters.at(1));

        TFileDialog::SetNextFileName(dir.filePath(QStringLiteral("liste")));
        // A bare name takes the preselected .xlsx.
        QCOMPARE(ExportThroughDialog(nullptr, QStringLiteral("Projektliste"), tooLong, write),
                 dir.filePath(QStringLiteral("liste.xlsx")));
        QCOMPARE(writes, 1);

        const QString old = dir.filePath(QStringLiteral("alt.xls"));
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("alt");
        file.close();
        TFileDialog::SetNextFileName(old);
        // A typed ".xls" is refused with the limit named; nothing is written and the old content
        // stays.
        QVERIFY(ExportThroughDialog(nullptr, QStringLiteral("Projektliste"), tooLong, write).isEmpty());
        QCOMPARE(writes, 1);
        QCOMPARE(boxes.texts(), QStringList {EXlsTooLong(tooLong).message()});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("alt"));
    }

    // A .xlsx that cannot be saved shows the box of the .xls export and leaves an old file alone.
    void failedXlsxExportShowsTheBox_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("folderInTheWay");
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<QString>("institution");
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder in the way") << QStringLiteral("liste.xlsx") << true << false << QString()
                                           << QStringLiteral("Dort liegt ein Ordner dieses Namens");
        // An empty cause makes endsWith always true, so only the box's start is checked here.
        QTest::newRow("missing folder") << QStringLiteral("fehlt/liste.xlsx") << false << false << QString()
                                        << QString();
        // The school's name from the INI file is longer than a cell holds.
        QTest::newRow("old file, text too long")
            << QStringLiteral("liste.xlsx") << false << true << QString(40000, QLatin1Char('x'))
            << QStringLiteral("Ein Text ist länger, als eine Zelle fassen kann");
    }

    void failedXlsxExportShowsTheBox()
    {
        QFETCH(QString, target);
        QFETCH(bool, folderInTheWay);
        QFETCH(bool, oldFile);
        QFETCH(QString, institution);
        QFETCH(QString, cause);
        // Empty for the first two rows; init restores the settings before the next test.
        Settings().InstitutionName = institution;
        QTemporaryDir dir;
        const QString path = dir.filePath(target);
        // The folder bears the file's name, so the file cannot be created there.
        if (folderInTheWay)
            QVERIFY(QDir(dir.path()).mkdir(target));
        if (oldFile) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("alt");
        }
        MessageRecorder boxes;
        boxes.answer(TModalResult::Yes); // replace the old file, or the folder's name
        TPrListe list(m_projects, *m_net->NDK);
        QSignalSpy exported(&list, &TPrListe::Exported);
        TFileDialog::SetNextFileName(path, ExportDialogFilters.at(1));
        list.exportieren1->trigger();
        QVERIFY(exported.isEmpty());
        const QString box = boxes.lastText();
        const QString start = QStringLiteral("Datei kann nicht erstellt werden.\r\r") + QDir::toNativeSeparators(path)
            + QStringLiteral(":\r");
        QVERIFY2(box.startsWith(start) && box.size() > start.size(), qPrintable(box));
        QVERIFY2(box.endsWith(cause), qPrintable(box));
        QCOMPARE(boxes.shown().last().type, TMsgDlgType::Error);
        // entryList with QDir::Files leaves out the folder in the way, so only an old file may be
        // listed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), oldFile ? QStringList {target} : QStringList());
        if (oldFile)
            QCOMPARE(ReadAll(path), QByteArray("alt"));
    }

    void memberListNumbersAndRanks()
    {
        TprMembers members(*m_net->NDK);
        // Entries are given out of order and with mixed letter case; the rows below show the order
        // the window produces.
        const TNDSList entries {
            {QStringLiteral("s1.5a.Schueler.SCHULE"), {TListsNetwork::User(QStringLiteral("Schueler\\5a\\s1"))}},
            {QStringLiteral("gast.SCHULE"), {TListsNetwork::User(QStringLiteral("gast"))}},
            {QStringLiteral("lehrer2.Lehrer.SCHULE"), {TListsNetwork::User(QStringLiteral("Lehrer\\lehrer2"))}},
            {QStringLiteral("LEHRER1.Lehrer.SCHULE"), {TListsNetwork::User(QStringLiteral("Lehrer\\lehrer1"))}},
            {QStringLiteral("s0.5a.Schueler.SCHULE"), {TListsNetwork::User(QStringLiteral("Schueler\\5a\\s0"))}}};
        members.FillMembers(QStringLiteral("P000"), QStringLiteral("lehrer1"), entries);
        QCOMPARE(members.windowTitle(), QStringLiteral("Mitgliederliste Projekt P000"));
        QCOMPARE(members.laOwner->text(), QStringLiteral("Projekteigentümer lehrer1"));
        QCOMPARE(members.MemberCount, 5);
        // With five members the grid still has 14 rows.
        QCOMPARE(members.StringGrid1->rowCount() + 1, 15);
        const QList<TGridRow> rows = members.Rows();
        // Numbers are right-aligned to width 3, and the login keeps the letter case of the
        // directory entry. Lehrer come first, the guest with blank class and name ", " next, and
        // 5a pupils last.
        QCOMPARE(rows.at(0), (L({"  1", " Lehrer", " Meier, Anna", " LEHRER1"})));
        QCOMPARE(rows.at(1), (L({"  2", " Lehrer", " Schulz, Bernd", " lehrer2"})));
        QCOMPARE(rows.at(2), (L({"  3", " ", " , ", " gast"})));
        QCOMPARE(rows.at(3), (L({"  4", " 5a", " Schüler0, Kim", " s0"})));
        QCOMPARE(rows.at(4).at(0), QStringLiteral("  5"));
    }

    // The member list prints as the project list does: its title and heads, every member, and
    // the status text names where it went.
    void memberListPrints()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "poppler-utils not installed");
        TprMembers members(*m_net->NDK);
        const TNDSList entries {
            {QStringLiteral("s1.5a.Schueler.SCHULE"), {TListsNetwork::User(QStringLiteral("Schueler\\5a\\s1"))}},
            {QStringLiteral("LEHRER1.Lehrer.SCHULE"), {TListsNetwork::User(QStringLiteral("Lehrer\\lehrer1"))}}};
        members.FillMembers(QStringLiteral("P000"), QStringLiteral("lehrer1"), entries);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("mitglieder.pdf"));
        PrintTo(pdf);
        QSignalSpy printed(&members, &TprMembers::Printed);
        members.Drucken1->trigger();
        QCOMPARE(printed.size(), 1);
        QCOMPARE(printed.at(0).at(0).toString(),
                 QStringLiteral("Mitgliederliste gedruckt in %1").arg(QDir::toNativeSeparators(pdf)));
        const QString text = Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("Mitgliederliste Projekt P000")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Anmeldename")), qPrintable(text));
        for (const QString& login : {QStringLiteral("LEHRER1"), QStringLiteral("s1")})
            QVERIFY2(text.contains(login), qPrintable(text));
        QVERIFY(!members.Printing());
        QVERIFY(members.Drucken1->isEnabled());
    }

    void memberListGrowsAndExports()
    {
        TListsNetwork big(1, 20);
        TNDSList entries;
        // Added from s19 down to s0, so the list's order is not the order given.
        for (int u = 19; u >= 0; --u)
            entries.append({QStringLiteral("s%1.5a.Schueler.SCHULE").arg(u),
                            {TListsNetwork::User(QStringLiteral("Schueler\\5a\\s%1").arg(u))}});
        TprMembers members(*big.NDK);
        members.FillMembers(QStringLiteral("P000"), QStringLiteral("lehrer1"), entries);
        // Twenty members make the grid grow past its 14 rows to 20.
        QCOMPARE(members.StringGrid1->rowCount() + 1, 21);
        QCOMPARE(members.Rows().at(19).at(0), QStringLiteral(" 20"));
        QCOMPARE(members.Rows().at(0).at(2), QStringLiteral(" Schüler0, Kim"));
        // Names compare as text: Schüler0, Schüler1, Schüler10, so Schüler10 is third.
        QCOMPARE(members.Rows().at(2).at(2), QStringLiteral(" Schüler10, Kim"));

        QTemporaryDir dir;
        TFileDialog::SetNextFileName(dir.filePath(QStringLiteral("P000")));
        members.Exportieren1->trigger();
        // The member list suggests the project's name with today's ISO date.
        QCOMPARE(TFileDialog::LastPresetName(), QStringLiteral("P000_") + QDate::currentDate().toString(Qt::ISODate));
        // The bare name "P000" gets the .xls suffix.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("P000.xls"))));
    }

    void emptyMemberList()
    {
        TprMembers members(*m_net->NDK);
        members.FillMembers(QStringLiteral("Leer"), QStringLiteral("x"), {});
        QCOMPARE(members.MemberCount, 0);
        // An empty list keeps the 14 rows.
        QCOMPARE(members.StringGrid1->rowCount() + 1, 15);
        // Each head starts with a space, as the cells do.
        QCOMPARE(members.Heads(), (L({" Nr.", " Klasse", " Name", " Anmeldename"})));
    }
};

VELMORA_GUITEST_MAIN(TestListWindows)
#include "test_list_windows.moc"
