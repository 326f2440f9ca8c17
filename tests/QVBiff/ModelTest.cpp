// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook model: attribute words, formats, the XF list, "@SUM" texts, position and failures.
#include "BiffRecords.h"

#include "QVBiff/Cells.h"
#include "QVBiff/QVBiff.h"

#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <utility>

namespace {

// Matches the first built-in format, index 0, so passing it as a format name never adds to the
// format list.
const QString kGeneral = QStringLiteral("General");

// Follows the i-th cell's XF index into the writer's XF list and returns the attribute word stored
// there. This is the word WriteCell made from the column's word and the one given, not the given
// word itself.
CellAttributes WordOfCell(const TCustomQVBiff& w, int i)
{
    return w.Cells().XFRecords()[w.Cells()[i].XF].Attr;
}

// One row of the attribute-word table: the word SetColumn gives the column, the word passed to
// WriteCell, and the word the cell must end up with.
struct WordCase
{
    const char* Name;
    CellAttributes Column;
    CellAttributes Given;
    CellAttributes Stored;
};

// Lets gtest print a failing parameter by its name instead of as raw bytes; each parameter struct
// in this file has such a printer.
void PrintTo(const WordCase& c, std::ostream* os)
{
    *os << c.Name;
}

class QVBiffCellWord : public testing::TestWithParam<WordCase>
{
};

// The column gets its word first, then the cell is written explicitly into that column at row 0,
// so the column's word takes part. It is the only cell, hence index 0 in WordOfCell.
TEST_P(QVBiffCellWord, CombinesWithColumnWord)
{
    const WordCase& c = GetParam();
    TQVBiffIV writer;
    writer.SetColumn(4, 10, c.Column, kGeneral);
    writer.WriteCell(QStringLiteral("x"), c.Given, QString(), 4, 0);
    EXPECT_EQ(WordOfCell(writer, 0), c.Stored);
}

// Worked through the table: 0 takes 0x8010 unchanged; 0x17000 gives 0x17000 | 0x8010 = 0x1F010;
// 0x20010 gives 0x8010 with its 0x10 bit cleared, 0x8000; 0x30001 gives 0x30001 | 0x8010 =
// 0x38011, so with both 0x10000 and 0x20000 set the or-combination applies; 0x40001 is stored as
// given.
const WordCase kWordCases[] = {
    {"ZeroTakesColumn", 0x8010, 0, 0x8010},          {"OrColumnKeepsModifier", 0x8010, 0x17000, 0x1F010},
    {"AndNotColumn", 0x8010, 0x20010, 0x8000},       {"OrColumnWinsOverAndNot", 0x8010, 0x30001, 0x38011},
    {"PlainWordReplaces", 0x8010, 0x40001, 0x40001}, {"DefaultColumnWord", 0x108, 0, 0x108},
};

// The generator turns each Name into the test's suffix, so names must stay unique and be valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(QVBiff, QVBiffCellWord, testing::ValuesIn(kWordCases),
                         [](const testing::TestParamInfo<WordCase>& info) { return info.param.Name; });

TEST(QVBiffModel, FormatIndexIgnoresCaseAndAppends)
{
    TQVBiffIV writer;
    // Lookup ignores case: "general" finds "General" at 0, and "@" is a built-in at 30. A new name
    // is appended at 34, right after the 34 built-ins, and looking it up again finds it, so the
    // list grows to 35 only once.
    EXPECT_EQ(writer.FormatIndex(QStringLiteral("general")), 0);
    EXPECT_EQ(writer.FormatIndex(QStringLiteral("@")), 30);
    EXPECT_EQ(writer.FormatIndex(QStringLiteral("0.0")), 34);
    EXPECT_EQ(writer.FormatIndex(QStringLiteral("0.0")), 34);
    EXPECT_EQ(writer.Formats().size(), 35);
}

// Index 43 is the last usable format; the name that would get 44 stays in the list all the same.
struct FormatLimitCase
{
    const char* Name;
    // Hands a format name to the writer the way the case under test does: by writing a cell or by
    // setting a column.
    std::function<void(TQVBiffIV&, const QString&)> Use;
};

void PrintTo(const FormatLimitCase& c, std::ostream* os)
{
    *os << c.Name;
}

class QVBiffFormatLimit : public testing::TestWithParam<FormatLimitCase>
{
};

TEST_P(QVBiffFormatLimit, FortyFifthNameFails)
{
    TQVBiffIV writer;
    // Ten distinct names after the 34 built-ins fill the list to 44 entries, indices 0 to 43.
    for (int i = 0; i < 10; ++i)
        GetParam().Use(writer, QStringLiteral("0\\ \"n%1\"").arg(i));
    EXPECT_EQ(writer.Formats().size(), 44);
    const int col = writer.Col();
    const int cells = writer.Cells().Count();
    // "new" would get index 44. The call throws, yet the name is appended (45 entries), while the
    // current column and the cell count stay as they were.
    EXPECT_THROW(GetParam().Use(writer, QStringLiteral("new")), EQVBiffRangeError);
    EXPECT_EQ(writer.Formats().size(), 45);
    EXPECT_EQ(writer.Formats().last(), QStringLiteral("new"));
    EXPECT_EQ(writer.Col(), col);
    EXPECT_EQ(writer.Cells().Count(), cells);

    // The saved file still holds one FORMAT record per list entry, the refused name included.
    int formats = 0;
    for (const auto& r : SplitRecords(SaveToBytes(writer)))
        formats += r.Id == 0x041E;
    EXPECT_EQ(formats, 45);
}

// Both paths that take a format name must hit the same limit.
const FormatLimitCase kFormatLimitCases[] = {
    {"WriteCell", [](TQVBiffIV& w, const QString& f) { w.WriteCell(1, 0, f); }},
    {"SetColumn", [](TQVBiffIV& w, const QString& f) { w.SetColumn(0, 5, 0, f); }},
};

INSTANTIATE_TEST_SUITE_P(QVBiff, QVBiffFormatLimit, testing::ValuesIn(kFormatLimitCases),
                         [](const testing::TestParamInfo<FormatLimitCase>& info) { return info.param.Name; });

TEST(QVBiffModel, SetColumnKeepsNewWidthAndWordWhenFormatFails)
{
    TQVBiffIV writer;
    // "0%" is the built-in at index 14, so the list stays at 34; the ten names below bring it to
    // 44.
    writer.SetColumn(2, 12, 0x8010, QStringLiteral("0%"));
    for (int i = 0; i < 10; ++i)
        writer.FormatIndex(QStringLiteral("fmt%1").arg(i));
    // The failing call has already taken the new width 30 and word 0xC020, but the column keeps
    // its old format index 14.
    EXPECT_THROW(writer.SetColumn(2, 30, 0xC020, QStringLiteral("too many")), EQVBiffRangeError);
    EXPECT_EQ(writer.Column(2).Width, 30);
    EXPECT_EQ(writer.Column(2).Attr, 0xC020u);
    EXPECT_EQ(writer.Column(2).FmtIndex, 14);
}

// Column 256 and beyond are refused, and so is -2, both by SetColumn and by WriteCell with an
// explicit column. No cell is stored and the current column stays 0.
TEST(QVBiffModel, ColumnOutsideRangeFails)
{
    TQVBiffIV writer;
    EXPECT_THROW(writer.SetColumn(256, 5, 0, kGeneral), EQVBiffRangeError);
    EXPECT_THROW(writer.SetColumn(257, 5, 0, kGeneral), EQVBiffRangeError);
    EXPECT_THROW(writer.SetColumn(-2, 5, 0, kGeneral), EQVBiffRangeError);
    EXPECT_THROW(writer.WriteCell(1, 0, QString(), 256, 0), EQVBiffRangeError);
    EXPECT_THROW(writer.WriteCell(1, 0, QString(), 257, 0), EQVBiffRangeError);
    EXPECT_THROW(writer.WriteCell(1, 0, QString(), -2, 0), EQVBiffRangeError);
    EXPECT_EQ(writer.Cells().Count(), 0);
    EXPECT_EQ(writer.Col(), 0);
}

TEST(QVBiffModel, XFListHoldsAtMost129Pairs)
{
    TQVBiffIV writer;
    // Each cell gets a word of its own (0x100000 + i) in column 0, rows 0 to 128, so each adds one
    // XF entry.
    for (int i = 0; i < 129; ++i)
        writer.WriteCell(i, static_cast<CellAttributes>(0x100000 + i), QString(), 0, i);
    EXPECT_EQ(writer.Cells().XFRecords().Count(), 129);
    // The column total is taken before the refused write, to show that the write leaves it
    // unchanged.
    const double sum = writer.ColumnSum(0);

    // A 130th pair would be dropped without a word; it is refused instead, the position kept.
    writer.SetCol(5);
    // Row 200 lies inside the sheet, so only the full XF list makes this write fail.
    EXPECT_THROW(writer.WriteCell(1000, 0x200000, QString(), 0, 200), EQVBiffRangeError);
    EXPECT_EQ(writer.Cells().Count(), 129);
    EXPECT_EQ(writer.Col(), 5);
    EXPECT_EQ(writer.ColumnSum(0), sum);

    // A word already in the list needs no new entry, so this 130th cell is accepted and reuses
    // entry 7, the one made for 0x100000 + 7.
    writer.WriteCell(QStringLiteral("again"), 0x100000 + 7, QString(), 0, 200);
    EXPECT_EQ(writer.Cells().Count(), 130);
    EXPECT_EQ(writer.Cells()[129].XF, 7);

    int xfRecords = 0;
    for (const auto& r : SplitRecords(SaveToBytes(writer)))
        xfRecords += r.Id == 0x0443;
    // The 21 fixed XF records come first, then one record for each entry of the list.
    EXPECT_EQ(xfRecords, 21 + 129);
}

TEST(QVBiffModel, EmptyValueTakesAnXFEntry)
{
    TQVBiffIV writer;
    // A cell without a value is still stored, gets an XF entry and moves the current column on by
    // one.
    writer.WriteCell(TCellValue(), caBold);
    EXPECT_EQ(writer.Cells().Count(), 1);
    EXPECT_EQ(writer.Cells().XFRecords().Count(), 1);
    EXPECT_EQ(writer.Col(), 1);
}

// The text written, the explicit row and column, and the text the cell must hold afterwards.
struct SumTextCase
{
    const char* Name;
    QString Written;
    qint32 Row;
    qint32 Col;
    QString Stored;
};

void PrintTo(const SumTextCase& c, std::ostream* os)
{
    *os << c.Name;
}

class QVBiffSumText : public testing::TestWithParam<SumTextCase>
{
};

TEST_P(QVBiffSumText, IsStored)
{
    const SumTextCase& c = GetParam();
    TQVBiffIV writer;
    // Col and Row are WriteCell's last two arguments, column first.
    writer.WriteCell(c.Written, 0, QString(), c.Col, c.Row);
    ASSERT_EQ(writer.Cells().Count(), 1);
    EXPECT_EQ(writer.Cells()[0].Value.Text(), c.Stored);
}

// At row 5, column 2, "@SUM" becomes the sum of column 2 from row 0 to row 4, the row above. The
// two column numbers come first, then the first and last row. Only the exact upper-case text is
// expanded, and at row 16383 the range ends at 16382.
const SumTextCase kSumTextCases[] = {
    {"AtSumBecomesColumnSum", QStringLiteral("@SUM"), 5, 2, QStringLiteral("@SUM2:2:0:4")},
    {"LowerCaseIsPlainText", QStringLiteral("@sum"), 5, 2, QStringLiteral("@sum")},
    {"LongerTextIsKept", QStringLiteral("@SUM1:1:0:3"), 5, 2, QStringLiteral("@SUM1:1:0:3")},
    {"LastUsableRow", QStringLiteral("@SUM"), 16383, 255, QStringLiteral("@SUM255:255:0:16382")},
};

INSTANTIATE_TEST_SUITE_P(QVBiff, QVBiffSumText, testing::ValuesIn(kSumTextCases),
                         [](const testing::TestParamInfo<SumTextCase>& info) { return info.param.Name; });

TEST(QVBiffModel, AtSumOutsideRowsFailsAndStoresNothing)
{
    TQVBiffIV writer;
    // Column 3 is set so that the test can see the refused writes leave it.
    writer.SetCol(3);
    // At row 0 there is no row above to sum, so "@SUM" fails; row 65537 lies beyond the sheet.
    // Neither write stores a cell or an XF entry.
    EXPECT_THROW(writer.WriteCell(QStringLiteral("@SUM")), EQVBiffRangeError);
    EXPECT_THROW(writer.WriteCell(QStringLiteral("@SUM"), 0, QString(), 0, 65537), EQVBiffRangeError);
    EXPECT_EQ(writer.Cells().Count(), 0);
    EXPECT_EQ(writer.Cells().XFRecords().Count(), 0);
    EXPECT_EQ(writer.Col(), 3);
}

struct ParseCase
{
    const char* Name;
    QString Text;
    TCustomQVBiff::TSumArea Area;
    // Matched with EXPECT_STREQ, so the message text must agree to the character.
    const char* Error; // what() expected, or nullptr
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.Name;
}

class QVBiffParseSum : public testing::TestWithParam<ParseCase>
{
};

TEST_P(QVBiffParseSum, Reads)
{
    const ParseCase& c = GetParam();
    // Any EQVBiffError is caught here, the range check's error included, and only its message
    // decides the case.
    if (c.Error) {
        try {
            TCustomQVBiff::ParseSumText(c.Text);
            // Reached only when ParseSumText returns without throwing.
            FAIL() << "no error";
        } catch (const EQVBiffError& e) {
            EXPECT_STREQ(e.what(), c.Error);
        }
        return;
    }
    const auto a = TCustomQVBiff::ParseSumText(c.Text);
    EXPECT_EQ(a.C1, c.Area.C1);
    EXPECT_EQ(a.C2, c.Area.C2);
    EXPECT_EQ(a.R1, c.Area.R1);
    EXPECT_EQ(a.R2, c.Area.R2);
}

// Numbers fill C1, C2 and R1 in order, and the last one always goes to R2: "@SUM5" sets only R2 =
// 5, and "@SUM7:9" sets C1 = 7 and R2 = 9. Text without the "@SUM" prefix gives an all-zero area
// and no error. A piece that is not an integer, is empty or exceeds int fails with the integer
// message. 65536 and negative values fail the range check, and 65535 is the largest value
// accepted.
const ParseCase kParseCases[] = {
    {"Full", QStringLiteral("@SUM1:2:3:4"), {1, 2, 3, 4}, nullptr},
    {"OnlyLast", QStringLiteral("@SUM5"), {0, 0, 0, 5}, nullptr},
    {"TwoNumbers", QStringLiteral("@SUM7:9"), {7, 0, 0, 9}, nullptr},
    {"NotASum", QStringLiteral("SUM1:2:3:4"), {0, 0, 0, 0}, nullptr},
    {"Largest", QStringLiteral("@SUM65535:0:0:65535"), {65535, 0, 0, 65535}, nullptr},
    {"NoInteger", QStringLiteral("@SUMx"), {}, "'x' ist kein gültiger Integerwert"},
    {"EmptyPiece", QStringLiteral("@SUM1::0:4"), {}, "'' ist kein gültiger Integerwert"},
    {"BeyondInt", QStringLiteral("@SUM1:1:0:99999999999"), {}, "'99999999999' ist kein gültiger Integerwert"},
    {"Above65535", QStringLiteral("@SUM1:1:0:65536"), {}, "Fehler bei Bereichsprüfung"},
    {"Negative", QStringLiteral("@SUM1:1:-1:4"), {}, "Fehler bei Bereichsprüfung"},
};

INSTANTIATE_TEST_SUITE_P(QVBiff, QVBiffParseSum, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.Name; });

TEST(QVBiffModel, ExplicitPositionAdvancesCurrentColumn)
{
    TQVBiffIV writer;
    // The cell lands at column 3, row 7, yet the current column still moves from 0 to 1. The
    // current row and LastCol stay 0.
    writer.WriteCell(QStringLiteral("x"), 0, QString(), 3, 7);
    EXPECT_EQ(writer.Cells()[0].Row, 7);
    EXPECT_EQ(writer.Cells()[0].Col, 3);
    EXPECT_EQ(writer.Col(), 1);
    EXPECT_EQ(writer.Row(), 0);
    EXPECT_EQ(writer.LastCol(), 0);
}

// A BIFF4 sheet has the columns A to IV.
TEST(QVBiffModel, Column255IsTheLast)
{
    TQVBiffIV writer;
    for (int i = 0; i < 256; ++i)
        writer.WriteCell(i);
    EXPECT_EQ(writer.Cells()[255].Col, 255);
    EXPECT_EQ(writer.Col(), 256);
    EXPECT_EQ(writer.LastCol(), 255);
    EXPECT_THROW(writer.WriteCell(1), EQVBiffRangeError);
    EXPECT_EQ(writer.Col(), 256);
    EXPECT_EQ(writer.Cells().Count(), 256);
}

TEST(QVBiffModel, RowMarks)
{
    TQVBiffIV writer;
    // Each row change records the row it leaves as LastRow, so LastRow is the last row left, not
    // the largest. It is 10 after going from 10 to 4, then 4 after NextRow from row 4. After that
    // NextRow the current column is back at 0 and LastCol is 3.
    writer.NextRow();
    EXPECT_EQ(writer.LastRow(), 0);
    EXPECT_EQ(writer.Row(), 1);
    writer.SetRow(10);
    writer.SetRow(4);
    EXPECT_EQ(writer.LastRow(), 10);
    writer.SetCol(3);
    writer.NextRow();
    EXPECT_EQ(writer.LastRow(), 4);
    EXPECT_EQ(writer.Row(), 5);
    EXPECT_EQ(writer.Col(), 0);
    EXPECT_EQ(writer.LastCol(), 3);
}

// The sheet's used area as the file's DIMENSIONS record gives it: last row + 1, last column + 1.
std::pair<int, int> DimensionsOf(const QByteArray& file)
{
    // Takes the first record with id 0x0200 and reads bytes 2 to 3 and 6 to 7 of its data,
    // little-endian. The empty file's data 00 00 01 00 00 00 01 00 00 00 gives {1, 1}. A file
    // without such a record gives {-1, -1}.
    for (const auto& r : SplitRecords(file)) {
        if (r.Id == 0x0200) {
            // Skips the 4-byte id and size header.
            const auto* d = reinterpret_cast<const uchar*>(r.Whole.constData()) + 4;
            return {d[2] | (d[3] << 8), d[6] | (d[7] << 8)};
        }
    }
    return {-1, -1};
}

// A BIFF4 sheet holds the rows 0 to 16383 and the columns 0 to 255; positions beyond are refused where
// they are set or used, so no row or column reaches the file cut to its low bits.
struct PositionCase
{
    const char* Name;
    std::function<void(TQVBiffIV&)> Setup; // must succeed
    // The call that must throw EQVBiffRangeError and leave the position, the marks and the cells
    // as they were.
    std::function<void(TQVBiffIV&)> Refused;
};

void PrintTo(const PositionCase& c, std::ostream* os)
{
    *os << c.Name;
}

class QVBiffPosition : public testing::TestWithParam<PositionCase>
{
};

TEST_P(QVBiffPosition, OutsideSheetIsRefused)
{
    const PositionCase& c = GetParam();
    TQVBiffIV writer;
    // One cell is written first, so the marks and the file come from a real write.
    writer.WriteCell(QStringLiteral("a"));
    c.Setup(writer);
    const qint32 row = writer.Row(), col = writer.Col(), lastRow = writer.LastRow(), lastCol = writer.LastCol();
    const int cells = writer.Cells().Count();
    EXPECT_THROW(c.Refused(writer), EQVBiffRangeError);
    EXPECT_EQ(writer.Row(), row);
    EXPECT_EQ(writer.Col(), col);
    EXPECT_EQ(writer.LastRow(), lastRow);
    EXPECT_EQ(writer.LastCol(), lastCol);
    EXPECT_EQ(writer.Cells().Count(), cells);

    // After the refusal the file must still frame cleanly, and its DIMENSIONS record must match
    // marks that lie within MaxRow and MaxCol.
    bool framingOk = false;
    const QByteArray file = SaveToBytes(writer);
    const auto records = SplitRecords(file, &framingOk);
    ASSERT_TRUE(framingOk);
    EXPECT_LE(lastRow, TCustomQVBiff::MaxRow);
    EXPECT_LE(lastCol, TCustomQVBiff::MaxCol);
    EXPECT_EQ(DimensionsOf(file), std::make_pair(lastRow + 1, lastCol + 1));
}

constexpr qint32 kLargest = std::numeric_limits<qint32>::max();

// Row 16383 is the last one, so WriteCellLn or NextRow there must still succeed; the following
// write or NextRow is the one refused. As explicit rows, 16384 and 65536 are both refused.
const PositionCase kPositionCases[] = {
    {"SetRowLargest", [](TQVBiffIV&) {}, [](TQVBiffIV& w) { w.SetRow(kLargest); }},
    {"SetRowPastLast", [](TQVBiffIV&) {}, [](TQVBiffIV& w) { w.SetRow(16384); }},
    {"SetRowNegative", [](TQVBiffIV&) {}, [](TQVBiffIV& w) { w.SetRow(-1); }},
    {"SetColLargest", [](TQVBiffIV&) {}, [](TQVBiffIV& w) { w.SetCol(kLargest); }},
    {"SetColPastLast", [](TQVBiffIV&) {}, [](TQVBiffIV& w) { w.SetCol(256); }},
    {"SetColNegative", [](TQVBiffIV&) {}, [](TQVBiffIV& w) { w.SetCol(-1); }},
    {"CellRowPastLast", [](TQVBiffIV&) {}, [](TQVBiffIV& w) { w.WriteCell(1, 0, QString(), 0, 16384); }},
    {"CellRow65536", [](TQVBiffIV&) {}, [](TQVBiffIV& w) { w.WriteCell(1, 0, QString(), 0, 65536); }},
    {"CellRowNegative", [](TQVBiffIV&) {}, [](TQVBiffIV& w) { w.WriteCell(1, 0, QString(), 0, -2); }},
    {"CellBelowLastRow",
     [](TQVBiffIV& w) {
         w.SetRow(16383);
         w.WriteCellLn(1);
     },
     [](TQVBiffIV& w) { w.WriteCell(2); }},
    {"NextRowBelowLastRow",
     [](TQVBiffIV& w) {
         w.SetRow(16383);
         w.NextRow();
     },
     [](TQVBiffIV& w) { w.NextRow(); }},
    // LastCol would take the current column, which stands past the sheet after column 255.
    {"CellWhileCurrentColumnPastLast",
     [](TQVBiffIV& w) {
         // Columns 1 to 255, after the first cell at 0, leave the current column at 256.
         for (int c = 1; c < 256; ++c)
             w.WriteCell(c);
     },
     [](TQVBiffIV& w) { w.WriteCell(1, 0, QString(), 0, 1); }},
};

INSTANTIATE_TEST_SUITE_P(QVBiff, QVBiffPosition, testing::ValuesIn(kPositionCases),
                         [](const testing::TestParamInfo<PositionCase>& info) { return info.param.Name; });

TEST(QVBiffModel, LastRowAndColumnFit)
{
    TQVBiffIV writer;
    writer.SetRow(16383);
    writer.SetCol(255);
    // Row 16383, column 255 is the largest position that fits; DIMENSIONS then reads 16384 rows
    // and 256 columns.
    writer.WriteCell(QStringLiteral("z"));
    EXPECT_EQ(writer.LastRow(), 16383);
    EXPECT_EQ(writer.LastCol(), 255);
    bool framingOk = false;
    const QByteArray file = SaveToBytes(writer);
    const auto records = SplitRecords(file, &framingOk);
    ASSERT_TRUE(framingOk);
    EXPECT_EQ(DimensionsOf(file), std::make_pair(16384, 256));
    bool label = false;
    for (const auto& r : records) {
        if (r.Id == 0x0204) {
            label = true;
            // Bytes 4 to 7 of the label hold row and column, little-endian: 0x3FFF = 16383 and
            // 0x00FF = 255, in full.
            EXPECT_EQ(ToHex(r.Whole.mid(4, 4)), ToHex(Hex("FF 3F FF 00")));
        }
    }
    EXPECT_TRUE(label);
}

TEST(QVBiffModel, ColumnSumsCountNumbersOnly)
{
    TQVBiffIV writer;
    writer.WriteCell(qint16(2), 0, QString(), 1, 0);
    writer.WriteCell(quint8(3), 0, QString(), 1, 1);
    writer.WriteCell(0.5f, 0, QString(), 1, 2);
    writer.WriteCell(TCellValue::Currency(2500), 0, QString(), 1, 3);
    writer.WriteCell(TCellValue::Date(40000.0), 0, QString(), 1, 4);
    writer.WriteCell(true, 0, QString(), 1, 5);
    writer.WriteCell(QStringLiteral("7"), 0, QString(), 1, 6);
    // Only number cells add to a column's total: 2 + 3 + 0.5 + Currency(2500), which counts as
    // 0.25, gives 5.75. The date, the boolean and the text "7" add nothing.
    EXPECT_DOUBLE_EQ(writer.ColumnSum(1), 5.75);
}

TEST(QVBiffModel, SaveEmptiesModelAndKeepsLayout)
{
    TQVBiffIV writer;
    writer.SetColumn(2, 14, 0x8020, QStringLiteral("0.000"));
    writer.SetFixedRows(1);
    writer.SetRow(3);
    writer.SetCol(2);
    writer.WriteCell(3.0);
    writer.NextRow();
    writer.WriteCell(QStringLiteral("x"));
    const QByteArray first = SaveToBytes(writer);
    // Saving resets the position and clears the cells, the XF list and the column totals. It keeps
    // LastRow and LastCol, the column's width, word and format index 34 (the appended "0.000"),
    // and the frozen rows.
    EXPECT_EQ(writer.Row(), 0);
    EXPECT_EQ(writer.Col(), 0);
    EXPECT_EQ(writer.Cells().Count(), 0);
    EXPECT_EQ(writer.Cells().XFRecords().Count(), 0);
    EXPECT_EQ(writer.ColumnSum(2), 0.0);
    EXPECT_EQ(writer.LastRow(), 3);
    EXPECT_EQ(writer.LastCol(), 2);
    EXPECT_EQ(writer.Column(2).Width, 14);
    EXPECT_EQ(writer.Column(2).Attr, 0x8020u);
    EXPECT_EQ(writer.Column(2).FmtIndex, 34);
    EXPECT_EQ(writer.FixedRows(), 1);

    // The same cells again give the same file.
    writer.SetRow(3);
    writer.SetCol(2);
    writer.WriteCell(3.0);
    writer.NextRow();
    writer.WriteCell(QStringLiteral("x"));
    // So a second run over the same cells builds the same XF list and records, and the two files
    // are equal byte for byte.
    EXPECT_EQ(SaveToBytes(writer), first);
}

TEST(QVBiffModel, PropertyRanges)
{
    TQVBiffIV writer;
    // Refused values leave the defaults of 20 mm (left/right) and 25 mm (top/bottom). 100 mm for
    // header/footer and font size 48 are accepted as the top of their ranges.
    EXPECT_THROW(writer.SetMarginLeftRightMM(4), EQVBiffRangeError);
    EXPECT_THROW(writer.SetMarginTopBottomMM(101), EQVBiffRangeError);
    EXPECT_THROW(writer.SetMarginHeaderFooterMM(0), EQVBiffRangeError);
    EXPECT_THROW(writer.SetFontSize(3), EQVBiffRangeError);
    EXPECT_THROW(writer.SetFontSize(49), EQVBiffRangeError);
    writer.SetMarginHeaderFooterMM(100);
    writer.SetFontSize(48);
    EXPECT_EQ(writer.MarginLeftRightMM(), 20);
    EXPECT_EQ(writer.MarginTopBottomMM(), 25);
    EXPECT_EQ(writer.MarginHeaderFooterMM(), 100);
    EXPECT_EQ(writer.FontSize(), 48);
}

TEST(QVBiffModel, OwnerDestroysWriter)
{
    auto* owner = new QObject;
    // The writer takes a QObject owner and is deleted with it, which the QPointer shows by turning
    // null.
    QPointer<TQVBiffIV> writer = new TQVBiffIV(owner);
    delete owner;
    EXPECT_TRUE(writer.isNull());
}

} // namespace
