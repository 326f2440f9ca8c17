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

namespace {

const QString kGeneral = QStringLiteral("General");

CellAttributes WordOfCell(const TCustomQVBiff& w, int i)
{
    return w.Cells().XFRecords()[w.Cells()[i].XF].Attr;
}

struct WordCase
{
    const char* Name;
    CellAttributes Column;
    CellAttributes Given;
    CellAttributes Stored;
};

void PrintTo(const WordCase& c, std::ostream* os)
{
    *os << c.Name;
}

class QVBiffCellWord : public testing::TestWithParam<WordCase>
{
};

TEST_P(QVBiffCellWord, CombinesWithColumnWord)
{
    const WordCase& c = GetParam();
    TQVBiffIV writer;
    writer.SetColumn(4, 10, c.Column, kGeneral);
    writer.WriteCell(QStringLiteral("x"), c.Given, QString(), 4, 0);
    EXPECT_EQ(WordOfCell(writer, 0), c.Stored);
}

const WordCase kWordCases[] = {
    {"ZeroTakesColumn", 0x8010, 0, 0x8010},          {"OrColumnKeepsModifier", 0x8010, 0x17000, 0x1F010},
    {"AndNotColumn", 0x8010, 0x20010, 0x8000},       {"OrColumnWinsOverAndNot", 0x8010, 0x30001, 0x38011},
    {"PlainWordReplaces", 0x8010, 0x40001, 0x40001}, {"DefaultColumnWord", 0x108, 0, 0x108},
};

INSTANTIATE_TEST_SUITE_P(QVBiff, QVBiffCellWord, testing::ValuesIn(kWordCases),
                         [](const testing::TestParamInfo<WordCase>& info) { return info.param.Name; });

TEST(QVBiffModel, FormatIndexIgnoresCaseAndAppends)
{
    TQVBiffIV writer;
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
    for (int i = 0; i < 10; ++i)
        GetParam().Use(writer, QStringLiteral("0\\ \"n%1\"").arg(i));
    EXPECT_EQ(writer.Formats().size(), 44);
    const int col = writer.Col();
    const int cells = writer.Cells().Count();
    EXPECT_THROW(GetParam().Use(writer, QStringLiteral("new")), EQVBiffRangeError);
    EXPECT_EQ(writer.Formats().size(), 45);
    EXPECT_EQ(writer.Formats().last(), QStringLiteral("new"));
    EXPECT_EQ(writer.Col(), col);
    EXPECT_EQ(writer.Cells().Count(), cells);

    int formats = 0;
    for (const auto& r : SplitRecords(SaveToBytes(writer)))
        formats += r.Id == 0x041E;
    EXPECT_EQ(formats, 45);
}

const FormatLimitCase kFormatLimitCases[] = {
    {"WriteCell", [](TQVBiffIV& w, const QString& f) { w.WriteCell(1, 0, f); }},
    {"SetColumn", [](TQVBiffIV& w, const QString& f) { w.SetColumn(0, 5, 0, f); }},
};

INSTANTIATE_TEST_SUITE_P(QVBiff, QVBiffFormatLimit, testing::ValuesIn(kFormatLimitCases),
                         [](const testing::TestParamInfo<FormatLimitCase>& info) { return info.param.Name; });

TEST(QVBiffModel, SetColumnKeepsNewWidthAndWordWhenFormatFails)
{
    TQVBiffIV writer;
    writer.SetColumn(2, 12, 0x8010, QStringLiteral("0%"));
    for (int i = 0; i < 10; ++i)
        writer.FormatIndex(QStringLiteral("fmt%1").arg(i));
    EXPECT_THROW(writer.SetColumn(2, 30, 0xC020, QStringLiteral("too many")), EQVBiffRangeError);
    EXPECT_EQ(writer.Column(2).Width, 30);
    EXPECT_EQ(writer.Column(2).Attr, 0xC020u);
    EXPECT_EQ(writer.Column(2).FmtIndex, 14);
}

TEST(QVBiffModel, ColumnOutsideRangeFails)
{
    TQVBiffIV writer;
    EXPECT_THROW(writer.SetColumn(257, 5, 0, kGeneral), EQVBiffRangeError);
    EXPECT_THROW(writer.SetColumn(-2, 5, 0, kGeneral), EQVBiffRangeError);
    EXPECT_THROW(writer.WriteCell(1, 0, QString(), 257, 0), EQVBiffRangeError);
    EXPECT_THROW(writer.WriteCell(1, 0, QString(), -2, 0), EQVBiffRangeError);
    EXPECT_EQ(writer.Cells().Count(), 0);
    EXPECT_EQ(writer.Col(), 0);
}

TEST(QVBiffModel, XFListHoldsAtMost129Pairs)
{
    TQVBiffIV writer;
    for (int i = 0; i < 129; ++i)
        writer.WriteCell(i, static_cast<CellAttributes>(0x100000 + i), QString(), 0, i);
    EXPECT_EQ(writer.Cells().XFRecords().Count(), 129);
    const double sum = writer.ColumnSum(0);

    // A 130th pair would be dropped without a word; it is refused instead, the position kept.
    writer.SetCol(5);
    EXPECT_THROW(writer.WriteCell(1000, 0x200000, QString(), 0, 200), EQVBiffRangeError);
    EXPECT_EQ(writer.Cells().Count(), 129);
    EXPECT_EQ(writer.Col(), 5);
    EXPECT_EQ(writer.ColumnSum(0), sum);

    writer.WriteCell(QStringLiteral("again"), 0x100000 + 7, QString(), 0, 200);
    EXPECT_EQ(writer.Cells().Count(), 130);
    EXPECT_EQ(writer.Cells()[129].XF, 7);

    int xfRecords = 0;
    for (const auto& r : SplitRecords(SaveToBytes(writer)))
        xfRecords += r.Id == 0x0443;
    EXPECT_EQ(xfRecords, 21 + 129);
}

TEST(QVBiffModel, EmptyValueTakesAnXFEntry)
{
    TQVBiffIV writer;
    writer.WriteCell(TCellValue(), caBold);
    EXPECT_EQ(writer.Cells().Count(), 1);
    EXPECT_EQ(writer.Cells().XFRecords().Count(), 1);
    EXPECT_EQ(writer.Col(), 1);
}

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
    writer.WriteCell(c.Written, 0, QString(), c.Col, c.Row);
    ASSERT_EQ(writer.Cells().Count(), 1);
    EXPECT_EQ(writer.Cells()[0].Value.Text(), c.Stored);
}

const SumTextCase kSumTextCases[] = {
    {"AtSumBecomesColumnSum", QStringLiteral("@SUM"), 5, 2, QStringLiteral("@SUM2:2:0:4")},
    {"LowerCaseIsPlainText", QStringLiteral("@sum"), 5, 2, QStringLiteral("@sum")},
    {"LongerTextIsKept", QStringLiteral("@SUM1:1:0:3"), 5, 2, QStringLiteral("@SUM1:1:0:3")},
    {"LastUsableRow", QStringLiteral("@SUM"), 65536, 256, QStringLiteral("@SUM256:256:0:65535")},
};

INSTANTIATE_TEST_SUITE_P(QVBiff, QVBiffSumText, testing::ValuesIn(kSumTextCases),
                         [](const testing::TestParamInfo<SumTextCase>& info) { return info.param.Name; });

TEST(QVBiffModel, AtSumOutsideRowsFailsAndStoresNothing)
{
    TQVBiffIV writer;
    writer.SetCol(3);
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
    if (c.Error) {
        try {
            TCustomQVBiff::ParseSumText(c.Text);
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
    writer.WriteCell(QStringLiteral("x"), 0, QString(), 3, 7);
    EXPECT_EQ(writer.Cells()[0].Row, 7);
    EXPECT_EQ(writer.Cells()[0].Col, 3);
    EXPECT_EQ(writer.Col(), 1);
    EXPECT_EQ(writer.Row(), 0);
    EXPECT_EQ(writer.LastCol(), 0);
}

TEST(QVBiffModel, Column256IsTheLast)
{
    TQVBiffIV writer;
    for (int i = 0; i < 257; ++i)
        writer.WriteCell(i);
    EXPECT_EQ(writer.Cells()[256].Col, 256);
    EXPECT_EQ(writer.Col(), 257);
    EXPECT_EQ(writer.LastCol(), 256);
    EXPECT_THROW(writer.WriteCell(1), EQVBiffRangeError);
    EXPECT_EQ(writer.Col(), 257);
    EXPECT_EQ(writer.Cells().Count(), 257);
}

TEST(QVBiffModel, RowMarks)
{
    TQVBiffIV writer;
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

TEST(QVBiffModel, PositionCountersDoNotWrap)
{
    TQVBiffIV writer;
    writer.SetRow(std::numeric_limits<qint32>::max());
    EXPECT_THROW(writer.NextRow(), EQVBiffIntOverflow);
    EXPECT_EQ(writer.Row(), std::numeric_limits<qint32>::max());
    writer.SetCol(std::numeric_limits<qint32>::max());
    EXPECT_THROW(writer.WriteCell(1, 0, QString(), 0, 0), EQVBiffIntOverflow);
    EXPECT_EQ(writer.Cells().Count(), 0);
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
    EXPECT_EQ(SaveToBytes(writer), first);
}

TEST(QVBiffModel, PropertyRanges)
{
    TQVBiffIV writer;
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
    QPointer<TQVBiffIV> writer = new TQVBiffIV(owner);
    delete owner;
    EXPECT_TRUE(writer.isNull());
}

} // namespace
