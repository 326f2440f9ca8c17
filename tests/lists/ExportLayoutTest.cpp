// SPDX-License-Identifier: GPL-3.0-or-later
// The sheets of both lists as the writer holds them before saving, and the overwrite rules.
#include "QVBiff/Cells.h"
#include "QVBiff/QVBiff.h"
#include "lists/ListExport.h"
#include "lists/ListSheet.h"
#include "lists/MemberRows.h"
#include "lists/ReportSheet.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestEnv.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Holds one cell's text and the attribute word of the XF record it points at, which is what the
// layout checks compare.
struct Written
{
    QString text;
    CellAttributes attr;
};
using Sheet = QMap<QPair<int, int>, Written>;

// Flattens the writer's cells into a map keyed by (row, column). A later cell at the same position
// replaces an earlier one.
Sheet CellsOf(const TQVBiffIV& writer)
{
    Sheet sheet;
    const TCells& cells = writer.Cells();
    for (int i = 0; i < cells.Count(); ++i)
        sheet[{cells[i].Row, cells[i].Col}] = {cells[i].Value.Text(), cells.XFRecords()[cells[i].XF].Attr};
    return sheet;
}

Written At(const Sheet& sheet, int row, int col)
{
    // A missing cell yields a placeholder text and attribute 0, so a failed comparison shows that
    // the cell is absent rather than empty.
    return sheet.value({row, col}, Written {QStringLiteral("<keine Zelle>"), 0});
}

bool Has(const Sheet& sheet, int row, int col)
{
    return sheet.contains({row, col});
}

// Not a static value: the date conversion's own constants may not be ready before main.
TDateTime Today()
{
    // The fixed date makes the footer "Stand 16.12.2026" and the saved bytes reproducible.
    return ToTDateTime(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
}
} // namespace

TEST(Export, ProjectListLayout)
{
    UseGermanLocale();
    TQVBiffIV writer;
    const QList<TGridRow> rows {{QStringLiteral("Chor"), QStringLiteral("bauer"), QStringLiteral("  01.09.2025"),
                                 QStringLiteral("     2"), QStringLiteral("    0"), QStringLiteral("     1"),
                                 QStringLiteral("      0,00"), QString(), QString()},
                                TGridRow(9, QStringLiteral("x"))};
    FillProjectListSheet(writer, ProjectListHeads(), rows, QString(), QString(), Today());
    const Sheet sheet = CellsOf(writer);
    // The count is one title, nine heads, 2 × 9 table cells and one footer, which gives 29.
    EXPECT_EQ(sheet.size(), 1 + 9 + 18 + 1);
    // The title is "Projektliste", then the name, then the place, joined by blanks. With both
    // empty, two trailing blanks remain (compare "Projektliste GS Ort" below).
    EXPECT_EQ(At(sheet, 0, 0).text, QStringLiteral("Projektliste  "));
    EXPECT_EQ(At(sheet, 0, 0).attr, 0x40001u);
    EXPECT_EQ(At(sheet, 3, 2).text, QStringLiteral(" angelegt am"));
    EXPECT_EQ(At(sheet, 3, 0).attr & 0xFFFFu, 0xF015u); // column's left line and alignment, heads' lines, shaded, bold
    EXPECT_EQ(At(sheet, 4, 3).text, QStringLiteral("     2"));
    EXPECT_EQ(At(sheet, 4, 7).text, QString()); // empty cells keep their frame
    EXPECT_EQ(At(sheet, 4, 8).attr & 0xFFFFu, 0xF020u);
    EXPECT_EQ(At(sheet, 5, 0).text, QStringLiteral("x"));
    // Row 6 stays empty: one blank row separates the table (rows 4–5) from the footer on row 7.
    EXPECT_FALSE(Has(sheet, 6, 0));
    EXPECT_EQ(At(sheet, 7, 0).text, QStringLiteral("Stand 16.12.2026"));
    EXPECT_EQ(At(sheet, 7, 0).attr, 1u);
    EXPECT_EQ(writer.Column(0).Width, 33);
    EXPECT_EQ(writer.Column(8).Width, 18);
    EXPECT_EQ(writer.Column(8).Attr, 0xC020u);
    EXPECT_EQ(writer.PaperOrientation(), orLandscape);
}

// With no table rows, the footer moves up from row 7 to row 5. The 11 cells are the title, nine
// heads and the footer.
TEST(Export, EmptyCatalogue)
{
    UseGermanLocale();
    TQVBiffIV writer;
    FillProjectListSheet(writer, ProjectListHeads(), {}, QStringLiteral("GS"), QStringLiteral("Ort"), Today());
    const Sheet sheet = CellsOf(writer);
    EXPECT_EQ(At(sheet, 0, 0).text, QStringLiteral("Projektliste GS Ort"));
    EXPECT_EQ(At(sheet, 3, 8).text, QStringLiteral(" letzte Änd."));
    EXPECT_FALSE(Has(sheet, 4, 0));
    EXPECT_EQ(At(sheet, 5, 0).text, QStringLiteral("Stand 16.12.2026"));
    EXPECT_EQ(sheet.size(), 11);
}

TEST(Export, MemberListLayout)
{
    UseGermanLocale();
    TQVBiffIV writer;
    const QList<TGridRow> rows {
        {QStringLiteral("  1"), QStringLiteral(" Lehrer"), QStringLiteral(" Bauer, Petra"), QStringLiteral(" bauer")}};
    FillMemberListSheet(writer, QStringLiteral("Chor"), MemberListHeads(), rows, QString(), QString(), Today());
    const Sheet sheet = CellsOf(writer);
    // The count is the title, the "Projekt" label and project name, the "Mitgliederliste" heading,
    // four heads, four cells and the footer.
    EXPECT_EQ(sheet.size(), 1 + 2 + 1 + 4 + 4 + 1);
    EXPECT_EQ(At(sheet, 0, 0).text, QStringLiteral("Projekte  "));
    EXPECT_EQ(At(sheet, 2, 0).text, QStringLiteral("Projekt"));
    EXPECT_EQ(At(sheet, 2, 1).text, QStringLiteral("Chor"));
    EXPECT_EQ(At(sheet, 2, 1).attr & 0xFFFFu, 0xF011u);
    EXPECT_EQ(At(sheet, 4, 0).text, QStringLiteral("Mitgliederliste"));
    EXPECT_EQ(At(sheet, 6, 0).text, QStringLiteral(" Nr."));
    EXPECT_EQ(At(sheet, 7, 0).text, QStringLiteral("  1"));
    EXPECT_EQ(At(sheet, 7, 2).text, QStringLiteral(" Bauer, Petra"));
    EXPECT_EQ(At(sheet, 9, 0).text, QStringLiteral("Stand 16.12.2026"));
    EXPECT_EQ(writer.Column(2).Width, 30);
    EXPECT_EQ(writer.Column(2).Attr, 0x8020u);
}

// The same writer is filled twice. Identical files show that refilling replaces the earlier
// content and that, with the date fixed, nothing varying goes into the file.
TEST(Export, SecondExportWritesTheSameBytes)
{
    UseGermanLocale();
    QTemporaryDir dir;
    TQVBiffIV writer;
    const QList<TGridRow> rows {TGridRow(9, QStringLiteral("a")), TGridRow(9, QStringLiteral("b"))};
    for (const char* name : {"1.xls", "2.xls"}) {
        FillProjectListSheet(writer, ProjectListHeads(), rows, QString(), QString(), Today());
        writer.SaveToFile(dir.filePath(QString::fromUtf8(name)));
    }
    QFile a(dir.filePath(QStringLiteral("1.xls"))), b(dir.filePath(QStringLiteral("2.xls")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

namespace {
struct OverwriteCase
{
    const char* name;
    bool existing;
    // The folder is made non-empty below, so it cannot be swapped for a file.
    bool targetIsFolder; // an old "file" that cannot be replaced
    TModalResult answer;
    QStringList expectedBoxes;
    bool written;
};
class Overwrite : public testing::TestWithParam<OverwriteCase>
{
};
const QString Question = QStringLiteral("Datei existiert bereits.\rVorhandene Datei überschreiben ?");
const QString CannotCreate = QStringLiteral("Datei kann nicht erstellt werden.");
} // namespace

TEST_P(Overwrite, AsksAndKeepsTheOldFile)
{
    const OverwriteCase& c = GetParam();
    QTemporaryDir dir;
    // Only folder_missing points into a subfolder that is never created, so creating the file
    // fails.
    const QString name
        = c.name == std::string("folder_missing") ? QStringLiteral("fehlt/liste.xls") : QStringLiteral("liste.xls");
    const QString path = dir.filePath(name);
    QStringList expectedBoxes;
    // Expected box texts containing %1 get the full target path, as the real messages name it.
    for (const QString& box : c.expectedBoxes)
        expectedBoxes.append(box.contains(QLatin1String("%1")) ? box.arg(path) : box);
    if (c.targetIsFolder) {
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inhalt")));
    } else if (c.existing) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt");
    }
    // The recorder collects the text of each message box shown and answers questions with
    // c.answer.
    MessageRecorder boxes;
    boxes.answer(c.answer);
    TQVBiffIV writer;
    // The callback does the actual writing into whatever target ExportWithOverwriteCheck hands it.
    // The checks below see only the result at path.
    const bool written = ExportWithOverwriteCheck(path, [&writer](const QString& target) {
        FillMemberListSheet(writer, QStringLiteral("P"), MemberListHeads(), {}, QString(), QString(), Today());
        writer.SaveToFile(target);
    });
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(boxes.texts().join(QLatin1Char('|')).toStdString(), expectedBoxes.join(QLatin1Char('|')).toStdString());
    if (c.targetIsFolder) {
        EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inhalt")).isDir());
    } else if (c.written) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(2), QByteArray("\x09\x04", 2)); // a BIFF4 BOF record
    } else if (c.existing) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("alt"));
    }
    // Exactly one file may remain when an old file existed or a new one was written. QDir::Hidden
    // makes any hidden leftover count too, while a folder at the target is not counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
              c.existing && !c.targetIsFolder ? 1
                  : c.written                 ? 1
                                              : 0);
}

// new_file asks no question. cannot_be_replaced is answered yes and then reports the folder.
// folder_missing fails before any question is asked.
INSTANTIATE_TEST_SUITE_P(
    Export, Overwrite,
    testing::Values(OverwriteCase {"new_file", false, false, TModalResult::No, {}, true},
                    OverwriteCase {"answered_no", true, false, TModalResult::No, {Question}, false},
                    OverwriteCase {"answered_yes", true, false, TModalResult::Yes, {Question}, true},
                    OverwriteCase {
                        "cannot_be_replaced",
                        true,
                        true,
                        TModalResult::Yes,
                        {Question, CannotCreate + QStringLiteral("\r\r%1:\rDort liegt ein Ordner dieses Namens")},
                        false},
                    OverwriteCase {"folder_missing",
                                   false,
                                   false,
                                   TModalResult::No,
                                   {CannotCreate + QStringLiteral("\r\r%1:\rDatei nicht gefunden")},
                                   false}),
    [](const testing::TestParamInfo<OverwriteCase>& info) { return std::string(info.param.name); });

// A .xls sheet holds 16,384 rows: a list that fills it exactly is written, one row more is refused
// with the limit named before any file is touched; the other types take it.
struct XlsLimitCase
{
    // Each case pairs a list name with a writer for that list.
    const char* Name;
    // Writes `rows` table rows of one layout in the format; returns the rows its sheet takes.
    qsizetype (*Write)(TListFormat format, const QString& path, qsizetype rows);
};

QList<TGridRow> GridRows(qsizetype count)
{
    // Each grid row is built from a single empty text.
    return QList<TGridRow>(count, TGridRow {QString()}); // typed cells: an empty one fits every column
}

QList<TReportSection> ReportOf(qsizetype rows)
{
    // One empty section too: it takes a line of its own.
    TReportSection filled;
    filled.Title = QStringLiteral("Ohne Änderung");
    // These are default rows in the filled section; their content does not matter for counting.
    filled.Rows = QList<TReportRow>(rows, TReportRow {});
    TReportSection empty;
    empty.Title = QStringLiteral("Über der Grenze");
    return {filled, empty};
}

// Each writer also checks that the sheet model really has as many rows as the matching
// ...SheetRows function reports. This way the returned count is the sheet's true length, not a
// formula.
const XlsLimitCase kXlsLimitCases[] = {
    {"ProjectList",
     [](TListFormat format, const QString& path, qsizetype rows) {
         TQVBiffIV writer;
         WriteProjectList(format, writer, path, ProjectListHeads(), GridRows(rows), QString(), QString(), Today());
         EXPECT_EQ(ProjectListSheet(ProjectListHeads(), GridRows(rows), QString(), QString(), Today()).Rows.size(),
                   ProjectListSheetRows(rows));
         return ProjectListSheetRows(rows);
     }},
    {"MemberList",
     [](TListFormat format, const QString& path, qsizetype rows) {
         TQVBiffIV writer;
         WriteMemberList(format, writer, path, QStringLiteral("Chor"), MemberListHeads(), GridRows(rows), QString(),
                         QString(), Today());
         EXPECT_EQ(
             MemberListSheet(QStringLiteral("Chor"), MemberListHeads(), GridRows(rows), QString(), QString(), Today())
                 .Rows.size(),
             MemberListSheetRows(rows));
         return MemberListSheetRows(rows);
     }},
    {"Report",
     [](TListFormat format, const QString& path, qsizetype rows) {
         TQVBiffIV writer;
         WriteReport(format, writer, path, ReportOf(rows), QString(), QString(), Today());
         EXPECT_EQ(ReportSheet(ReportOf(rows), QString(), QString(), Today()).Rows.size(),
                   ReportSheetRows(ReportOf(rows)));
         return ReportSheetRows(ReportOf(rows));
     }},
};

class XlsLimit : public testing::TestWithParam<XlsLimitCase>
{
};

TEST_P(XlsLimit, FullSheetIsWrittenOneRowMoreIsRefusedBeforeWriting)
{
    UseGermanLocale();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.xls"));
    // Writing zero table rows to a CSV probe, which has no row limit, yields the rows the layout
    // needs besides the table. If that were 7, fitting would be 16,384 − 7 = 16,377 table rows.
    const auto overhead = GetParam().Write(TListFormat::Csv, dir.filePath(QStringLiteral("probe.csv")), 0);
    const qsizetype fitting = XlsSheetRows - overhead;
    EXPECT_EQ(GetParam().Write(TListFormat::Xls, path, fitting), XlsSheetRows);

    // The bytes of the full .xls are kept so the check can prove that the refused export left it
    // untouched.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    try {
        GetParam().Write(TListFormat::Xls, path, fitting + 1);
        FAIL() << "a sheet one row too long was written";
    } catch (const EXlsTooLong& e) {
        // The message names the limit and the rows needed, which is one more than the limit:
        // 16,385.
        EXPECT_EQ(e.message(),
                  QStringLiteral("Eine .xls-Tabelle hat höchstens 16.384 Zeilen, diese Liste braucht "
                                 "16.385. Bitte als .xlsx, .ods oder .csv speichern."));
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    // Only the .xls and the probe remain, so the refusal left no partial or temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // the .xls and the probe

    const QString xlsx = dir.filePath(QStringLiteral("liste.xlsx"));
    // The same over-long list is accepted as .xlsx, and a non-empty file results.
    GetParam().Write(TListFormat::Xlsx, xlsx, fitting + 1);
    EXPECT_GT(QFileInfo(xlsx).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Export, XlsLimit, testing::ValuesIn(kXlsLimitCases),
                         [](const testing::TestParamInfo<XlsLimitCase>& info) { return info.param.Name; });
