// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/ListExport.h"

#include "QVBiff/QVBiff.h"
#include "lists/ListSheet.h"
#include "lists/OdsWriter.h"
#include "lists/XlsxWriter.h"
#include "platform/core/MessageDlg.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Lays out and writes the project list and member lists in four formats. For .xls, the Fill
// functions drive a TQVBiffIV writer cell by cell and row by row with the attribute constants
// below. The other formats get a TSheet from the ListSheet functions and go through WriteSheet.
// WriteProjectList and WriteMemberList check the .xls row limit before filling anything.
// ExportWithOverwriteCheck wraps any writer call with the overwrite question and FileNotWritten,
// which turns both writers' save errors into one German message.
constexpr CellAttributes LeftColumn = 0x8010; // left line, left-aligned
constexpr CellAttributes CentredColumn = 0x8020; // left line, centred
constexpr CellAttributes LastCentredColumn = 0xC020; // left and right lines, centred
constexpr CellAttributes Heading = 0x40001; // bold, no lines
constexpr CellAttributes HeadCell = 0x17005; // column's word + top, bottom, right lines, shaded, bold
constexpr CellAttributes TableCell = 0x17000; // column's word + top, bottom, right lines
constexpr CellAttributes LabelCell = 0x17001; // as a table cell, bold
constexpr CellAttributes DateLine = 1; // bold, no lines
const QString General = QStringLiteral("General");

// Every data row gets exactly heads.size() cells: short rows are padded with empty cells and extra
// texts are dropped. The final NextRow leaves one empty row before the date line.
void WriteTable(TQVBiffIV& writer, const QStringList& heads, const QList<TGridRow>& rows)
{
    for (const QString& head : heads)
        writer.WriteCell(head, HeadCell);
    writer.NextRow();
    for (const TGridRow& row : rows) {
        for (qsizetype c = 0; c < heads.size(); ++c)
            writer.WriteCell(c < row.size() ? row.at(c) : QString(), TableCell);
        writer.NextRow();
    }
    writer.NextRow();
}

void WriteDateLine(TQVBiffIV& writer, TDateTime today)
{
    writer.WriteCellLn(QStringLiteral("Stand ") + DateToStr(today), DateLine);
}

// Index f must be the TListFormat value f, because ListFormatOf casts the index to the enum.
const QString FormatSuffixes[]
    = {QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ods"), QStringLiteral("csv")};

// Xls writes nothing here. Both list writers handle Xls themselves and return before calling this.
void WriteSheet(TListFormat format, const TSheet& sheet, const QString& path)
{
    switch (format) {
    case TListFormat::Xlsx:
        WriteXlsxFile(sheet, path);
        return;
    case TListFormat::Ods:
        WriteOdsFile(sheet, path);
        return;
    case TListFormat::Csv:
        SaveSheetFile(path, SheetTableCsv(sheet));
        return;
    case TListFormat::Xls:
        break;
    }
}

void ShowNotCreated(const QString& path, const QString& cause)
{
    // Native separators make the path read the way the platform shows paths.
    ShowError(QStringLiteral("Datei kann nicht erstellt werden.\r\r") + QDir::toNativeSeparators(path)
              + QStringLiteral(":\r") + cause);
}
} // namespace

void FillProjectListSheet(TQVBiffIV& writer, const QStringList& heads, const QList<TGridRow>& rows,
                          const QString& institutionName, const QString& institutionPlace, TDateTime today)
{
    writer.SetBorderThickness(btNormal);
    writer.SetPaperOrientation(orLandscape);
    struct Column
    {
        int Width;
        CellAttributes Attr;
    };
    static constexpr Column Columns[]
        = {{33, LeftColumn},    {20, LeftColumn},    {14, CentredColumn}, {13, CentredColumn},    {10, CentredColumn},
           {10, CentredColumn}, {12, CentredColumn}, {12, CentredColumn}, {18, LastCentredColumn}};
    // Always sets nine columns, whatever heads.size() is.
    for (int c = 0; c < 9; ++c)
        writer.SetColumn(c, Columns[c].Width, Columns[c].Attr, General);
    writer.WriteCellLn(QStringLiteral("Projektliste ") + institutionName + QLatin1Char(' ') + institutionPlace,
                       Heading);
    // WriteCellLn ends row 0, and these two NextRow calls leave rows 1 and 2 empty, so the heads
    // start in row 3, as ProjectListSheetRows counts.
    writer.NextRow();
    writer.NextRow();
    WriteTable(writer, heads, rows);
    WriteDateLine(writer, today);
}

void FillMemberListSheet(TQVBiffIV& writer, const QString& projectName, const QStringList& heads,
                         const QList<TGridRow>& rows, const QString& institutionName, const QString& institutionPlace,
                         TDateTime today)
{
    writer.SetBorderThickness(btNormal);
    writer.SetPaperOrientation(orLandscape);
    writer.SetColumn(0, 10, LeftColumn, General);
    writer.SetColumn(1, 20, LeftColumn, General);
    writer.SetColumn(2, 30, CentredColumn, General);
    writer.SetColumn(3, 20, CentredColumn, General);
    writer.WriteCellLn(QStringLiteral("Projekte ") + institutionName + QLatin1Char(' ') + institutionPlace, Heading);
    writer.NextRow();
    // Label and project name sit side by side in columns 0 and 1, both bold.
    writer.WriteCell(QStringLiteral("Projekt"), LabelCell);
    writer.WriteCell(projectName, LabelCell);
    writer.NextRow();
    writer.NextRow();
    writer.WriteCellLn(QStringLiteral("Mitgliederliste"), LabelCell);
    writer.NextRow();
    WriteTable(writer, heads, rows);
    WriteDateLine(writer, today);
}

// Only these two exception types are caught; any other exception leaves this function.
std::optional<QString> FileNotWritten(const QString& path, const std::function<void()>& write)
{
    try {
        write();
    } catch (const EQVBiffInOutError& e) {
        // The .xls writer knows no cause for a folder in the way; the user needs it to mend the choice.
        return QFileInfo(path).isDir() ? QStringLiteral("Dort liegt ein Ordner dieses Namens")
                                       : QString::fromStdString(e.what());
    } catch (const ESheetSaveError& e) {
        return e.message();
    }
    // No value means the write succeeded.
    return std::nullopt;
}

bool ExportWithOverwriteCheck(const QString& path, const std::function<void(const QString&)>& exportToFile)
{
    // The question only comes when something already exists at the path. On No, the function
    // returns false without calling the writer or showing an error.
    if (QFileInfo::exists(path)
        && !Confirm(QStringLiteral("Datei existiert bereits.\rVorhandene Datei überschreiben ?"),
                    TMsgDlgButtons::YesNo))
        return false;
    // Every writer replaces an old file only once the new one is complete; a failure stopped the
    // replacement, and the old file is still in place.
    if (const auto cause = FileNotWritten(path, [&] { exportToFile(path); })) {
        ShowNotCreated(path, *cause);
        return false;
    }
    return true;
}

TListFormat ListFormatOf(const QString& path, TListFormat fallback)
{
    // Only the part after the last dot counts: "a.tar.xlsx" gives Xlsx, while "a" or "a.txt" give
    // fallback.
    const QString suffix = QFileInfo(path).suffix();
    for (int f = 0; f < 4; ++f)
        if (suffix.compare(FormatSuffixes[f], Qt::CaseInsensitive) == 0)
            return static_cast<TListFormat>(f);
    return fallback;
}

bool HasListSuffix(const QString& path)
{
    // A known suffix gives the same format under both fallbacks. An unknown one gives Xls under
    // one and Csv under the other, so the comparison fails.
    return ListFormatOf(path, TListFormat::Xls) == ListFormatOf(path, TListFormat::Csv);
}

QString ListSuffixesText()
{
    return QStringLiteral(".%1, .%2, .%3 und .%4")
        .arg(FormatSuffixes[0], FormatSuffixes[1], FormatSuffixes[2], FormatSuffixes[3]);
}

TListFormat ListFormatOfFilter(const QString& filter)
{
    // The lookup runs on the full list, so an entry from ExportDialogFiltersFor's shortened list
    // still maps to its own format. An empty or foreign filter gives -1 and then Xls.
    const qsizetype at = ExportDialogFilters.indexOf(filter);
    return at < 0 ? TListFormat::Xls : static_cast<TListFormat>(at);
}

qsizetype ProjectListSheetRows(qsizetype rows)
{
    // Example: 100 projects take 106 sheet rows.
    return rows + 6; // title, two empty rows, heads; empty row, date
}

qsizetype MemberListSheetRows(qsizetype rows)
{
    // Example: 16,375 members take exactly 16,384 rows and still fit a .xls sheet; one member more
    // is refused.
    return rows + 9; // title, empty, project, empty, caption, empty, heads; empty row, date
}

EXlsTooLong::EXlsTooLong(qsizetype sheetRows)
    : EVelmoraError(QStringLiteral("Eine .xls-Tabelle hat höchstens %1 Zeilen, diese Liste braucht %2. "
                                   "Bitte als .xlsx, .ods oder .csv speichern.")
                        .arg(ProgramLocale().toString(XlsSheetRows), ProgramLocale().toString(sheetRows)))
{
}

void RequireXlsRows(qsizetype sheetRows)
{
    // The comparison is strict, so a sheet of exactly XlsSheetRows rows passes.
    if (sheetRows > XlsSheetRows)
        throw EXlsTooLong(sheetRows);
}

QStringList ExportDialogFiltersFor(qsizetype sheetRows)
{
    // mid(1) drops the .xls entry, which is always first.
    return sheetRows > XlsSheetRows ? ExportDialogFilters.mid(1) : ExportDialogFilters;
}

void WriteProjectList(TListFormat format, TQVBiffIV& writer, const QString& path, const QStringList& heads,
                      const QList<TGridRow>& rows, const QString& institutionName, const QString& institutionPlace,
                      TDateTime today)
{
    // The limit is checked before filling, so an overlong list leaves the writer untouched and no
    // file is written.
    if (format == TListFormat::Xls) {
        RequireXlsRows(ProjectListSheetRows(rows.size()));
        FillProjectListSheet(writer, heads, rows, institutionName, institutionPlace, today);
        writer.SaveToFile(path);
        return;
    }
    // The other formats build the whole sheet in memory first and then hand it to its writer.
    WriteSheet(format, ProjectListSheet(heads, rows, institutionName, institutionPlace, today), path);
}

void WriteMemberList(TListFormat format, TQVBiffIV& writer, const QString& path, const QString& projectName,
                     const QStringList& heads, const QList<TGridRow>& rows, const QString& institutionName,
                     const QString& institutionPlace, TDateTime today)
{
    if (format == TListFormat::Xls) {
        RequireXlsRows(MemberListSheetRows(rows.size()));
        FillMemberListSheet(writer, projectName, heads, rows, institutionName, institutionPlace, today);
        writer.SaveToFile(path);
        return;
    }
    WriteSheet(format, MemberListSheet(projectName, heads, rows, institutionName, institutionPlace, today), path);
}
