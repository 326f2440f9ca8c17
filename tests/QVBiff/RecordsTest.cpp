// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of the written file, record by record.
#include "BiffRecords.h"

#include "QVBiff/QVBiff.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Record ids of a file without cells and with default settings, in file order.
std::vector<quint16> EmptyFileIds()
{
    // Eighteen records up to WSBOOL come first, then seven FONT records (0x0231) and twelve more
    // from HEADER to BUILTINFMTCOUNT. After them come one FORMAT record (0x041E) for each of the
    // 34 built-in formats, WINDOWPROTECT, the 21 fixed XF records (0x0443), six STYLE records and
    // the closing seven: 106 ids in all.
    std::vector<quint16> ids = {0x0409, 0x0042, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x000E,
                                0x0022, 0x002A, 0x002B, 0x0082, 0x0080, 0x0225, 0x008C, 0x008D, 0x0081};
    ids.insert(ids.end(), 7, 0x0231);
    for (quint16 id : {0x0014, 0x0015, 0x0083, 0x0084, 0x0026, 0x0027, 0x0028, 0x0029, 0x004D, 0x00A1, 0x0040, 0x0056})
        ids.push_back(id);
    ids.insert(ids.end(), 34, 0x041E);
    ids.push_back(0x0019);
    ids.insert(ids.end(), 21, 0x0443);
    ids.insert(ids.end(), 6, 0x0293);
    for (quint16 id : {0x0092, 0x0055, 0x0200, 0x003D, 0x023E, 0x001D, 0x000A})
        ids.push_back(id);
    return ids;
}

TEST(QVBiffRecords, EmptyWriterWritesEveryRecordInOrder)
{
    TQVBiffIV writer;
    bool framingOk = false;
    // Framing is checked so that the id list accounts for the whole file.
    const auto records = SplitRecords(SaveToBytes(writer), &framingOk);
    ASSERT_TRUE(framingOk);
    std::vector<quint16> ids;
    for (const auto& r : records)
        ids.push_back(r.Id);
    EXPECT_EQ(ids, EmptyFileIds());

    // The records the model decides, and the fixed ones around them as a sample of the templates.
    auto whole = [&](size_t i) { return ToHex(records.at(i).Whole); };
    EXPECT_EQ(whole(0), ToHex(Hex("09 04 06 00 00 00 10 00 00 00")));
    EXPECT_EQ(whole(11), ToHex(Hex("2B 00 02 00 00 00")));
    EXPECT_EQ(whole(14), ToHex(Hex("25 02 04 00 00 00 04 01")));
    EXPECT_EQ(whole(18), ToHex(Hex("31 02 0C 00 C8 00 00 00 FF 7F 05") + "Arial"));
    EXPECT_EQ(whole(24), ToHex(Hex("31 02 0C 00 C8 00 01 00 FF 7F 05") + "Arial"));
    const size_t n = records.size();
    EXPECT_EQ(whole(n - 7),
              ToHex(Hex("92 00 42 00 10 00 00 00 00 00 FF FF FF 00 FF 00 00 00 00 FF 00 00 00 00 FF 00 "
                        "FF FF 00 00 FF 00 FF 00 00 F0 F0 00 80 00 00 00 00 80 00 00 00 00 80 00 "
                        "80 80 00 00 80 00 80 00 00 80 80 00 C0 C0 C0 00 80 80 80 00")));
    EXPECT_EQ(whole(n - 6), ToHex(Hex("55 00 02 00 0A 00")));
    EXPECT_EQ(whole(n - 5), ToHex(Hex("00 02 0A 00 00 00 01 00 00 00 01 00 00 00")));
    EXPECT_EQ(whole(n - 4), ToHex(Hex("3D 00 0A 00 F0 00 78 00 00 2D 51 18 00 00")));
    EXPECT_EQ(whole(n - 3), ToHex(Hex("3E 02 0A 00 B6 00 00 00 00 00 00 00 00 00")));
    EXPECT_EQ(whole(n - 2), ToHex(Hex("1D 00 0F 00 03 00 00 00 00 00 00 01 00 00 00 00 00 00 00")));
    EXPECT_EQ(whole(n - 1), ToHex(Hex("0A 00 00 00")));
}

// A default writer without cells, byte for byte: every fixed template (XF, STYLE, CALCMODE, ...) is
// pinned here, one record to an entry, with its size field written out.
const QByteArray kEmptyWorkbook[] = {
    Hex("09 04 06 00 00 00 10 00 00 00"), // BOF
    Hex("42 00 02 00 E4 04"), // CODEPAGE
    Hex("0D 00 02 00 02 00"), // CALCMODE
    Hex("0C 00 02 00 01 00"), // CALCCOUNT
    Hex("0F 00 02 00 01 00"), // REFMODE
    Hex("11 00 02 00 01 00"), // ITERATION
    Hex("10 00 08 00 00 00 00 00 00 00 00 00"), // DELTA
    Hex("5F 00 02 00 01 00"), // SAVERECALC
    Hex("0E 00 02 00 01 00"), // PRECISION
    Hex("22 00 02 00 00 00"), // DATEMODE
    Hex("2A 00 02 00 00 00"), // PRINTHEADERS
    Hex("2B 00 02 00 00 00"), // PRINTGRIDLINES
    Hex("82 00 02 00 01 00"), // GRIDSET
    Hex("80 00 08 00 00 00 00 00 00 00 00 00"), // GUTS
    Hex("25 02 04 00 00 00 04 01"), // DEFAULTROWHEIGHT
    Hex("8C 00 04 00 31 00 31 00"), // COUNTRY
    Hex("8D 00 02 00 00 00"), // HIDEOBJ
    Hex("81 00 02 00 C1 04"), // WSBOOL
    Hex("31 02 0C 00 C8 00 00 00 FF 7F 05") + "Arial", // FONT
    Hex("31 02 0C 00 C8 00 01 00 FF 7F 05") + "Arial", // FONT
    Hex("31 02 0C 00 C8 00 02 00 FF 7F 05") + "Arial", // FONT
    Hex("31 02 0C 00 C8 00 03 00 FF 7F 05") + "Arial", // FONT
    Hex("31 02 0C 00 C8 00 00 00 FF 7F 05") + "Arial", // FONT
    Hex("31 02 0C 00 C8 00 00 00 FF 7F 05") + "Arial", // FONT
    Hex("31 02 0C 00 C8 00 01 00 FF 7F 05") + "Arial", // FONT
    Hex("14 00 15 00 14") + "&L&F&Rgedruckt &D &T", // HEADER
    Hex("15 00 12 00 11") + "&CSeite &P von &N", // FOOTER
    Hex("83 00 02 00 00 00"), // HCENTER
    Hex("84 00 02 00 00 00"), // VCENTER
    Hex("26 00 08 00 4D 26 93 C9 64 32 E9 3F"), // LEFTMARGIN
    Hex("27 00 08 00 4D 26 93 C9 64 32 E9 3F"), // RIGHTMARGIN
    Hex("28 00 08 00 E0 EF F7 FB FD 7E EF 3F"), // TOPMARGIN
    Hex("29 00 08 00 E0 EF F7 FB FD 7E EF 3F"), // BOTTOMMARGIN
    Hex("4D 00 0C 00 00 00 01 00 09 00 64 00 58 02 58 02"), // PLS
    Hex("A1 00 22 00 09 00 64 00 01 00 01 00 01 00 02 00 58 02 58 02 18 0C 06 83 C1 60 E0 3F 18 0C 06 83 C1 60 E0 3F "
        "00 00"), // SETUP
    Hex("40 00 02 00 00 00"), // BACKUP
    Hex("56 00 02 00 1B 00"), // BUILTINFMTCOUNT
    Hex("1E 04 0A 00 00 00 07") + "General", // FORMAT
    Hex("1E 04 04 00 00 00 01") + "0", // FORMAT
    Hex("1E 04 07 00 00 00 04") + "0.00", // FORMAT
    Hex("1E 04 08 00 00 00 05") + "#,##0", // FORMAT
    Hex("1E 04 0B 00 00 00 08") + "#,##0.00", // FORMAT
    Hex("1E 04 1C 00 00 00 19") + "#,##0\\ _D_M;\\-#,##0\\ _D_M", // FORMAT
    Hex("1E 04 21 00 00 00 1E") + "#,##0\\ _D_M;[Red]\\-#,##0\\ _D_M", // FORMAT
    Hex("1E 04 22 00 00 00 1F") + "#,##0.00\\ _D_M;\\-#,##0.00\\ _D_M", // FORMAT
    Hex("1E 04 27 00 00 00 24") + "#,##0.00\\ _D_M;[Red]\\-#,##0.00\\ _D_M", // FORMAT
    Hex("1E 04 1C 00 00 00 19") + "#,##0\\ \"DM\";\\-#,##0\\ \"DM\"", // FORMAT
    Hex("1E 04 21 00 00 00 1E") + "#,##0\\ \"DM\";[Red]\\-#,##0\\ \"DM\"", // FORMAT
    Hex("1E 04 22 00 00 00 1F") + "#,##0.00\\ \"DM\";\\-#,##0.00\\ \"DM\"", // FORMAT
    Hex("1E 04 27 00 00 00 24") + "#,##0.00\\ \"DM\";[Red]\\-#,##0.00\\ \"DM\"", // FORMAT
    Hex("1E 04 21 00 00 00 1E") + "#.##0,00 \"EUR\";-#.##0,00 \"EUR\"", // FORMAT
    Hex("1E 04 05 00 00 00 02") + "0%", // FORMAT
    Hex("1E 04 08 00 00 00 05") + "0.00%", // FORMAT
    Hex("1E 04 0B 00 00 00 08") + "0.00E+00", // FORMAT
    Hex("1E 04 09 00 00 00 06") + "#\\ ?/?", // FORMAT
    Hex("1E 04 0B 00 00 00 08") + "#\\ ?\?/??", // FORMAT
    Hex("1E 04 0D 00 00 00 0A") + "dd/mm/yyyy", // FORMAT
    Hex("1E 04 0F 00 00 00 0C") + "dd/\\ mmm\\ yy", // FORMAT
    Hex("1E 04 0B 00 00 00 08") + "dd/\\ mmm", // FORMAT
    Hex("1E 04 0A 00 00 00 07") + "mmm\\ yy", // FORMAT
    Hex("1E 04 0E 00 00 00 0B") + "h:mm\\ AM/PM", // FORMAT
    Hex("1E 04 11 00 00 00 0E") + "h:mm:ss\\ AM/PM", // FORMAT
    Hex("1E 04 08 00 00 00 05") + "hh:mm", // FORMAT
    Hex("1E 04 0B 00 00 00 08") + "hh:mm:ss", // FORMAT
    Hex("1E 04 14 00 00 00 11") + "dd/mm/yyyy\\ hh:mm", // FORMAT
    Hex("1E 04 0B 00 00 00 08") + "##0.0E+0", // FORMAT
    Hex("1E 04 08 00 00 00 05") + "mm:ss", // FORMAT
    Hex("1E 04 04 00 00 00 01") + "@", // FORMAT
    Hex("1E 04 3C 00 00 00 39") + "_-* #,##0\\ \"DM\"_-;\\-* #,##0\\ \"DM\"_-;_-* \"-\"\\ \"DM\"_-;_-@_-", // FORMAT
    Hex("1E 04 3C 00 00 00 39") + "_-* #,##0\\ _D_M_-;\\-* #,##0\\ _D_M_-;_-* \"-\"\\ _D_M_-;_-@_-", // FORMAT
    Hex("1E 04 44 00 00 00 41")
        + "_-* #,##0.00\\ \"DM\"_-;\\-* #,##0.00\\ \"DM\"_-;_-* \"-\"??\\ \"DM\"_-;_-@_-", // FORMAT
    Hex("19 00 02 00 00 00"), // WINDOWPROTECT
    Hex("43 04 0C 00 00 00 F5 FF 20 00 00 CE 00 00 00 00"), // XF 0
    Hex("43 04 0C 00 01 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 1
    Hex("43 04 0C 00 01 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 2
    Hex("43 04 0C 00 02 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 3
    Hex("43 04 0C 00 02 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 4
    Hex("43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 5
    Hex("43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 6
    Hex("43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 7
    Hex("43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 8
    Hex("43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 9
    Hex("43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 10
    Hex("43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 11
    Hex("43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 12
    Hex("43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 13
    Hex("43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"), // XF 14
    Hex("43 04 0C 00 00 00 01 00 20 00 00 CE 00 00 00 00"), // XF 15
    Hex("43 04 0C 00 05 21 F5 FF 20 F8 00 CE 00 00 00 00"), // XF 16
    Hex("43 04 0C 00 05 1F F5 FF 20 F8 00 CE 00 00 00 00"), // XF 17
    Hex("43 04 0C 00 05 0D F5 FF 20 F8 00 CE 00 00 00 00"), // XF 18
    Hex("43 04 0C 00 05 20 F5 FF 20 F8 00 CE 00 00 00 00"), // XF 19
    Hex("43 04 0C 00 05 1E F5 FF 20 F8 00 CE 00 00 00 00"), // XF 20
    Hex("93 02 04 00 10 80 03 FF"), // STYLE
    Hex("93 02 04 00 11 80 06 FF"), // STYLE
    Hex("93 02 04 00 12 80 05 FF"), // STYLE
    Hex("93 02 04 00 00 80 00 FF"), // STYLE
    Hex("93 02 04 00 13 80 04 FF"), // STYLE
    Hex("93 02 04 00 14 80 07 FF"), // STYLE
    Hex("92 00 42 00 10 00 00 00 00 00 FF FF FF 00 FF 00 00 00 00 FF 00 00 00 00 FF 00 FF FF 00 00 FF 00 FF 00 00 F0 "
        "F0 00 80 00 00 00 00 80 00 00 00 00 80 00 80 80 00 00 80 00 80 00 00 80 80 00 C0 C0 C0 00 80 80 80 00"), // PALETTE
    Hex("55 00 02 00 0A 00"), // DEFCOLWIDTH
    Hex("00 02 0A 00 00 00 01 00 00 00 01 00 00 00"), // DIMENSIONS
    Hex("3D 00 0A 00 F0 00 78 00 00 2D 51 18 00 00"), // WINDOW1
    Hex("3E 02 0A 00 B6 00 00 00 00 00 00 00 00 00"), // WINDOW2
    Hex("1D 00 0F 00 03 00 00 00 00 00 00 01 00 00 00 00 00 00 00"), // SELECTION
    Hex("0A 00 00 00"), // EOF
};

TEST(QVBiffRecords, EmptyWorkbookIsByteForByteTheLayout)
{
    TQVBiffIV writer;
    const auto records = SplitRecords(SaveToBytes(writer));
    // The counts are compared first, so the loop reads past neither side.
    ASSERT_EQ(records.size(), std::size(kEmptyWorkbook));
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(ToHex(records[i].Whole), ToHex(kEmptyWorkbook[i])) << "record " << i;
    // The whole-file comparison also covers bytes after the last complete record. SplitRecords
    // drops those, and framing is not checked here.
    QByteArray whole;
    for (const QByteArray& r : kEmptyWorkbook)
        whole += r;
    EXPECT_EQ(SaveToBytes(writer), whole);
}

// One row: a writer set up by Setup, then the Nth record with Id (0-based) must be Expected;
// an empty Expected means no record with that id at all.
struct RecordCase
{
    const char* Name;
    std::function<void(TQVBiffIV&)> Setup;
    quint16 Id;
    int Nth;
    QByteArray Expected;
};

void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.Name;
}

class QVBiffRecordBytes : public testing::TestWithParam<RecordCase>
{
};

TEST_P(QVBiffRecordBytes, Matches)
{
    // Each case starts from a fresh default writer, so only its Setup differs from the empty
    // workbook.
    const RecordCase& c = GetParam();
    TQVBiffIV writer;
    c.Setup(writer);
    bool framingOk = false;
    const auto records = SplitRecords(SaveToBytes(writer), &framingOk);
    ASSERT_TRUE(framingOk);
    std::vector<QByteArray> found;
    for (const auto& r : records) {
        if (r.Id == c.Id)
            found.push_back(r.Whole);
    }
    if (c.Expected.isEmpty()) {
        // gtest evaluates the streamed message only when the expectation fails, so front() runs
        // only on a non-empty list and shows the first unexpected record.
        EXPECT_TRUE(found.empty()) << ToHex(found.front());
        return;
    }
    // The assertion ends the case before an index past the records found is used.
    ASSERT_GT(found.size(), static_cast<size_t>(c.Nth));
    EXPECT_EQ(ToHex(found[static_cast<size_t>(c.Nth)]), ToHex(c.Expected));
}

// Setup for cases that check the default writer.
void Nothing(TQVBiffIV&) { }

// Shared by the long label, font name and header cases; the last two expect only its first 255
// bytes.
const QByteArray kRepeatedX300 = QByteArray(300, 'x');

// Cell records hold the row, then the column, then the XF index, each as two little-endian bytes.
// "Projekt" at row 2, column 0 gets XF 0x15 = 21, the first after the 21 fixed XF records, then a
// two-byte length 7, so its size is 0x0F = 8 + 7. A 300-character label keeps length 0x012C and
// size 0x0134 = 308, while header and font names carry one length byte and are cut to 255. Text
// goes out in Windows-1252: the euro sign becomes 0x80, ä becomes 0xE4, and the surrogate pair and
// ł each become one '?' (0x3F).
const RecordCase kRecordCases[] = {
    {"DefaultHeader", Nothing, 0x0014, 0, Hex("14 00 15 00 14") + "&L&F&Rgedruckt &D &T"},
    {"DefaultFooter", Nothing, 0x0015, 0, Hex("15 00 12 00 11") + "&CSeite &P von &N"},
    {"EmptyHeaderWritesNone", [](TQVBiffIV& w) { w.SetHeader(QString()); }, 0x0014, 0, {}},
    {"FirstFormat", Nothing, 0x041E, 0, Hex("1E 04 0A 00 00 00 07") + "General"},
    {"FormatWithQuotesAndBackslashes", Nothing, 0x041E, 9,
     Hex("1E 04 1C 00 00 00 19") + "#,##0\\ \"DM\";\\-#,##0\\ \"DM\""},
    {"AddedFormatFollowsBuiltIns", [](TQVBiffIV& w) { w.FormatIndex(QStringLiteral("0.0")); }, 0x041E, 34,
     Hex("1E 04 06 00 00 00 03") + "0.0"},
    // An empty format name still carries its length byte, so readers do not run past the record.
    {"EmptyFormatKeepsLengthByte", [](TQVBiffIV& w) { w.FormatIndex(QString()); }, 0x041E, 34,
     Hex("1E 04 03 00 00 00 00")},
    {"Label", [](TQVBiffIV& w) { w.WriteCell(QStringLiteral("Projekt"), 0, QString(), 0, 2); }, 0x0204, 0,
     Hex("04 02 0F 00 02 00 00 00 15 00 07 00") + "Projekt"},
    {"LabelInWindows1252",
     [](TQVBiffIV& w) {
         // euro, a-umlaut, a character outside the BMP, one missing from 1252
         w.WriteCell(QString::fromUtf8("\u20AC\u00E4\U0001D11E\u0142"));
     },
     0x0204, 0, Hex("04 02 0C 00 00 00 00 00 15 00 04 00 80 E4 3F 3F")},
    {"LongLabelIsNotCut", [](TQVBiffIV& w) { w.WriteCell(QString(300, QLatin1Char('x'))); }, 0x0204, 0,
     Hex("04 02 34 01 00 00 00 00 15 00 2C 01") + kRepeatedX300},
    {"Number",
     [](TQVBiffIV& w) {
         // The second cell's word 2 differs from the first's 1, so it gets the next XF, 0x16 = 22,
         // followed by 1.5 as an 8-byte double.
         w.WriteCell(QStringLiteral("a"), 1);
         w.WriteCell(1.5, 2);
     },
     0x0203, 0, Hex("03 02 0E 00 00 00 01 00 16 00 00 00 00 00 00 00 F8 3F")},
    {"DateIsItsDayNumber", [](TQVBiffIV& w) { w.WriteCell(TCellValue::Date(46007.5)); }, 0x0203, 0,
     Hex("03 02 0E 00 00 00 00 00 15 00 00 00 00 00 F0 76 E6 40")},
    {"CurrencyIsAmount", [](TQVBiffIV& w) { w.WriteCell(TCellValue::Currency(15000)); }, 0x0203, 0,
     Hex("03 02 0E 00 00 00 00 00 15 00 00 00 00 00 00 00 F8 3F")},
    {"BooleanTrueIsWahr", [](TQVBiffIV& w) { w.WriteCell(true); }, 0x0204, 0,
     Hex("04 02 0C 00 00 00 00 00 15 00 04 00") + "wahr"},
    {"BooleanFalseIsFalsch", [](TQVBiffIV& w) { w.WriteCell(false); }, 0x0204, 0,
     Hex("04 02 0E 00 00 00 00 00 15 00 06 00") + "falsch"},
    {"EmptyTextIsBlank", [](TQVBiffIV& w) { w.WriteCell(QString(), 0, QString(), 3, 1); }, 0x0201, 0,
     Hex("01 02 06 00 01 00 03 00 15 00")},
    {"EmptyValueWritesNoNumber", [](TQVBiffIV& w) { w.WriteCell(TCellValue()); }, 0x0203, 0, {}},
    {"EmptyValueWritesNoLabel", [](TQVBiffIV& w) { w.WriteCell(TCellValue()); }, 0x0204, 0, {}},
    {"EmptyValueWritesNoBlank", [](TQVBiffIV& w) { w.WriteCell(TCellValue()); }, 0x0201, 0, {}},
    {"SumWithCachedColumnTotal",
     [](TQVBiffIV& w) {
         w.WriteCell(1, 0, QString(), 1, 0);
         w.WriteCell(2.0, 0, QString(), 1, 1);
         w.WriteCell(TCellValue::Currency(30000), 0, QString(), 1, 2);
         w.WriteCell(TCellValue::Date(100.0), 0, QString(), 1, 3); // dates do not count
         // Column 1 totals 1 + 2.0 + Currency(30000) = 3, which is 6.0, the value cached in the
         // record (ending 18 40); the date is left out. The sum cell stands at row 10 (0A 00),
         // column 1.
         w.WriteCell(QStringLiteral("@SUM1:1:0:9"), 0, QString(), 1, 10);
     },
     0x0406, 0,
     Hex("06 04 1D 00 0A 00 01 00 15 00 00 00 00 00 00 00 18 40 01 00 0B 00 25 00 C0 09 C0 01 01 19 10 00 00")},
    {"SumOverColumnsCachesZero",
     [](TQVBiffIV& w) {
         w.WriteCell(5, 0, QString(), 0, 0);
         // The range spans columns 0 to 2 and the cached value is zero, although column 0 holds 5.
         w.WriteCell(QStringLiteral("@SUM0:2:0:9"), 0, QString(), 0, 10);
     },
     0x0406, 0,
     Hex("06 04 1D 00 0A 00 00 00 15 00 00 00 00 00 00 00 00 00 01 00 0B 00 25 00 C0 09 C0 00 02 19 10 00 00")},
    {"SumCellWrittenAsAtSum",
     [](TQVBiffIV& w) {
         w.WriteCell(4, 0, QString(), 2, 3);
         // "@SUM" at row 5, column 2 becomes @SUM2:2:0:4. The cached 4.0 (ending 10 40) is column
         // 2's total, the 4 written at row 3.
         w.WriteCell(QStringLiteral("@SUM"), 0, QString(), 2, 5);
     },
     0x0406, 0,
     Hex("06 04 1D 00 05 00 02 00 15 00 00 00 00 00 00 00 10 40 01 00 0B 00 25 00 C0 04 C0 02 02 19 10 00 00")},
    {"LandscapePls", [](TQVBiffIV& w) { w.SetPaperOrientation(orLandscape); }, 0x004D, 0,
     Hex("4D 00 0C 00 00 00 02 00 09 00 64 00 58 02 58 02")},
    {"LandscapeSetup", [](TQVBiffIV& w) { w.SetPaperOrientation(orLandscape); }, 0x00A1, 0,
     Hex("A1 00 22 00 09 00 64 00 01 00 01 00 01 00 01 00 58 02 58 02 "
         "18 0C 06 83 C1 60 E0 3F 18 0C 06 83 C1 60 E0 3F 00 00")},
    {"PortraitSetupFlags", Nothing, 0x00A1, 0,
     Hex("A1 00 22 00 09 00 64 00 01 00 01 00 01 00 02 00 58 02 58 02 "
         "18 0C 06 83 C1 60 E0 3F 18 0C 06 83 C1 60 E0 3F 00 00")},
    {"PaperCodeIsOrdinalPlusOne", [](TQVBiffIV& w) { w.SetPaperSize(psA3_EXTRA_TRANSVERSE); }, 0x004D, 0,
     Hex("4D 00 0C 00 00 00 01 00 44 00 64 00 58 02 58 02")},
    {"LeftMargin20mm", Nothing, 0x0026, 0, Hex("26 00 08 00 4D 26 93 C9 64 32 E9 3F")},
    {"BottomMargin25mm", Nothing, 0x0029, 0, Hex("29 00 08 00 E0 EF F7 FB FD 7E EF 3F")},
    // Extended precision differs from a double division here (which would give 90 C7 ...).
    {"RightMargin6mmExtended", [](TQVBiffIV& w) { w.SetMarginLeftRightMM(6); }, 0x0027, 0,
     Hex("27 00 08 00 8F C7 E3 F1 78 3C CE 3F")},
    {"FrozenRowWindow2", [](TQVBiffIV& w) { w.SetFixedRows(1); }, 0x023E, 0,
     Hex("3E 02 0A 00 BE 01 00 00 00 00 00 00 00 00")},
    {"FrozenRowPane", [](TQVBiffIV& w) { w.SetFixedRows(1); }, 0x0041, 0,
     Hex("41 00 0A 00 00 00 01 00 01 00 00 00 00 00")},
    {"FrozenColsAndRowsPane",
     [](TQVBiffIV& w) {
         w.SetFixedCols(2);
         // With two frozen columns and 300 frozen rows, record 0x0041 holds 2, then 300 (0x012C)
         // twice, then 2.
         w.SetFixedRows(300);
     },
     0x0041, 0, Hex("41 00 0A 00 02 00 2C 01 2C 01 02 00 00 00")},
    {"FrozenRowNoSelection", [](TQVBiffIV& w) { w.SetFixedRows(1); }, 0x001D, 0, {}},
    {"GridLines", [](TQVBiffIV& w) { w.SetPrintGridLines(true); }, 0x002B, 0, Hex("2B 00 02 00 01 00")},
    {"CellFontSizeAndName",
     [](TQVBiffIV& w) {
         w.SetFontSize(12);
         // The seventh FONT record (index 6) carries both settings: 12 is stored times 20 as 240
         // (0xF0), like the 0xC8 = 200 of the default fonts, and the size grows to 0x0E = 7 + 7
         // for "Verdana".
         w.SetFontName(QStringLiteral("Verdana"));
     },
     0x0231, 6, Hex("31 02 0E 00 F0 00 01 00 FF 7F 07") + "Verdana"},
    {"FontNameCutTo255", [](TQVBiffIV& w) { w.SetFontName(QString(300, QLatin1Char('x'))); }, 0x0231, 5,
     Hex("31 02 06 01 C8 00 00 00 FF 7F FF") + kRepeatedX300.left(255)},
    {"HeaderCutTo255", [](TQVBiffIV& w) { w.SetHeader(QString(300, QLatin1Char('x'))); }, 0x0014, 0,
     Hex("14 00 00 01 FF") + kRepeatedX300.left(255)},
    {"ColumnOfWidthZero", [](TQVBiffIV& w) { w.SetColumn(3, 0, 0x8010, QStringLiteral("General")); }, 0x007D, 0,
     Hex("7D 00 0C 00 03 00 03 00 00 00 00 00 00 00 00 00")},
    {"ColumnOfWidth33", [](TQVBiffIV& w) { w.SetColumn(255, 33, 0, QStringLiteral("General")); }, 0x007D, 0,
     Hex("7D 00 0C 00 FF 00 FF 00 00 21 00 00 00 00 00 00")},
    {"ColumnWithoutWidthWritesNone",
     [](TQVBiffIV& w) { w.SetColumn(3, -1, 0x8010, QStringLiteral("General")); },
     0x007D,
     0,
     {}},
    {"NegativeWidthWritesNone",
     [](TQVBiffIV& w) { w.SetColumn(3, -7, 0x8010, QStringLiteral("General")); },
     0x007D,
     0,
     {}},
    {"DimensionsFromLastRowAndCol",
     [](TQVBiffIV& w) {
         w.WriteCell(QStringLiteral("a"));
         w.WriteCell(QStringLiteral("b"));
         w.NextRow();
         // Two cells in row 0, NextRow, then one cell with WriteCellLn in row 1 give DIMENSIONS
         // values of 2 and 2.
         w.WriteCellLn(QStringLiteral("c"));
     },
     0x0200, 0, Hex("00 02 0A 00 00 00 02 00 00 00 02 00 00 00")},
    {"DefaultColWidth", [](TQVBiffIV& w) { w.SetDefaultColWidth(17); }, 0x0055, 0, Hex("55 00 02 00 11 00")},
    {"RowHeightInTwips", [](TQVBiffIV& w) { w.SetDefaultRowHeight(255); }, 0x0225, 0, Hex("25 02 04 00 00 00 EC 13")},
    {"CellXfAllBits",
     [](TQVBiffIV& w) {
         // Width -1 writes no width record, but the column's word 0x8010 still combines with the
         // cell's 0x17005. The cell's XF is the 22nd record (index 21), the first after the fixed
         // ones.
         w.SetColumn(0, -1, 0x8010, QStringLiteral("General"));
         w.WriteCell(QStringLiteral("h"), 0x17005);
     },
     0x0443, 21, Hex("43 04 0C 00 07 00 01 00 21 00 81 C5 41 41 41 41")},
    {"CellXfMediumLeftOnly",
     [](TQVBiffIV& w) {
         w.SetBorderThickness(btMedium);
         w.WriteCell(QStringLiteral("h"), caBorderLeft);
     },
     0x0443, 21, Hex("43 04 0C 00 06 00 01 00 20 00 00 CE 00 42 00 00")},
    {"CellXfThickBottomWrapRightRotated",
     [](TQVBiffIV& w) {
         w.SetBorderThickness(btThick);
         w.WriteCell(QStringLiteral("h"), caBorderBottom | caWrap | caAlignRight | caAlignFill | caRotateDown);
     },
     0x0443, 21, Hex("43 04 0C 00 06 00 01 00 EB 00 00 CE 00 00 45 00")},
    {"CellXfLowestAlignmentAndOrientationWin",
     [](TQVBiffIV& w) {
         // Format "0%" is the built-in at index 14, which appears as 0x0E in the XF record.
         w.WriteCell(QStringLiteral("h"), caAlignCenter | caAlignRight | caStacked | caRotateUp, QStringLiteral("0%"));
     },
     0x0443, 21, Hex("43 04 0C 00 06 0E 01 00 62 00 00 CE 00 00 00 00")},
    {"DefaultColumnWordGivesGeneralCell", [](TQVBiffIV& w) { w.WriteCell(QStringLiteral("h")); }, 0x0443, 21,
     Hex("43 04 0C 00 06 00 01 00 20 00 00 CE 00 00 00 00")},
};

// More scaled values from the table: Currency(15000) is the double 1.5, the same bytes as in the
// Number case. Row height 255 becomes 0x13EC = 5100, times 20. Column width 33 becomes 0x2100 = 33
// × 256. Width 0 still writes a record, while -1 and -7 write none. Landscape changes one field
// each against the default bytes, in PLS (1 to 2) and in SETUP (2 to 1). Frozen rows add record
// 0x0041 and drop SELECTION.
INSTANTIATE_TEST_SUITE_P(QVBiff, QVBiffRecordBytes, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase>& info) { return info.param.Name; });

TEST(QVBiffRecords, EqualBytesForWordsDifferingInANoEffectBit)
{
    TQVBiffIV writer;
    // 0x40001 is stored as given and differs from 0x1, so each word gets an XF entry (21 + 2 = 23
    // records), yet the two records come out byte for byte equal.
    writer.WriteCell(QStringLiteral("a"), 0x40001);
    writer.WriteCell(QStringLiteral("b"), 0x1);
    std::vector<QByteArray> xfs;
    for (const auto& r : SplitRecords(SaveToBytes(writer))) {
        if (r.Id == 0x0443)
            xfs.push_back(r.Whole);
    }
    ASSERT_EQ(xfs.size(), 23u);
    EXPECT_EQ(xfs[21], xfs[22]);
    EXPECT_EQ(ToHex(xfs[21]), ToHex(Hex("43 04 0C 00 07 00 01 00 20 00 00 CE 00 00 00 00")));
}

TEST(QVBiffRecords, CellsAreWrittenInWritingOrderAlsoAtTheSamePlace)
{
    TQVBiffIV writer;
    writer.WriteCell(QStringLiteral("first"), 0, QString(), 0, 0);
    // Both cells go to row 0, column 0; both are kept and written in the order they came.
    writer.WriteCell(QStringLiteral("second"), 0, QString(), 0, 0);
    QStringList labels;
    for (const auto& r : SplitRecords(SaveToBytes(writer))) {
        // Label text starts at byte 12, after the 4 header bytes and the row, column, XF index and
        // length, two bytes each.
        if (r.Id == 0x0204)
            labels << QString::fromLatin1(r.Whole.mid(12));
    }
    EXPECT_EQ(labels, (QStringList {QStringLiteral("first"), QStringLiteral("second")}));
}

} // namespace
