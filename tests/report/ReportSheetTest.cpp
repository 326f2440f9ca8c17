// SPDX-License-Identifier: GPL-3.0-or-later
// The year-end report as a typed worksheet and as one CSV table.
#include "lists/ReportSheet.h"
#include "tests/support/TestEnv.h"

#include <QDate>
#include <QDateTime>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ReportSheetTest : public ::testing::Test
{
protected:
    void SetUp() override { UseGermanLocale(); }

    // A section with rows (one with a ";" and quotes in its name), one without, and one whose row
    // has only a name, a folder and a reason.
    static QList<TReportSection> Report()
    {
        TReportRow voll;
        voll.Name = u"Voll"_s;
        voll.Owner = u"lehrer1"_s;
        voll.Created = u"2025-09-05"_s;
        voll.FileCount = 1;
        voll.SizeBytes = 2000;
        voll.LastChange = u"2026-12-15T08:30:00"_s;
        voll.SpaceLimitKB = 1;
        voll.UsedPercent = 195;
        voll.Folder = u"\\\\SRV1\\DATA\\Projekte\\Voll"_s;
        voll.Reason = u"Platzbeschränkung überschritten"_s;
        TReportRow fast = voll;
        fast.Name = u"Fast; \"schnell\""_s;
        fast.SizeBytes = 3 * 1048576 + 524288;
        fast.SpaceLimitKB = 4096;
        fast.UsedPercent = 87;
        fast.Reason = u"zu 87 % belegt"_s;
        TReportRow streuner;
        streuner.Name = u"Streuner"_s;
        streuner.Folder = u"\\\\SRV1\\DATA\\Projekte\\Streuner"_s;
        streuner.Reason = u"keine Gruppe in ou=Projekte,o=SCHULE"_s;
        return {{u"over_limit"_s, u"Projekte über der Platzbeschränkung oder ab 80 % belegt"_s, {voll, fast}},
                {u"empty"_s, u"Leere Projekte"_s, {}},
                {u"folder_without_group"_s, u"Ordner ohne Gruppe"_s, {streuner}}};
    }

    static TDateTime Today() { return ToTDateTime(QDateTime(QDate(2026, 12, 16), QTime(9, 0))); }
};

QString FirstText(const QList<TSheetCell>& row)
{
    return row.isEmpty() ? QString() : row.constFirst().Text;
}

// The blocks of the .xls export, row for row, in the lists' page setup; no head row repeats when
// printing, since each section has its own.
TEST_F(ReportSheetTest, HasTheBlocksOfTheXlsInTheListsPageSetup)
{
    const TSheet sheet = ReportSheet(Report(), u"Gesamtschule"_s, u"Musterstadt"_s, Today());
    const struct
    {
        const char* Text;
        TSheetStyle Style;
        int Cells;
    } rows[] = {
        {"Jahresabschluss-Bericht Gesamtschule Musterstadt", TSheetStyle::Title, 1},
        {"", TSheetStyle::Cell, 0},
        {"Projekte über der Platzbeschränkung oder ab 80 % belegt (2)", TSheetStyle::Title, 1},
        {"Projekt", TSheetStyle::Head, 9},
        {"Voll", TSheetStyle::Cell, 9},
        {"Fast; \"schnell\"", TSheetStyle::Cell, 9},
        {"", TSheetStyle::Cell, 0},
        {"Leere Projekte (0)", TSheetStyle::Title, 1},
        {"(keine)", TSheetStyle::Title, 1},
        {"", TSheetStyle::Cell, 0},
        {"Ordner ohne Gruppe (1)", TSheetStyle::Title, 1},
        {"Projekt", TSheetStyle::Head, 9},
        {"Streuner", TSheetStyle::Cell, 9},
        {"", TSheetStyle::Cell, 0},
        {"Stand 16.12.2026", TSheetStyle::Title, 1},
    };
    ASSERT_EQ(sheet.Rows.size(), std::size(rows));
    for (qsizetype r = 0; r < sheet.Rows.size(); ++r) {
        SCOPED_TRACE(r);
        const QList<TSheetCell>& row = sheet.Rows.at(r);
        EXPECT_EQ(FirstText(row), QString::fromUtf8(rows[r].Text));
        ASSERT_EQ(row.size(), rows[r].Cells);
        for (const TSheetCell& cell : row)
            EXPECT_EQ(cell.Style, rows[r].Style);
    }
    EXPECT_EQ(sheet.Columns.size(), ReportColumnCount);
    QStringList heads;
    for (const TSheetCell& cell : sheet.Rows.at(3))
        heads << cell.Text;
    EXPECT_EQ(heads,
              QStringList({u"Projekt"_s, u"Eigentümer"_s, u"angelegt am"_s, u"Dateien"_s, u"Größe / MB"_s,
                           u"Beschränkung / KB"_s, u"belegt / %"_s, u"letzte Änd."_s, u"Grund"_s}));
    EXPECT_EQ(sheet.HeadRow, -1);
    const TSheet lists;
    EXPECT_TRUE(sheet.Landscape);
    EXPECT_EQ(sheet.MarginLeftRightMM, lists.MarginLeftRightMM);
    EXPECT_EQ(sheet.MarginTopBottomMM, lists.MarginTopBottomMM);
    EXPECT_EQ(sheet.MarginHeaderFooterMM, lists.MarginHeaderFooterMM);
    EXPECT_EQ(sheet.Header, lists.Header);
    EXPECT_EQ(sheet.Footer, lists.Footer);
}

// Numbers and dates are values a spreadsheet sorts and sums, not the window's texts; what does not
// apply to a row stays empty rather than 0.
TEST_F(ReportSheetTest, CellsAreTypedAndEmptyWhereNothingApplies)
{
    const TSheet sheet = ReportSheet(Report(), u"Gesamtschule"_s, u"Musterstadt"_s, Today());
    using K = TSheetCell::Kind;
    const struct
    {
        int Row;
        int Column;
        K Kind;
        double Number;
    } cases[] = {
        {4, 2, K::Date, 45905}, // 05.09.2025
        {4, 3, K::Integer, 1},   {4, 4, K::Decimal, 2000 / 1048576.0},
        {4, 5, K::Integer, 1}, // 1 KB, not 0,00 MB
        {4, 6, K::Integer, 195}, {4, 7, K::Date, 46371}, // 15.12.2026, the time dropped
        {5, 4, K::Decimal, 3.5}, {5, 5, K::Integer, 4096},
        {5, 6, K::Integer, 87},  {12, 2, K::Empty, 0},
        {12, 3, K::Empty, 0},    {12, 4, K::Empty, 0},
        {12, 5, K::Empty, 0},    {12, 6, K::Empty, 0},
        {12, 7, K::Empty, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.Row << " column " << c.Column);
        const TSheetCell& cell = sheet.Rows.at(c.Row).at(c.Column);
        EXPECT_EQ(cell.Type, c.Kind);
        EXPECT_DOUBLE_EQ(cell.Number, c.Number);
        EXPECT_EQ(cell.Style, TSheetStyle::Cell); // framed even when empty
    }
    EXPECT_EQ(sheet.Rows.at(12).at(8).Text, u"keine Gruppe in ou=Projekte,o=SCHULE"_s);
}

// The CSV file is one table a spreadsheet imports whole: every section's rows under one head,
// the section first; a section without rows adds none.
TEST_F(ReportSheetTest, CsvIsOneTableWithTheSectionFirst)
{
    const QByteArray csv = SheetTableCsv(ReportTableSheet(Report()));
    EXPECT_EQ(csv,
              QByteArray("\xEF\xBB\xBF"
                         "Abschnitt;Projekt;Eigentümer;angelegt am;Dateien;Größe / MB;Beschränkung / KB;belegt / %;"
                         "letzte Änd.;Grund\r\n"
                         "Projekte über der Platzbeschränkung oder ab 80 % belegt;Voll;lehrer1;05.09.2025;1;0,00;1;195;"
                         "15.12.2026;Platzbeschränkung überschritten\r\n"
                         "Projekte über der Platzbeschränkung oder ab 80 % belegt;\"Fast; \"\"schnell\"\"\";lehrer1;"
                         "05.09.2025;1;3,50;4096;87;15.12.2026;zu 87 % belegt\r\n"
                         "Ordner ohne Gruppe;Streuner;;;;;;;;keine Gruppe in ou=Projekte,o=SCHULE\r\n"));
    EXPECT_EQ(SheetTableCsv(ReportTableSheet({{u"empty"_s, u"Leere Projekte"_s, {}}})),
              QByteArray("\xEF\xBB\xBF"
                         "Abschnitt;Projekt;Eigentümer;angelegt am;Dateien;Größe / MB;Beschränkung / KB;belegt / %;"
                         "letzte Änd.;Grund\r\n"));
}

} // namespace
