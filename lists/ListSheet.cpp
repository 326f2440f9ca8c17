// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/ListSheet.h"

#include "lists/ProjectRows.h"
#include "platform/core/Csv.h"

#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <functional>

namespace {
// Builds the typed worksheet of the two lists for the formats other than .xls, and writes its
// table as CSV. ProjectListSheet and MemberListSheet lay down their title and label rows.
// AppendTable then adds the head row and one row per grid row, turns each cell into text, integer,
// decimal or date by its column's sort kind, and records HeadRow and TableRows. SheetTableCsv
// writes exactly that span. SaveSheetFile writes through QSaveFile, so a failed save leaves an
// existing file unchanged.
TSheetCell TextCell(const QString& text, TSheetStyle style)
{
    TSheetCell cell;
    cell.Type = TSheetCell::Kind::Text;
    cell.Text = text;
    cell.Style = style;
    return cell;
}

// A grid cell as the value it shows; a blank cell stays empty.
TSheetCell ValueCell(TSortKind kind, const QString& text)
{
    // Texts are trimmed, so padding from the grid is not exported.
    const QString value = text.trimmed();
    if (kind == TSortKind::Text)
        return TextCell(value, TSheetStyle::Cell);
    TSheetCell cell;
    // A blank number or date cell comes back as the default cell before ReadSortKey is called.
    if (value.isEmpty())
        return cell;
    cell.Number = ReadSortKey(kind, value).Number;
    // Date and Integer map to their own kinds; every other non-text kind becomes Decimal.
    cell.Type = kind == TSortKind::Date ? TSheetCell::Kind::Date
        : kind == TSortKind::Integer    ? TSheetCell::Kind::Integer
                                        : TSheetCell::Kind::Decimal;
    return cell;
}

void AppendTable(TSheet& sheet, const QStringList& heads, const QList<TGridRow>& rows,
                 const std::function<TSortKind(int)>& kindOf)
{
    QList<TSheetCell> headRow;
    for (const QString& head : heads)
        headRow.append(TextCell(head.trimmed(), TSheetStyle::Head));
    // HeadRow is the index after the caller's title rows: 3 for the project list and 6 for the
    // member list.
    sheet.HeadRow = static_cast<int>(sheet.Rows.size());
    sheet.Rows.append(headRow);
    for (const TGridRow& row : rows) {
        QList<TSheetCell> cells;
        // Each data row gets exactly heads.size() cells; short grid rows are padded with blank
        // cells.
        for (int c = 0; c < heads.size(); ++c)
            cells.append(ValueCell(kindOf(c), c < row.size() ? row.at(c) : QString()));
        sheet.Rows.append(cells);
    }
    sheet.TableRows = static_cast<int>(rows.size());
    // This empty row separates the table from the Stand line.
    sheet.Rows.append(QList<TSheetCell>());
}

void AppendStandLine(TSheet& sheet, TDateTime today)
{
    sheet.Rows.append(QList<TSheetCell> {TextCell(QStringLiteral("Stand ") + DateToStr(today), TSheetStyle::Title)});
}

QString CsvText(const TSheetCell& cell)
{
    // Built once, on the first call. Group separators are left out, so a decimal is one run of
    // digits with the locale's decimal sign and two places.
    static const QLocale german = [] {
        QLocale l = ProgramLocale();
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    switch (cell.Type) {
    case TSheetCell::Kind::Empty:
        return {};
    case TSheetCell::Kind::Text:
        return cell.Text;
    case TSheetCell::Kind::Integer:
        // The cast drops any fractional part.
        return QString::number(static_cast<qint64>(cell.Number));
    case TSheetCell::Kind::Decimal:
        return german.toString(cell.Number, 'f', 2);
    case TSheetCell::Kind::Date:
        return DateToStr(cell.Number);
    }
    return {};
}
} // namespace

int SheetColumnWidth(const TSheet& sheet, int column)
{
    // Only head cells can widen a column: a column 10 wide with a 14-character head gets 17.
    int width = sheet.Columns.at(column).WidthChars;
    for (const QList<TSheetCell>& row : sheet.Rows)
        if (column < row.size() && row.at(column).Style == TSheetStyle::Head)
            width = std::max(width, static_cast<int>(row.at(column).Text.size()) + 3);
    return width;
}

TSheet ProjectListSheet(const QStringList& heads, const QList<TGridRow>& rows, const QString& institutionName,
                        const QString& institutionPlace, TDateTime today)
{
    TSheet sheet;
    sheet.Name = QStringLiteral("Projektliste");
    sheet.Columns = {{33, false}, {20, false}, {14, true}, {13, true}, {10, true},
                     {10, true},  {12, true},  {12, true}, {18, true}};
    sheet.Rows.append({TextCell(QStringLiteral("Projektliste ") + institutionName + QLatin1Char(' ') + institutionPlace,
                                TSheetStyle::Title)});
    sheet.Rows.append(QList<TSheetCell>());
    sheet.Rows.append(QList<TSheetCell>());
    AppendTable(sheet, heads, rows, [](int column) { return SortKindOf(column); });
    AppendStandLine(sheet, today);
    return sheet;
}

TSheet MemberListSheet(const QString& projectName, const QStringList& heads, const QList<TGridRow>& rows,
                       const QString& institutionName, const QString& institutionPlace, TDateTime today)
{
    TSheet sheet;
    sheet.Name = QStringLiteral("Mitgliederliste");
    sheet.Columns = {{10, false}, {20, false}, {30, true}, {20, true}};
    sheet.Rows.append({TextCell(QStringLiteral("Projekte ") + institutionName + QLatin1Char(' ') + institutionPlace,
                                TSheetStyle::Title)});
    sheet.Rows.append(QList<TSheetCell>());
    sheet.Rows.append(
        {TextCell(QStringLiteral("Projekt"), TSheetStyle::Label), TextCell(projectName, TSheetStyle::Label)});
    sheet.Rows.append(QList<TSheetCell>());
    sheet.Rows.append(QList<TSheetCell> {TextCell(QStringLiteral("Mitgliederliste"), TSheetStyle::Label)});
    sheet.Rows.append(QList<TSheetCell>());
    AppendTable(sheet, heads, rows, [](int column) { return column == 0 ? TSortKind::Integer : TSortKind::Text; });
    AppendStandLine(sheet, today);
    return sheet;
}

QByteArray SheetTableCsv(const TSheet& sheet)
{
    QString text;
    // Covers the head row and the TableRows rows after it, so titles, labels and the Stand line
    // are left out. A negative HeadRow makes the loop empty.
    for (int r = sheet.HeadRow; r >= 0 && r <= sheet.HeadRow + sheet.TableRows; ++r) {
        QStringList fields;
        const QList<TSheetCell>& row = sheet.Rows.at(r);
        // Every line gets Columns.size() fields, however many cells the row holds.
        for (qsizetype c = 0; c < sheet.Columns.size(); ++c)
            fields.append(c < row.size() ? CsvText(row.at(c)) : QString());
        text += CsvLine(fields, QLatin1Char(';'));
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

void SaveSheetFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile's own text for a folder in the way tells the user nothing.
    if (QFileInfo(path).isDir())
        throw ESheetSaveError(path, QStringLiteral("Dort liegt ein Ordner dieses Namens"));
    QSaveFile file(path);
    // commit replaces the target only after all bytes were written. A failed open, a short write
    // or a failed commit throws with QSaveFile's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ESheetSaveError(path, file.errorString());
}
