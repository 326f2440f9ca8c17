// SPDX-License-Identifier: GPL-3.0-or-later
#include "QVBiff/QVBiff.h"

#include "QVBiff/Cells.h"
#include "QVBiff/Cp1252.h"

#include <QIODevice>
#include <QSaveFile>
#include <cerrno>
#include <functional>
#include <limits>

namespace {

// Records are collected and handed to the device in blocks of about this size.
constexpr qsizetype kBlockSize = 1 << 20;

const char* const kBuiltInFormats[] = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "#,##0\\ _D_M;\\-#,##0\\ _D_M",
    "#,##0\\ _D_M;[Red]\\-#,##0\\ _D_M",
    "#,##0.00\\ _D_M;\\-#,##0.00\\ _D_M",
    "#,##0.00\\ _D_M;[Red]\\-#,##0.00\\ _D_M",
    "#,##0\\ \"DM\";\\-#,##0\\ \"DM\"",
    "#,##0\\ \"DM\";[Red]\\-#,##0\\ \"DM\"",
    "#,##0.00\\ \"DM\";\\-#,##0.00\\ \"DM\"",
    "#,##0.00\\ \"DM\";[Red]\\-#,##0.00\\ \"DM\"",
    "#.##0,00 \"EUR\";-#.##0,00 \"EUR\"",
    "0%",
    "0.00%",
    "0.00E+00",
    "#\\ ?/?",
    "#\\ ?\?/??", // "\?": "??/" would read as a trigraph
    "dd/mm/yyyy",
    "dd/\\ mmm\\ yy",
    "dd/\\ mmm",
    "mmm\\ yy",
    "h:mm\\ AM/PM",
    "h:mm:ss\\ AM/PM",
    "hh:mm",
    "hh:mm:ss",
    "dd/mm/yyyy\\ hh:mm",
    "##0.0E+0",
    "mm:ss",
    "@",
    "_-* #,##0\\ \"DM\"_-;\\-* #,##0\\ \"DM\"_-;_-* \"-\"\\ \"DM\"_-;_-@_-",
    "_-* #,##0\\ _D_M_-;\\-* #,##0\\ _D_M_-;_-* \"-\"\\ _D_M_-;_-@_-",
    "_-* #,##0.00\\ \"DM\"_-;\\-* #,##0.00\\ \"DM\"_-;_-* \"-\"??\\ \"DM\"_-;_-@_-",
};
static_assert(std::size(kBuiltInFormats) == 34);

const QString kSum = QStringLiteral("@SUM");

void CheckCol(qint64 Col)
{
    if (Col < 0 || Col > TCustomQVBiff::MaxCol)
        throw EQVBiffRangeError();
}

void CheckRow(qint64 Row)
{
    if (Row < 0 || Row > TCustomQVBiff::MaxRow)
        throw EQVBiffRangeError();
}

// Strict decimal integer as the sum texts carry it: optional sign, digits, 32-bit.
qint32 StrToInt(const QString& Piece)
{
    qsizetype i = 0;
    bool negative = false;
    if (!Piece.isEmpty() && (Piece[0] == QLatin1Char('-') || Piece[0] == QLatin1Char('+'))) {
        negative = Piece[0] == QLatin1Char('-');
        i = 1;
    }
    if (i >= Piece.size())
        throw EQVBiffConvertError(Piece);
    qint64 v = 0;
    for (; i < Piece.size(); ++i) {
        const char16_t c = Piece[i].unicode();
        if (c < u'0' || c > u'9')
            throw EQVBiffConvertError(Piece);
        v = v * 10 + (c - u'0');
        if (v > qint64(std::numeric_limits<qint32>::max()) + 1)
            throw EQVBiffConvertError(Piece);
    }
    v = negative ? -v : v;
    if (v > std::numeric_limits<qint32>::max())
        throw EQVBiffConvertError(Piece);
    return static_cast<qint32>(v);
}

quint16 SumNumber(const QString& Piece)
{
    const qint32 v = StrToInt(Piece);
    if (v < 0 || v > 0xFFFF)
        throw EQVBiffRangeError();
    return static_cast<quint16>(v);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    throw EQVBiffRangeError();
}

QByteArray HexToBytes(const char* HexText)
{
    const qsizetype len = qstrlen(HexText);
    QByteArray bytes((len + 1) / 3, Qt::Uninitialized);
    for (qsizetype k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<char>(HexDigit(HexText[3 * k]) * 16 + HexDigit(HexText[3 * k + 1]));
    return bytes;
}

// Empties the model when a save ends, however it ends.
struct TClearOnExit
{
    std::function<void()> fn;
    ~TClearOnExit() { fn(); }
};

int SavedErrno()
{
    return errno != 0 ? errno : EIO;
}

} // namespace

QString EQVBiffInOutError::TextFor(int errorCode)
{
    switch (errorCode) {
    case ENOENT:
        return QStringLiteral("Datei nicht gefunden");
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
        return QStringLiteral("Ungültiger Dateiname");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Zu viele geöffnete Dateien");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return QStringLiteral("Dateizugriff verweigert");
    default:
        return QStringLiteral("E/A-Fehler %1").arg(errorCode);
    }
}

TCustomQVBiff::TCustomQVBiff(QObject* Owner)
    : QObject(Owner)
    , FHeader(QStringLiteral("&L&F&Rgedruckt &D &T"))
    , FFooter(QStringLiteral("&CSeite &P von &N"))
    , FMarginLeftRightMM(20)
    , FMarginTopBottomMM(25)
    , FMarginHeaderFooterMM(13)
    , FDefaultRowHeight(13)
    , FDefaultColWidth(10)
    , FPrintGridLines(false)
    , FFontName(QStringLiteral("Arial"))
    , FFontSize(10)
    , FBorderThickness(btNormal)
    , FPaperSize(psA4)
    , FPaperOrientation(orPortrait)
    , FFixedCols(0)
    , FFixedRows(0)
    , FCells(std::make_unique<TCells>())
{
    for (const char* f : kBuiltInFormats)
        FFormats.append(QString::fromLatin1(f));
    ResetColumns();
    StartSums(0);
}

TCustomQVBiff::~TCustomQVBiff() = default;

void TCustomQVBiff::SetRow(qint32 Value)
{
    CheckRow(Value);
    FRow = Value;
    if (Value > FLastRow)
        FLastRow = Value;
}

void TCustomQVBiff::SetCol(qint32 Value)
{
    CheckCol(Value);
    FCol = Value;
    if (Value > FLastCol)
        FLastCol = Value;
}

const ColumnDef& TCustomQVBiff::Column(int Col) const
{
    CheckCol(Col);
    return FColumns[static_cast<size_t>(Col)];
}

double TCustomQVBiff::ColumnSum(int Col) const
{
    CheckCol(Col);
    return FColumnSums[static_cast<size_t>(Col)];
}

void TCustomQVBiff::SetColumn(int Col, qint32 Width, CellAttributes Attr, const QString& FormatName)
{
    CheckCol(Col);
    ColumnDef& c = FColumns[static_cast<size_t>(Col)];
    c.Width = Width;
    c.Attr = Attr;
    const int f = FormatIndex(FormatName);
    if (f > MaxFmtIndex)
        throw EQVBiffRangeError();
    c.FmtIndex = static_cast<quint8>(f);
}

int TCustomQVBiff::FormatIndex(const QString& FormatName)
{
    for (qsizetype i = 0; i < FFormats.size(); ++i) {
        if (FFormats[i].compare(FormatName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    FFormats.append(FormatName);
    return static_cast<int>(FFormats.size() - 1);
}

void TCustomQVBiff::WriteCell(const TCellValue& Value, CellAttributes Attr, const QString& FormatName, qint32 Col,
                              qint32 Row)
{
    if (Row == -1)
        Row = FRow;
    if (Col == -1)
        Col = FCol;
    CheckCol(Col);
    CheckRow(Row);
    CheckCol(FCol); // LastCol takes it below
    const ColumnDef& column = FColumns[static_cast<size_t>(Col)];

    CellAttributes w = Attr;
    if (Attr == 0)
        w = column.Attr;
    else if (Attr & caOrColumn)
        w = Attr | column.Attr;
    else if (Attr & caAndNotColumn)
        w = ~Attr & column.Attr;

    int f = column.FmtIndex;
    if (!FormatName.isEmpty()) {
        f = FormatIndex(FormatName);
        if (f > MaxFmtIndex)
            throw EQVBiffRangeError();
    }

    const TCellValue* value = &Value;
    TCellValue sum;
    if (Value.GetKind() == TCellValue::Kind::Text && Value.Text() == kSum) {
        const qint64 above = qint64(Row) - 1;
        if (above < 0)
            throw EQVBiffRangeError();
        // SumStartRow is 0 or a row of the sheet (StartSums is called with 0 only).
        sum = TCellValue(MakeSumText(static_cast<quint16>(Col), static_cast<quint16>(Col),
                                     static_cast<quint16>(FSumStartRow), static_cast<quint16>(above)));
        value = &sum;
    }

    const qint32 nextCol = FCol + 1;
    // A full XF list would lose the cell without a word; refuse it like any other range violation.
    if (FCells->Add(Col, Row, *value, w, static_cast<quint8>(f)) < 0)
        throw EQVBiffRangeError();

    if (value->IsNumeric())
        FColumnSums[static_cast<size_t>(Col)] += value->Number();
    if (FCol > FLastCol)
        FLastCol = FCol;
    FCol = nextCol;
}

void TCustomQVBiff::WriteCellLn(const TCellValue& Value, CellAttributes Attr, const QString& FormatName)
{
    WriteCell(Value, Attr, FormatName, -1, -1);
    NextRow();
}

void TCustomQVBiff::NextRow()
{
    CheckRow(FRow);
    FLastRow = FRow;
    FRow = FRow + 1;
    FCol = 0;
}

void TCustomQVBiff::Clear()
{
    FCells->Clear();
    FRow = 0;
    FCol = 0;
    StartSums(0);
}

void TCustomQVBiff::StartSums(qint32 R)
{
    FSumStartRow = R;
    FColumnSums.fill(0.0);
}

void TCustomQVBiff::ResetColumns()
{
    FColumns.fill(ColumnDef {});
}

QString TCustomQVBiff::MakeSumText(quint16 C1, quint16 C2, quint16 R1, quint16 R2)
{
    return QStringLiteral("@SUM%1:%2:%3:%4").arg(C1).arg(C2).arg(R1).arg(R2);
}

TCustomQVBiff::TSumArea TCustomQVBiff::ParseSumText(const QString& S)
{
    TSumArea a;
    if (!S.startsWith(kSum))
        return a;
    QString rest = S.mid(4);
    for (quint16* n : {&a.C1, &a.C2, &a.R1}) {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            *n = SumNumber(rest.left(colon));
            rest.remove(0, colon + 1);
        }
    }
    a.R2 = SumNumber(rest);
    return a;
}

void TCustomQVBiff::SaveToDevice(QIODevice& Device)
{
    TClearOnExit clear {[this] { Clear(); }};
    Save(Device);
}

void TCustomQVBiff::SaveToFile(const QString& FileName)
{
    TClearOnExit clear {[this] { Clear(); }};
    QSaveFile file(FileName);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EQVBiffInOutError(SavedErrno(), FileName);
    try {
        Save(file);
    } catch (const EQVBiffInOutError& e) {
        throw EQVBiffInOutError(e.ErrorCode(), FileName);
    }
    errno = 0;
    if (!file.commit())
        throw EQVBiffInOutError(SavedErrno(), FileName);
}

void TCustomQVBiff::Save(QIODevice& Device)
{
    FDevice = &Device;
    FOut.clear();
    FOut.reserve(kBlockSize + 4096);
    try {
        WriteGlobals();
        WriteXFRecords();
        WriteColumnRecords();
        WriteCellRecords();
        WriteTrailer();
        Flush();
    } catch (...) {
        FDevice = nullptr;
        FOut = QByteArray();
        throw;
    }
    FDevice = nullptr;
    FOut = QByteArray();
}

void TCustomQVBiff::Flush()
{
    if (FOut.isEmpty())
        return;
    errno = 0;
    const qint64 written = FDevice->write(FOut);
    if (written != FOut.size())
        throw EQVBiffInOutError(SavedErrno(), QString());
    FOut.resize(0);
}

void TCustomQVBiff::WriteRecord(QByteArrayView Bytes)
{
    Q_ASSERT(Bytes.size() >= 4);
    if (Bytes.size() - 4 > 0xFFFF)
        throw EQVBiffRangeError();
    const qsizetype start = FOut.size();
    FOut.append(Bytes);
    const qsizetype size = Bytes.size() - 4;
    FOut[start + 2] = static_cast<char>(size & 0xFF);
    FOut[start + 3] = static_cast<char>(size >> 8);
    if (FOut.size() >= kBlockSize)
        Flush();
}

void TCustomQVBiff::WriteRecord(QByteArrayView Bytes, const QString& Text, bool ByteLength)
{
    Q_ASSERT(Bytes.size() >= 4);
    const qsizetype start = FOut.size();
    FOut.append(Bytes);
    const qsizetype lengthAt = FOut.size();
    qsizetype n;
    if (ByteLength) {
        FOut.append('\0');
        n = AppendCp1252(FOut, Text, 255);
        FOut[lengthAt] = static_cast<char>(n);
    } else {
        FOut.append(2, '\0');
        n = AppendCp1252(FOut, Text, std::numeric_limits<qsizetype>::max());
        FOut[lengthAt] = static_cast<char>(n & 0xFF);
        FOut[lengthAt + 1] = static_cast<char>((n >> 8) & 0xFF);
    }
    const qsizetype size = FOut.size() - start - 4;
    // A text too long for its length or record size field would corrupt every record behind it.
    if (n > 0xFFFF || size > 0xFFFF) {
        FOut.resize(start);
        throw EQVBiffRangeError();
    }
    FOut[start + 2] = static_cast<char>(size & 0xFF);
    FOut[start + 3] = static_cast<char>(size >> 8);
    if (FOut.size() >= kBlockSize)
        Flush();
}

void TCustomQVBiff::WriteHexRecord(const char* HexText)
{
    WriteRecord(HexToBytes(HexText));
}

void TCustomQVBiff::WriteHexRecord(const char* HexText, const QString& Text, bool ByteLength)
{
    WriteRecord(HexToBytes(HexText), Text, ByteLength);
}
