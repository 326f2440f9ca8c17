// SPDX-License-Identifier: GPL-3.0-or-later
#include "QVBiff/QVBiff.h"

#include "QVBiff/Cells.h"

#include <array>
#include <cfloat>
#include <cstring>

// The margins are divided in x87 extended precision and rounded once to double; some values
// (6 mm, say) differ in the last bit from a plain double division, and the file must carry them so.
static_assert(LDBL_MANT_DIG == 64, "the margin bytes need 80-bit long double");

namespace {

// Little-endian record assembly on the stack: id, size placeholder, then fields.
template <size_t N> class TRec
{
public:
    // Every record starts with its 16-bit id and a 16-bit zero in the size slot, so N must cover
    // these 4 bytes plus every field, e.g. TRec<12> for one 8-byte double.
    explicit TRec(quint16 id) { U16(id).U16(0); }
    TRec& U8(quint8 v)
    {
        FData[FSize++] = static_cast<char>(v);
        return *this;
    }
    // Values go out low byte first: U16(0x0231) appends 0x31 and then 0x02.
    TRec& U16(quint16 v) { return U8(v & 0xFF).U8(v >> 8); }
    TRec& U32(quint32 v) { return U16(v & 0xFFFF).U16(v >> 16); }
    // The double's bits are copied, not converted, and written as the low and then the high 32-bit
    // half, so the bytes follow the value's little-endian layout.
    TRec& Double(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return U32(static_cast<quint32>(bits)).U32(static_cast<quint32>(bits >> 32));
    }
    // The view covers only the FSize bytes written so far, not the whole array, and it points into
    // this object, so it must not be used after a temporary TRec is gone.
    operator QByteArrayView() const { return QByteArrayView(FData.data(), FSize); }

private:
    std::array<char, N> FData {};
    qsizetype FSize = 0;
};

// The margin and font size properties are subranges.
quint8 InRange(int v, int lo, int hi)
{
    // Both bounds are inclusive, and every caller passes a range inside 0..255, so the narrowing
    // cast keeps the value.
    if (v < lo || v > hi)
        throw EQVBiffRangeError();
    return static_cast<quint8>(v);
}

double Inches(quint8 mm)
{
    // For example, 25 mm gives about 0.98425 inches.
    return static_cast<double>(static_cast<long double>(mm) / 25.4L);
}

quint8 LineStyle(TBorderThickness t)
{
    // btMedium and btThick get their own bytes; btNormal, and any value outside the enum, reach
    // the 0x41 after the switch.
    switch (t) {
    case btMedium:
        return 0x42;
    case btThick:
        return 0x45;
    case btNormal:
        break;
    }
    return 0x41;
}

} // namespace

TQVBiffIV::TQVBiffIV(QObject* Owner)
    : TCustomQVBiff(Owner)
{
}

void TQVBiffIV::SetMarginLeftRightMM(int Value)
{
    // Margins accept 5..100 mm; a value outside that range throws EQVBiffRangeError before the
    // assignment, so the stored margin stays unchanged.
    FMarginLeftRightMM = InRange(Value, 5, 100);
}

void TQVBiffIV::SetMarginTopBottomMM(int Value)
{
    FMarginTopBottomMM = InRange(Value, 5, 100);
}

void TQVBiffIV::SetMarginHeaderFooterMM(int Value)
{
    FMarginHeaderFooterMM = InRange(Value, 5, 100);
}

void TQVBiffIV::SetFontSize(int Value)
{
    // Font sizes accept 4..48; with the *20 scaling in WriteGlobals, the largest is written as
    // 960.
    FFontSize = InRange(Value, 4, 48);
}

void TQVBiffIV::WriteGlobals()
{
    const QString arial = QStringLiteral("Arial");
    // These byte strings go out exactly as given; only the records built with TRec depend on the
    // component's properties.
    WriteHexRecord("09 04 06 00 00 00 10 00 00 00");
    WriteHexRecord("42 00 02 00 E4 04");
    WriteHexRecord("0D 00 02 00 02 00");
    WriteHexRecord("0C 00 02 00 01 00");
    WriteHexRecord("0F 00 02 00 01 00");
    WriteHexRecord("11 00 02 00 01 00");
    WriteHexRecord("10 00 08 00 00 00 00 00 00 00 00 00");
    WriteHexRecord("5F 00 02 00 01 00");
    WriteHexRecord("0E 00 02 00 01 00");
    WriteHexRecord("22 00 02 00 00 00");
    WriteHexRecord("2A 00 02 00 00 00");
    // Grid line printing is written as 1 or 0, taken from FPrintGridLines.
    WriteRecord(TRec<6>(0x002B).U16(FPrintGridLines ? 1 : 0));
    WriteHexRecord("82 00 02 00 01 00");
    WriteHexRecord("80 00 08 00 00 00 00 00 00 00 00 00");
    // The default row height is scaled by 20 and cut to 16 bits, e.g. 12 is written as 240.
    WriteRecord(TRec<8>(0x0225).U16(0).U16(static_cast<quint16>(FDefaultRowHeight * 20)));
    WriteHexRecord("8C 00 04 00 31 00 31 00");
    WriteHexRecord("8D 00 02 00 00 00");
    WriteHexRecord("81 00 02 00 C1 04");
    WriteHexRecord("31 02 00 00 C8 00 00 00 FF 7F", arial, true);
    WriteHexRecord("31 02 00 00 C8 00 01 00 FF 7F", arial, true);
    WriteHexRecord("31 02 00 00 C8 00 02 00 FF 7F", arial, true);
    WriteHexRecord("31 02 00 00 C8 00 03 00 FF 7F", arial, true);
    WriteHexRecord("31 02 00 00 C8 00 00 00 FF 7F", arial, true);
    // The two records for the chosen font carry its size times 20 (10 gives 200) and 0 or 1 in the
    // next field, laid out like the fixed Arial records above.
    WriteRecord(TRec<10>(0x0231).U16(FFontSize * 20).U16(0).U16(0x7FFF), FFontName, true);
    WriteRecord(TRec<10>(0x0231).U16(FFontSize * 20).U16(1).U16(0x7FFF), FFontName, true);
    // The header and footer records are left out entirely when their text is empty.
    if (!FHeader.isEmpty())
        WriteRecord(TRec<4>(0x0014), FHeader, true);
    if (!FFooter.isEmpty())
        WriteRecord(TRec<4>(0x0015), FFooter, true);
    WriteHexRecord("83 00 02 00 00 00");
    WriteHexRecord("84 00 02 00 00 00");
    // Left and right share one margin value, as do top and bottom, and the header/footer distance
    // fills both double fields of the 0x00A1 record.
    const double leftRight = Inches(FMarginLeftRightMM);
    const double topBottom = Inches(FMarginTopBottomMM);
    const double headerFooter = Inches(FMarginHeaderFooterMM);
    WriteRecord(TRec<12>(0x0026).Double(leftRight));
    WriteRecord(TRec<12>(0x0027).Double(leftRight));
    WriteRecord(TRec<12>(0x0028).Double(topBottom));
    WriteRecord(TRec<12>(0x0029).Double(topBottom));
    // Paper size and orientation are stored zero-based and written one higher. The second record
    // writes 2 - FPaperOrientation instead, so orientation 0 gives 1 in the first record and 2 in
    // the second, and orientation 1 gives the reverse.
    const quint16 paper = FPaperSize + 1;
    WriteRecord(TRec<16>(0x004D).U16(0).U16(FPaperOrientation + 1).U16(paper).U16(100).U16(600).U16(600));
    // The capacity of 38 is exactly the 4 header bytes, eight 16-bit values, two doubles and a
    // final 16-bit zero.
    WriteRecord(TRec<38>(0x00A1)
                    .U16(paper)
                    .U16(100)
                    .U16(1)
                    .U16(1)
                    .U16(1)
                    .U16(2 - FPaperOrientation)
                    .U16(600)
                    .U16(600)
                    .Double(headerFooter)
                    .Double(headerFooter)
                    .U16(0));
    WriteHexRecord("40 00 02 00 00 00");
    WriteHexRecord("56 00 02 00 1B 00");
    for (const QString& format : Formats())
        WriteHexRecord("1E 04 00 00 00 00", format, true);
    WriteHexRecord("19 00 02 00 00 00");
}

void TQVBiffIV::WriteXFRecords()
{
    // The fixed records before the loop number 1 + 2 + 2 + 10 + 1 + 5 = 21, which is why
    // WriteCellRecords adds 21 to a cell's XF index.
    WriteHexRecord("43 04 0C 00 00 00 F5 FF 20 00 00 CE 00 00 00 00");
    for (int i = 0; i < 2; ++i)
        WriteHexRecord("43 04 0C 00 01 00 F5 FF 20 F4 00 CE 00 00 00 00");
    for (int i = 0; i < 2; ++i)
        WriteHexRecord("43 04 0C 00 02 00 F5 FF 20 F4 00 CE 00 00 00 00");
    for (int i = 0; i < 10; ++i)
        WriteHexRecord("43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00");
    WriteHexRecord("43 04 0C 00 00 00 01 00 20 00 00 CE 00 00 00 00");
    WriteHexRecord("43 04 0C 00 05 21 F5 FF 20 F8 00 CE 00 00 00 00");
    WriteHexRecord("43 04 0C 00 05 1F F5 FF 20 F8 00 CE 00 00 00 00");
    WriteHexRecord("43 04 0C 00 05 0D F5 FF 20 F8 00 CE 00 00 00 00");
    WriteHexRecord("43 04 0C 00 05 20 F5 FF 20 F8 00 CE 00 00 00 00");
    WriteHexRecord("43 04 0C 00 05 1E F5 FF 20 F8 00 CE 00 00 00 00");

    // One record is written per entry of the cell store's XF list, in list order, so entry i ends
    // up at position 21 + i.
    const TXFRecords& xfs = Cells().XFRecords();
    const quint8 line = LineStyle(FBorderThickness);
    for (int i = 0; i < xfs.Count(); ++i) {
        const CellAttributes w = xfs[i].Attr;
        // Only the first alignment flag found counts, in the order left, center, right, fill; no
        // flag leaves 0.
        quint8 h = 0;
        if (w & caAlignLeft)
            h = 1;
        else if (w & caAlignCenter)
            h = 2;
        else if (w & caAlignRight)
            h = 3;
        else if (w & caAlignFill)
            h = 4;
        // Orientation also takes only the first flag found: stacked, then up, then down.
        quint8 o = 0;
        if (w & caStacked)
            o = 1;
        else if (w & caRotateUp)
            o = 2;
        else if (w & caRotateDown)
            o = 3;
        // Wrap adds 8, 0x20 is always set, and the orientation lands in the top two bits. For
        // example, centered, wrapped text rotated up gives 2 + 8 + 32 + 128 = 170.
        const quint8 align = h + ((w & caWrap) ? 8 : 0) + 0x20 + 64 * o;
        // Bold switches the first byte from 6 to 7, and shading picks one of two fixed 16-bit
        // values. Each border side gets LineStyle's byte only when its flag is set, and 0
        // otherwise.
        WriteRecord(TRec<16>(0x0443)
                        .U8((w & caBold) ? 7 : 6)
                        .U8(xfs[i].FmtIndex)
                        .U16(0x0001)
                        .U8(align)
                        .U8(0)
                        .U16((w & caShaded) ? 0xC581 : 0xCE00)
                        .U8((w & caBorderTop) ? line : 0)
                        .U8((w & caBorderLeft) ? line : 0)
                        .U8((w & caBorderBottom) ? line : 0)
                        .U8((w & caBorderRight) ? line : 0));
    }

    WriteHexRecord("93 02 04 00 10 80 03 FF");
    WriteHexRecord("93 02 04 00 11 80 06 FF");
    WriteHexRecord("93 02 04 00 12 80 05 FF");
    WriteHexRecord("93 02 04 00 00 80 00 FF");
    WriteHexRecord("93 02 04 00 13 80 04 FF");
    WriteHexRecord("93 02 04 00 14 80 07 FF");
    WriteHexRecord("92 00 42 00 10 00 "
                   "00 00 00 00 FF FF FF 00 FF 00 00 00 00 FF 00 00 "
                   "00 00 FF 00 FF FF 00 00 FF 00 FF 00 00 F0 F0 00 "
                   "80 00 00 00 00 80 00 00 00 00 80 00 80 80 00 00 "
                   "80 00 80 00 00 80 80 00 C0 C0 C0 00 80 80 80 00");
    // FDefaultColWidth is written as given, without the *256 scaling that the column records use.
    WriteRecord(TRec<6>(0x0055).U16(FDefaultColWidth));
}

void TQVBiffIV::WriteColumnRecords()
{
    // Every column from 0 to MaxCol is visited; a negative width means the column gets no record
    // of its own.
    for (int c = 0; c <= MaxCol; ++c) {
        const qint32 width = Column(c).Width;
        if (width < 0)
            continue;
        // Widths above 255 are refused because width * 256 would no longer fit in 16 bits: 255
        // gives 65280, while 256 would wrap to 0.
        if (width > 255)
            throw EQVBiffRangeError();
        // Each record covers a single column, with first and last both c; for example, width 10 is
        // written as 2560.
        WriteRecord(TRec<16>(0x007D).U16(c).U16(c).U16(static_cast<quint16>(width * 256)).U16(0).U16(0).U16(0));
    }
    // The row and column bounds are written one past the last used ones, so a last cell at row 4,
    // column 2 gives 5 and 3.
    WriteRecord(TRec<14>(0x0200)
                    .U16(0)
                    .U16(static_cast<quint16>(LastRow() + 1))
                    .U16(0)
                    .U16(static_cast<quint16>(LastCol() + 1))
                    .U16(0));
}

void TQVBiffIV::WriteCellRecords()
{
    const TCells& cells = Cells();
    for (int i = 0; i < cells.Count(); ++i) {
        const TCell& cell = cells[i];
        // The offset 21 skips the fixed XF records that WriteXFRecords writes first, so a cell XF
        // of 0 points at the first record from that method's loop.
        const quint16 xf = static_cast<quint16>(cell.XF + 21);
        switch (cell.Value.GetKind()) {
        case TCellValue::Kind::Integer:
        case TCellValue::Kind::Float:
        case TCellValue::Kind::Currency:
        case TCellValue::Kind::Date:
            // All four numeric kinds share one record type through Number(), and the output does
            // not tell them apart.
            WriteNumberCell(cell.Col, cell.Row, xf, cell.Value.Number());
            break;
        case TCellValue::Kind::Boolean:
            // Booleans become the German words as plain text, not a numeric cell.
            WriteTextCell(cell.Col, cell.Row, xf,
                          cell.Value.Boolean() ? QStringLiteral("wahr") : QStringLiteral("falsch"));
            break;
        case TCellValue::Kind::Text:
            WriteTextCell(cell.Col, cell.Row, xf, cell.Value.Text());
            break;
        // Empty values write nothing, so the cell is absent from the file.
        case TCellValue::Kind::Empty:
            break;
        }
    }
}

void TQVBiffIV::WriteNumberCell(qint32 Col, qint32 Row, quint16 XF, double Value)
{
    WriteRecord(TRec<18>(0x0203).U16(static_cast<quint16>(Row)).U16(static_cast<quint16>(Col)).U16(XF).Double(Value));
}

void TQVBiffIV::WriteTextCell(qint32 Col, qint32 Row, quint16 XF, const QString& Text)
{
    const auto row = static_cast<quint16>(Row);
    const auto col = static_cast<quint16>(Col);
    if (Text.isEmpty()) {
        // Empty text gets a record with only position and format, so the cell keeps its format
        // without a string.
        WriteRecord(TRec<10>(0x0201).U16(row).U16(col).U16(XF));
    } else if (Text.startsWith(QLatin1String("@SUM"))) {
        // Any text starting with "@SUM" is treated as a formula, whatever follows, and
        // ParseSumText supplies its area.
        const TSumArea a = ParseSumText(Text);
        // The area reference would cut a column to 8 bits and a row into its relative flags.
        if (a.C1 > MaxCol || a.C2 > MaxCol || a.R1 > MaxRow || a.R2 > MaxRow)
            throw EQVBiffRangeError();
        // A cached result is computed only for a single-column area, using ColumnSum of that
        // column; an area spanning several columns carries 0.0.
        const double cached = a.C1 == a.C2 ? ColumnSum(a.C1) : 0.0;
        WriteSumFormula(Col, Row, XF, a.C1, a.C2, a.R1, a.R2, cached);
    } else {
        // All other text is written with its string appended after position and format.
        WriteRecord(TRec<10>(0x0204).U16(row).U16(col).U16(XF), Text, false);
    }
}

void TQVBiffIV::WriteSumFormula(qint32 Col, qint32 Row, quint16 XF, quint16 C1, quint16 C2, quint16 R1, quint16 R2,
                                double Cached)
{
    // The 33 bytes are 4 header bytes, three 16-bit cell fields, the 8-byte cached value, two
    // 16-bit fields, and the 11 expression bytes that the value 11 counts: 1 + 2 + 2 + 1 + 1 + 1 +
    // 1 + 2.
    WriteRecord(TRec<33>(0x0406)
                    .U16(static_cast<quint16>(Row))
                    .U16(static_cast<quint16>(Col))
                    .U16(XF)
                    .Double(Cached)
                    .U16(0x0001)
                    .U16(11)
                    .U8(0x25)
                    .U16(R1 | 0xC000)
                    .U16(R2 | 0xC000)
                    .U8(static_cast<quint8>(C1))
                    .U8(static_cast<quint8>(C2))
                    .U8(0x19)
                    .U8(0x10)
                    .U16(0));
}

void TQVBiffIV::WriteTrailer()
{
    WriteHexRecord("3D 00 0A 00 F0 00 78 00 00 2D 51 18 00 00");
    // Fixed columns or rows choose the first branch; both branches write a 0x023E record, each
    // with its own fixed bytes.
    if (FFixedCols != 0 || FFixedRows != 0) {
        WriteHexRecord("3E 02 0A 00 BE 01 00 00 00 00 00 00 00 00");
        // The fixed column and row counts are each written twice, in the order column, row, row,
        // column.
        WriteRecord(TRec<14>(0x0041).U16(FFixedCols).U16(FFixedRows).U16(FFixedRows).U16(FFixedCols).U8(0).U8(0));
    } else {
        WriteHexRecord("3E 02 0A 00 B6 00 00 00 00 00 00 00 00 00");
        WriteHexRecord("1D 00 0F 00 03 00 00 00 00 00 00 01 00 00 00 00 00 00 00");
    }
    // This four-byte record comes last, after either branch.
    WriteHexRecord("0A 00 00 00");
}
