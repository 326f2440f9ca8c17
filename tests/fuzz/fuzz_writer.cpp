// SPDX-License-Identifier: GPL-3.0-or-later
// The spreadsheet writer driven by a stream of operations decoded from the input. Every operation
// either succeeds or fails with a range or conversion error that changes nothing; every save gives
// a file whose records frame it exactly and whose cells and used area lie inside the sheet.
#include "FuzzSupport.h"

#include "QVBiff/Cells.h"
#include "QVBiff/QVBiff.h"

#include <QBuffer>
#include <limits>

namespace {

// Positions near the edges of the sheet and of the integer range are worth more than random ones.
qint32 Position(TFuzzInput& in)
{
    static const qint32 kEdges[] = {-1,
                                    0,
                                    1,
                                    254,
                                    255,
                                    256,
                                    257,
                                    16382,
                                    16383,
                                    16384,
                                    65535,
                                    65536,
                                    std::numeric_limits<qint32>::max(),
                                    std::numeric_limits<qint32>::min()};
    const uint8_t k = in.U8();
    // Bytes 0 to 111 (14 edges times 8) pick an edge by remainder, so byte 20 gives index 6, which
    // is 257. Bytes 112 to 255 read four more bytes as a raw position, so edges come up in about
    // 44% of draws.
    if (k < std::size(kEdges) * 8)
        return kEdges[k % std::size(kEdges)];
    return static_cast<qint32>(in.U32());
}

QString FormatName(TFuzzInput& in)
{
    // Four roughly equal kinds: an empty name, one of two fixed names, or arbitrary text from the
    // input.
    switch (in.U8() % 4) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("General");
    case 2:
        return QStringLiteral("0.00");
    default:
        return in.Text();
    }
}

TCellValue Value(TFuzzInput& in)
{
    // The byte modulo 9 picks the kind. Bytes 0 to 251 spread evenly at 28 each, and bytes 252 to
    // 255 add one more to kinds 0 to 3.
    switch (in.U8() % 9) {
    case 0:
        return TCellValue(static_cast<qint32>(in.U32()));
    case 1: {
        // The low word comes first, then the high word. Copying all 64 bits into the double lets
        // NaNs, infinities and subnormals reach the writer, which a numeric conversion would not
        // produce.
        const quint64 bits = static_cast<quint64>(in.U32()) | (static_cast<quint64>(in.U32()) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return TCellValue(d);
    }
    case 2:
        // A U32 divided by 16 gives values from 0 to 268435455.9375 in steps of 0.0625, so both
        // fractions and very large values occur.
        return TCellValue::Date(static_cast<double>(in.U32()) / 16.0);
    case 3:
        return TCellValue(in.U8() & 1 ? true : false);
    case 4:
        return TCellValue();
    case 5:
        return TCellValue(QStringLiteral("@SUM"));
    case 6:
        return TCellValue(QStringLiteral("@SUM") + in.Text());
    case 7:
        return TCellValue::Currency(static_cast<qint32>(in.U32()));
    default:
        return TCellValue(in.Text());
    }
}

// Snapshot of the writer's position, used area and cell count. The defaulted comparison covers all
// five fields, so a refused operation that moved any of them is caught.
struct TModelState
{
    qint32 Row, Col, LastRow, LastCol;
    int Cells;
    bool operator==(const TModelState&) const = default;
};

TModelState StateOf(const TQVBiffIV& w)
{
    return {w.Row(), w.Col(), w.LastRow(), w.LastCol(), w.Cells().Count()};
}

// Runs after every operation, refused or not. The used area must lie inside the sheet, while the
// write position may stand one step past it.
void CheckPosition(const TQVBiffIV& w)
{
    FUZZ_CHECK(w.LastRow() >= 0 && w.LastRow() <= TCustomQVBiff::MaxRow);
    FUZZ_CHECK(w.LastCol() >= 0 && w.LastCol() <= TCustomQVBiff::MaxCol);
    // One past the sheet is where the position stands after its last cell.
    FUZZ_CHECK(w.Row() >= 0 && w.Row() <= TCustomQVBiff::MaxRow + 1);
    FUZZ_CHECK(w.Col() >= 0 && w.Col() <= TCustomQVBiff::MaxCol + 1);
}

// Reads a little-endian 16-bit value: bytes 0x34 then 0x12 give 0x1234. The caller must keep at +
// 1 inside the array.
quint16 U16At(const QByteArray& b, qsizetype at)
{
    return static_cast<quint16>(static_cast<uchar>(b[at]) | (static_cast<uchar>(b[at + 1]) << 8));
}

// Saves and checks the file against the model it was written from.
void SaveAndCheck(TQVBiffIV& w)
{
    // Counts and the used area are taken before saving, because a save empties the model and the
    // file is compared against what the model held.
    const int cells = w.Cells().Count();
    const int xfs = w.Cells().XFRecords().Count();
    const qsizetype formats = w.Formats().size();
    const qint32 lastRow = w.LastRow(), lastCol = w.LastCol();

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Only range and conversion errors count as a refused save. Any other exception leaves this
    // function and also passes through the entry point's handler, which catches range errors only.
    bool saved = true;
    try {
        w.SaveToDevice(buffer);
    } catch (const EQVBiffRangeError&) {
        saved = false;
    } catch (const EQVBiffConvertError&) {
        saved = false;
    }
    // Saved or not, the model is empty again.
    FUZZ_CHECK(w.Cells().Count() == 0 && w.Row() == 0 && w.Col() == 0);
    // A refused save leaves no file to check; the reset above is all that is required of it.
    if (!saved)
        return;

    const QByteArray& file = buffer.data();
    // Each record is a little-endian id and body size, four bytes together, followed by the body.
    // The walk must land exactly on the end, so a truncated header or body fails a check.
    qsizetype pos = 0;
    int fonts = 0, formatRecords = 0, xfRecords = 0, cellRecords = 0, dimensions = 0;
    quint16 firstId = 0, lastId = 0;
    while (pos < file.size()) {
        FUZZ_CHECK(pos + 4 <= file.size());
        const quint16 id = U16At(file, pos);
        const quint16 size = U16At(file, pos + 2);
        FUZZ_CHECK(pos + 4 + size <= file.size());
        const QByteArray data = file.mid(pos + 4, size);
        // The first record's id is kept separately, while lastId is overwritten on every pass and
        // ends as the final record's id.
        if (pos == 0)
            firstId = id;
        lastId = id;
        switch (id) {
        case 0x0231:
            ++fonts;
            break;
        case 0x041E:
            ++formatRecords;
            break;
        case 0x0443:
            ++xfRecords;
            break;
        // The dimensions record stores one past the last used row at offset 2 and one past the
        // last column at offset 6. A last row of 4 must therefore appear as 5.
        case 0x0200:
            ++dimensions;
            FUZZ_CHECK(size == 10);
            FUZZ_CHECK(U16At(data, 2) == lastRow + 1 && U16At(data, 6) == lastCol + 1);
            break;
        case 0x0201: // BLANK
        case 0x0203: // NUMBER
        case 0x0204: // LABEL
        case 0x0406: // FORMULA
            // All four cell kinds start with row, column and XF index. The index must lie in [21,
            // 21 + xfs), so with 3 model XFs it is 21 to 23.
            ++cellRecords;
            FUZZ_CHECK(size >= 6);
            FUZZ_CHECK(U16At(data, 0) <= TCustomQVBiff::MaxRow);
            FUZZ_CHECK(U16At(data, 2) <= TCustomQVBiff::MaxCol);
            FUZZ_CHECK(U16At(data, 4) >= 21 && U16At(data, 4) < 21 + xfs);
            // A label's length word at offset 6 must account for every byte after the 8-byte head,
            // so a 5-byte text makes a 13-byte body.
            if (id == 0x0204)
                FUZZ_CHECK(size >= 8 && size == 8 + U16At(data, 6));
            // Formula records have a fixed 29-byte body.
            if (id == 0x0406)
                FUZZ_CHECK(size == 29);
            break;
        default:
            break;
        }
        pos += 4 + size;
    }
    // The file must open and close with these fixed ids, whatever lies between them.
    FUZZ_CHECK(firstId == 0x0409 && lastId == 0x000A);
    // The file needs seven fonts, one format record per model format, 21 XF records plus the
    // model's own, and exactly one dimensions record.
    FUZZ_CHECK(fonts == 7 && formatRecords == formats && xfRecords == 21 + xfs && dimensions == 1);
    // Only an upper bound is checked: the file holds no more cell records than the model had
    // cells.
    FUZZ_CHECK(cellRecords <= cells);
}

} // namespace

// Decodes up to 2000 operations, each picked by its code byte modulo 16, and checks the position
// after every one. When the input runs out or the count is reached, a final save is checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    TQVBiffIV w;
    int saves = 0;
    for (int op = 0; op < 2000 && !in.Empty(); ++op) {
        const uint8_t code = in.U8();
        // Taken so that a refused operation can be compared against the state it started from.
        const TModelState before = StateOf(w);
        bool refused = false;
        try {
            switch (code % 16) {
            case 0:
                w.SetRow(Position(in));
                break;
            case 1:
                w.SetCol(Position(in));
                break;
            case 2:
            case 3:
            case 4: {
                const TCellValue v = Value(in);
                // Half the time there are no attributes; otherwise a full 32-bit value is used.
                const CellAttributes attr = in.U8() & 1 ? in.U32() : 0;
                const QString format = FormatName(in);
                // Without an explicit place, -1 goes in for both column and row. Otherwise each
                // comes from the edge-heavy positions, column first.
                const bool explicitPlace = in.U8() & 1;
                const qint32 col = explicitPlace ? Position(in) : -1;
                const qint32 row = explicitPlace ? Position(in) : -1;
                w.WriteCell(v, attr, format, col, row);
                break;
            }
            case 5:
                w.WriteCellLn(Value(in), 0, FormatName(in));
                break;
            case 6:
                w.NextRow();
                break;
            case 7: {
                const qint32 col = Position(in);
                // Reading the 16 bits as signed lets widths from -32768 to 32767 reach SetColumn.
                const qint32 width = static_cast<qint16>(in.U16());
                const CellAttributes attr = in.U32();
                w.SetColumn(col, width, attr, FormatName(in));
                break;
            }
            case 8:
                w.FormatIndex(in.Text());
                break;
            case 9:
                switch (in.U8() % 4) {
                case 0:
                    w.SetMarginLeftRightMM(in.U8());
                    break;
                case 1:
                    w.SetMarginTopBottomMM(in.U8());
                    break;
                case 2:
                    w.SetMarginHeaderFooterMM(in.U8());
                    break;
                default:
                    w.SetFontSize(in.U8());
                    break;
                }
                break;
            case 10:
                w.SetHeader(in.Text());
                w.SetFooter(in.Text());
                w.SetFontName(in.Text());
                break;
            case 11:
                w.SetFixedRows(in.U16());
                w.SetFixedCols(in.U8());
                w.SetPrintGridLines(in.U8() & 1);
                break;
            case 12:
                // The remainder keeps the enum value between 0 and psA3_EXTRA_TRANSVERSE.
                w.SetPaperSize(static_cast<TPaperSize>(in.U8() % (psA3_EXTRA_TRANSVERSE + 1)));
                w.SetPaperOrientation(in.U8() & 1 ? orLandscape : orPortrait);
                w.SetBorderThickness(static_cast<TBorderThickness>(in.U8() % 3));
                w.SetDefaultRowHeight(in.U8());
                w.SetDefaultColWidth(in.U8());
                break;
            case 13: {
                // Many cells of one row at once, to reach the column and XF limits quickly.
                const int n = in.U8();
                const CellAttributes attr = in.U8();
                for (int i = 0; i < n; ++i)
                    w.WriteCell(i, attr + static_cast<CellAttributes>(i) * 0x100000);
                break;
            }
            case 14:
                w.WriteCell(in.U8() & 1 ? QStringLiteral("@SUM") : QString(), 0, QString(), Position(in), Position(in));
                break;
            default:
                // Each save hands the writer a fresh megabyte block; a few per input are enough.
                if (++saves <= 3)
                    SaveAndCheck(w);
                break;
            }
        } catch (const EQVBiffRangeError&) {
            refused = true;
        }
        // A refused single operation leaves the position and the cells as they were.
        if (refused && code % 16 != 13)
            FUZZ_CHECK(StateOf(w) == before);
        CheckPosition(w);
    }
    // Every input ends with a checked save, whether or not an earlier save ran.
    SaveAndCheck(w);
    return 0;
}
