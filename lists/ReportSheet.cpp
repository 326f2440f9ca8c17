// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/ReportSheet.h"

#include "QVBiff/QVBiff.h"
#include "lists/ListExport.h"
#include "lists/OdsWriter.h"
#include "lists/XlsxWriter.h"

#include <QDate>
#include <QDateTime>

namespace {
// These four attribute sets are column defaults given to SetColumn; HeadCell and TableCell are
// given to each cell written.
constexpr CellAttributes LeftColumn = caBorderLeft | caAlignLeft;
constexpr CellAttributes CentredColumn = caBorderLeft | caAlignCenter;
constexpr CellAttributes LastLeftColumn = caBorderLeft | caBorderRight | caAlignLeft;
constexpr CellAttributes Heading = caBold; // no lines
constexpr CellAttributes HeadCell = caOrColumn | caBorderTop | caBorderBottom | caBorderRight | caShaded | caBold;
constexpr CellAttributes TableCell = caOrColumn | caBorderTop | caBorderBottom | caBorderRight;
constexpr CellAttributes Plain = caAlignLeft; // no lines, not bold
// The number format name given to every column.
const QString General = QStringLiteral("General");

TSheetCell TextCell(const QString& text, TSheetStyle style = TSheetStyle::Cell)
{
    TSheetCell cell;
    cell.Type = TSheetCell::Kind::Text;
    cell.Text = text;
    cell.Style = style;
    return cell;
}

TSheetCell NumberCell(TSheetCell::Kind kind, double value)
{
    TSheetCell cell;
    cell.Type = kind;
    cell.Number = value;
    return cell;
}

// A yyyy-MM-dd day or a yyyy-MM-ddTHH:mm:ss time as the day alone; empty for none.
TSheetCell DateCell(const QString& iso)
{
    const QDate time = QDateTime::fromString(iso, Qt::ISODate).date();
    // The text is read as a date-time first, taking its day; when that gives no valid day it is
    // read as a plain date.
    const QDate day = time.isValid() ? time : QDate::fromString(iso, Qt::ISODate);
    if (!day.isValid())
        return {};
    // The day becomes a serial day number counted from the base day, where the base day is 0 and
    // the day after it is 1. Text that is neither form gives the default, empty cell.
    return NumberCell(TSheetCell::Kind::Date, static_cast<double>(QDate(1899, 12, 30).daysTo(day)));
}

constexpr double BytesPerMB = 1048576.0;

// The columns of ReportRowTexts, typed.
QList<TSheetCell> RowCells(const TReportRow& row)
{
    const auto count = [](qint64 value) {
        // A negative count means no value and gives an empty cell.
        return value < 0 ? TSheetCell() : NumberCell(TSheetCell::Kind::Integer, static_cast<double>(value));
    };
    return {TextCell(row.Name),
            TextCell(row.Owner),
            DateCell(row.Created),
            count(row.FileCount),
            row.SizeBytes < 0 ? TSheetCell()
                              : NumberCell(TSheetCell::Kind::Decimal, static_cast<double>(row.SizeBytes) / BytesPerMB),
            row.SpaceLimitKB <= 0 ? TSheetCell() : count(row.SpaceLimitKB),
            count(row.UsedPercent),
            DateCell(row.LastChange),
            TextCell(row.Reason)};
}

QList<TSheetCell> HeadCells(const QStringList& heads)
{
    QList<TSheetCell> cells;
    for (const QString& head : heads)
        cells.append(TextCell(head, TSheetStyle::Head));
    return cells;
}

// The window's heads, the units of limit and share added, which their typed cells do not show.
QStringList TypedHeads()
{
    QStringList heads = ReportHeads();
    // Index 5 is the limit and index 6 is the share, in the order RowCells writes them.
    heads[5] += QStringLiteral(" / KB");
    heads[6] += QStringLiteral(" / %");
    return heads;
}

// The widths match Columns in FillReportSheet, so the .xls and the typed sheets lay out the
// columns alike.
const QList<TSheetColumn> ReportColumns
    = {{24, false}, {16, false}, {12, true}, {9, true}, {12, true}, {13, true}, {8, true}, {12, true}, {40, false}};
} // namespace

qsizetype ReportSheetRows(const QList<TReportSection>& report)
{
    // For example, one section with two rows adds the empty row, the caption, the heads and two
    // rows: 3 + 5 = 8.
    qsizetype rows = 3; // title; empty row, date
    for (const TReportSection& section : report)
        rows += 2 + (section.Rows.isEmpty() ? 1 : 1 + section.Rows.size()); // empty, caption, "(keine)" or table
    return rows;
}

void FillReportSheet(TQVBiffIV& writer, const QList<TReportSection>& report, const QString& institutionName,
                     const QString& institutionPlace, TDateTime today)
{
    // The border thickness, the orientation and all column settings are made before the first cell
    // is written.
    writer.SetBorderThickness(btNormal);
    writer.SetPaperOrientation(orLandscape);
    struct Column
    {
        int Width;
        CellAttributes Attr;
    };
    static constexpr Column Columns[ReportColumnCount]
        = {{24, LeftColumn},    {16, LeftColumn},   {12, CentredColumn}, {9, CentredColumn},  {12, CentredColumn},
           {13, CentredColumn}, {8, CentredColumn}, {12, CentredColumn}, {40, LastLeftColumn}};
    for (int c = 0; c < ReportColumnCount; ++c)
        writer.SetColumn(c, Columns[c].Width, Columns[c].Attr, General);
    writer.WriteCellLn(ReportTitleText(institutionName, institutionPlace), Heading);
    const QStringList heads = ReportHeads();
    for (const TReportSection& section : report) {
        // NextRow follows the line already ended by the title or the last table row, which leaves
        // one empty row before each caption.
        writer.NextRow();
        writer.WriteCellLn(ReportSectionCaption(section), Heading);
        if (section.Rows.isEmpty()) {
            writer.WriteCellLn(QStringLiteral("(keine)"), Plain);
            // An empty section gets "(keine)" in place of the heads and the table, one row as
            // ReportSheetRows counts it.
            continue;
        }
        for (const QString& head : heads)
            writer.WriteCell(head, HeadCell);
        writer.NextRow();
        for (const TReportRow& row : section.Rows) {
            for (const QString& text : ReportRowTexts(row))
                writer.WriteCell(text, TableCell);
            writer.NextRow();
        }
    }
    // One empty row separates the last section from the line with the date.
    writer.NextRow();
    writer.WriteCellLn(QStringLiteral("Stand ") + DateToStr(today), Heading);
}

TSheet ReportSheet(const QList<TReportSection>& report, const QString& institutionName, const QString& institutionPlace,
                   TDateTime today)
{
    TSheet sheet;
    sheet.Name = QStringLiteral("Jahresabschluss");
    sheet.Columns = ReportColumns;
    sheet.Rows.append({TextCell(ReportTitleText(institutionName, institutionPlace), TSheetStyle::Title)});
    // One head row is built here and appended again for every section with rows.
    const QList<TSheetCell> heads = HeadCells(TypedHeads());
    for (const TReportSection& section : report) {
        sheet.Rows.append(QList<TSheetCell>());
        sheet.Rows.append({TextCell(ReportSectionCaption(section), TSheetStyle::Title)});
        // The .xls shows it plain; the sheet's looks know no plain text outside the table.
        if (section.Rows.isEmpty()) {
            sheet.Rows.append({TextCell(QStringLiteral("(keine)"), TSheetStyle::Title)});
            continue;
        }
        sheet.Rows.append(heads);
        for (const TReportRow& row : section.Rows)
            sheet.Rows.append(RowCells(row));
    }
    sheet.Rows.append(QList<TSheetCell>());
    sheet.Rows.append({TextCell(QStringLiteral("Stand ") + DateToStr(today), TSheetStyle::Title)});
    return sheet;
}

TSheet ReportTableSheet(const QList<TReportSection>& report)
{
    TSheet sheet;
    sheet.Name = QStringLiteral("Jahresabschluss");
    // An extra leading column, 40 wide, names each row's section, since this table has no
    // captions.
    sheet.Columns = QList<TSheetColumn> {{40, false}} + ReportColumns;
    sheet.Rows.append(HeadCells(QStringList {QStringLiteral("Abschnitt")} + TypedHeads()));
    sheet.HeadRow = 0;
    for (const TReportSection& section : report)
        for (const TReportRow& row : section.Rows)
            sheet.Rows.append(QList<TSheetCell> {TextCell(section.Title)} + RowCells(row));
    // The head row is not counted in TableRows, and empty sections add no rows: sections with 3
    // and 0 rows give 4 rows and a TableRows of 3.
    sheet.TableRows = static_cast<int>(sheet.Rows.size()) - 1;
    return sheet;
}

void WriteReport(TListFormat format, TQVBiffIV& writer, const QString& path, const QList<TReportSection>& report,
                 const QString& institutionName, const QString& institutionPlace, TDateTime today)
{
    switch (format) {
    case TListFormat::Xls:
        // The row count is passed to RequireXlsRows before the writer receives any cell.
        RequireXlsRows(ReportSheetRows(report));
        FillReportSheet(writer, report, institutionName, institutionPlace, today);
        writer.SaveToFile(path);
        return;
    case TListFormat::Xlsx:
        // Xlsx and Ods write the same sheet built by ReportSheet, while Csv writes the flat table
        // without the title or the date line.
        WriteXlsxFile(ReportSheet(report, institutionName, institutionPlace, today), path);
        return;
    case TListFormat::Ods:
        WriteOdsFile(ReportSheet(report, institutionName, institutionPlace, today), path);
        return;
    case TListFormat::Csv:
        SaveSheetFile(path, SheetTableCsv(ReportTableSheet(report)));
        return;
    }
}
