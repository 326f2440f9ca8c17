// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QVBiff/CellValue.h"
#include "QVBiff/QVBiffErrors.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

class QIODevice;
class TCells;
using CellAttributes = quint32;

// Bits of the attribute word. Among the alignment bits and among the orientation bits the lowest set
// bit wins. Every bit, also one without effect, makes the word distinct (its own XF record).
inline constexpr CellAttributes caBold = 0x1;
inline constexpr CellAttributes caWrap = 0x2;
inline constexpr CellAttributes caShaded = 0x4;
inline constexpr CellAttributes caAlignLeft = 0x10;
inline constexpr CellAttributes caAlignCenter = 0x20;
inline constexpr CellAttributes caAlignRight = 0x40;
inline constexpr CellAttributes caAlignFill = 0x80;
inline constexpr CellAttributes caStacked = 0x200;
inline constexpr CellAttributes caRotateUp = 0x400;
inline constexpr CellAttributes caRotateDown = 0x800;
inline constexpr CellAttributes caBorderTop = 0x1000;
inline constexpr CellAttributes caBorderBottom = 0x2000;
inline constexpr CellAttributes caBorderRight = 0x4000;
inline constexpr CellAttributes caBorderLeft = 0x8000;
// Read by WriteCell only: add the column's word, or take the column's word less the given bits.
inline constexpr CellAttributes caOrColumn = 0x10000;
inline constexpr CellAttributes caAndNotColumn = 0x20000;

enum TBorderThickness : quint8 { btNormal, btMedium, btThick };
enum TOrientation : quint8 { orPortrait, orLandscape };
// Windows paper codes less one (the file carries ordinal + 1).
enum TPaperSize : quint8 {
    psLETTER,
    psLETTERSMALL,
    psTABLOID,
    psLEDGER,
    psLEGAL,
    psSTATEMENT,
    psEXECUTIVE,
    psA3,
    psA4,
    psA4SMALL,
    psA5,
    psB4,
    psB5,
    psFOLIO,
    psQUARTO,
    ps10X14,
    ps11X17,
    psNOTE,
    psENV_9,
    psENV_10,
    psENV_11,
    psENV_12,
    psENV_14,
    psCSHEET,
    psDSHEET,
    psESHEET,
    psENV_DL,
    psENV_C5,
    psENV_C3,
    psENV_C4,
    psENV_C6,
    psENV_C65,
    psENV_B4,
    psENV_B5,
    psENV_B6,
    psENV_ITALY,
    psENV_MONARCH,
    psENV_PERSONAL,
    psFANFOLD_US,
    psFANFOLD_STD_GERMAN,
    psFANFOLD_LGL_GERMAN,
    psISO_B4,
    psJAPANESE_POSTCARD,
    ps9X11,
    ps10X11,
    ps15X11,
    psENV_INVITE,
    psRESERVED_48,
    psRESERVED_49,
    psLETTER_EXTRA,
    psLEGAL_EXTRA,
    psTABLOID_EXTRA,
    psA4_EXTRA,
    psLETTER_TRANSVERSE,
    psA4_TRANSVERSE,
    psLETTER_EXTRA_TRANSVERSE,
    psA_PLUS,
    psB_PLUS,
    psLETTER_PLUS,
    psA4_PLUS,
    psA5_TRANSVERSE,
    psB5_TRANSVERSE,
    psA3_EXTRA,
    psA5_EXTRA,
    psB5_EXTRA,
    psA2,
    psA3_TRANSVERSE,
    psA3_EXTRA_TRANSVERSE
};

// One column's definition: Width in characters (-1 = none, no column record), the default word and
// format index of its cells.
struct ColumnDef
{
    qint32 Width = -1;
    CellAttributes Attr = 0x108;
    quint8 FmtIndex = 0;
};

// Collects one worksheet in memory and writes it through the eight record operations of a subclass.
//
// Use: set the page properties and SetColumn; write cells with WriteCell / WriteCellLn / NextRow;
// SaveToFile or SaveToDevice. Every save, successful or not, empties the model (cells, XF list,
// position, column totals) and keeps columns, formats, properties, LastRow and LastCol.
// Failures are EQVBiffError exceptions; a failed operation stores nothing and leaves the position.
// Main thread only; the owner (QObject parent) destroys the writer.
class TCustomQVBiff : public QObject
{
public:
    // A BIFF4 sheet has 16384 rows and 256 columns (A to IV); readers refuse cells beyond, and a
    // formula's area reference keeps a row in 14 bits and a column in 8.
    static constexpr int MaxRow = 16383;
    static constexpr int MaxCol = 255;
    static constexpr int MaxFmtIndex = 43;

    explicit TCustomQVBiff(QObject* Owner = nullptr);
    ~TCustomQVBiff() override;

    // Replaces column Col's width and word, then looks up the format; a range error from the format
    // leaves the new width and word with the previous format.
    void SetColumn(int Col, qint32 Width, CellAttributes Attr, const QString& FormatName);
    // Position of FormatName in Formats (letter case ignored), appended when absent.
    int FormatIndex(const QString& FormatName);
    // Stores one cell and advances the current column by one. Attr 0 = the column's word; an empty
    // FormatName = the column's format; Col/Row -1 = the current position. The text "@SUM" becomes
    // the sum of its column from the sum start row to the row above. Range error for a position
    // outside the sheet (also a current column past MaxCol, which LastCol would take), a format
    // beyond index 43, "@SUM" in row 0, or a 130th distinct (word, format) pair.
    void WriteCell(const TCellValue& Value, CellAttributes Attr = 0, const QString& FormatName = QString(),
                   qint32 Col = -1, qint32 Row = -1);
    void WriteCellLn(const TCellValue& Value, CellAttributes Attr = 0, const QString& FormatName = QString());
    // Range error when the current row is already past MaxRow (LastRow would take it).
    void NextRow();

    // Writes the worksheet to FileName through a temporary file that replaces the target only when
    // complete: a failed save leaves an existing file untouched and no partial file.
    void SaveToFile(const QString& FileName);
    // Writes the worksheet to an open, writable device, in large blocks. A failed write raises
    // EQVBiffInOutError; a bad "@SUM" text or column width found while writing raises as WriteCell does.
    void SaveToDevice(QIODevice& Device);

    // The current position may stand one past the sheet after its last cell; the setters take
    // positions inside the sheet only (range error otherwise).
    qint32 Row() const { return FRow; }
    void SetRow(qint32 Value);
    qint32 Col() const { return FCol; }
    void SetCol(qint32 Value);
    qint32 LastRow() const { return FLastRow; }
    qint32 LastCol() const { return FLastCol; }

    const TCells& Cells() const { return *FCells; }
    const QStringList& Formats() const { return FFormats; }
    const ColumnDef& Column(int Col) const;
    double ColumnSum(int Col) const;

    // "@SUM" C1 ":" C2 ":" R1 ":" R2.
    static QString MakeSumText(quint16 C1, quint16 C2, quint16 R1, quint16 R2);
    struct TSumArea
    {
        quint16 C1 = 0, C2 = 0, R1 = 0, R2 = 0;
    };
    // Reads a "@SUM" text back; missing leading numbers stay 0 ("@SUM5": R2 = 5).
    static TSumArea ParseSumText(const QString& S);

protected:
    // The record groups, called by a save in the order Globals, XFRecords, ColumnRecords,
    // CellRecords, Trailer.
    virtual void WriteGlobals() = 0;
    virtual void WriteTrailer() = 0;
    virtual void WriteCellRecords() = 0;
    virtual void WriteXFRecords() = 0;
    virtual void WriteColumnRecords() = 0;
    virtual void WriteTextCell(qint32 Col, qint32 Row, quint16 XF, const QString& Text) = 0;
    virtual void WriteNumberCell(qint32 Col, qint32 Row, quint16 XF, double Value) = 0;
    virtual void WriteSumFormula(qint32 Col, qint32 Row, quint16 XF, quint16 C1, quint16 C2, quint16 R1, quint16 R2,
                                 double Cached)
        = 0;

    // One record: Bytes holds id, a size field (filled here) and the fixed data.
    void WriteRecord(QByteArrayView Bytes);
    // The same followed by Text in Windows-1252 with a u8 length (cut to 255) or a u16 length.
    void WriteRecord(QByteArrayView Bytes, const QString& Text, bool ByteLength);
    // Bytes given as a template of two-digit hex numbers separated by blanks ("09 04 06 00 ...").
    void WriteHexRecord(const char* HexText);
    void WriteHexRecord(const char* HexText, const QString& Text, bool ByteLength);

    void Clear();
    void StartSums(qint32 R);
    void ResetColumns();

    QString FHeader;
    QString FFooter;
    quint8 FMarginLeftRightMM;
    quint8 FMarginTopBottomMM;
    quint8 FMarginHeaderFooterMM;
    quint8 FDefaultRowHeight;
    quint8 FDefaultColWidth;
    bool FPrintGridLines;
    QString FFontName;
    quint8 FFontSize;
    TBorderThickness FBorderThickness;
    TPaperSize FPaperSize;
    TOrientation FPaperOrientation;
    quint8 FFixedCols;
    quint16 FFixedRows;

private:
    void Save(QIODevice& Device);
    void Flush();

    std::unique_ptr<TCells> FCells;
    qint32 FRow = 0;
    qint32 FCol = 0;
    qint32 FLastRow = 0;
    qint32 FLastCol = 0;
    qint32 FSumStartRow = 0;
    QIODevice* FDevice = nullptr;
    QByteArray FOut; // records not yet handed to FDevice
    QStringList FFormats;
    std::array<double, MaxCol + 1> FColumnSums {};
    std::array<ColumnDef, MaxCol + 1> FColumns {};
};

// The BIFF4 worksheet writer with the sheet and page settings. Adds no state.
class TQVBiffIV : public TCustomQVBiff
{
public:
    explicit TQVBiffIV(QObject* Owner = nullptr);

    QString Header() const { return FHeader; }
    void SetHeader(const QString& Value) { FHeader = Value; }
    QString Footer() const { return FFooter; }
    void SetFooter(const QString& Value) { FFooter = Value; }
    // Margins in millimetres, 5 to 100; font size in points, 4 to 48 (range error otherwise).
    int MarginLeftRightMM() const { return FMarginLeftRightMM; }
    void SetMarginLeftRightMM(int Value);
    int MarginTopBottomMM() const { return FMarginTopBottomMM; }
    void SetMarginTopBottomMM(int Value);
    int MarginHeaderFooterMM() const { return FMarginHeaderFooterMM; }
    void SetMarginHeaderFooterMM(int Value);
    quint8 DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(quint8 Value) { FDefaultRowHeight = Value; }
    quint8 DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(quint8 Value) { FDefaultColWidth = Value; }
    bool PrintGridLines() const { return FPrintGridLines; }
    void SetPrintGridLines(bool Value) { FPrintGridLines = Value; }
    QString FontName() const { return FFontName; }
    void SetFontName(const QString& Value) { FFontName = Value; }
    int FontSize() const { return FFontSize; }
    void SetFontSize(int Value);
    TBorderThickness BorderThickness() const { return FBorderThickness; }
    void SetBorderThickness(TBorderThickness Value) { FBorderThickness = Value; }
    TPaperSize PaperSize() const { return FPaperSize; }
    void SetPaperSize(TPaperSize Value) { FPaperSize = Value; }
    TOrientation PaperOrientation() const { return FPaperOrientation; }
    void SetPaperOrientation(TOrientation Value) { FPaperOrientation = Value; }
    quint8 FixedCols() const { return FFixedCols; }
    void SetFixedCols(quint8 Value) { FFixedCols = Value; }
    quint16 FixedRows() const { return FFixedRows; }
    void SetFixedRows(quint16 Value) { FFixedRows = Value; }

protected:
    void WriteGlobals() override;
    void WriteTrailer() override;
    void WriteCellRecords() override;
    void WriteXFRecords() override;
    void WriteColumnRecords() override;
    void WriteTextCell(qint32 Col, qint32 Row, quint16 XF, const QString& Text) override;
    void WriteNumberCell(qint32 Col, qint32 Row, quint16 XF, double Value) override;
    void WriteSumFormula(qint32 Col, qint32 Row, quint16 XF, quint16 C1, quint16 C2, quint16 R1, quint16 R2,
                         double Cached) override;
};
