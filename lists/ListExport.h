// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/ProjectRows.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"

#include <functional>
#include <optional>

class TQVBiffIV;

// The spreadsheet layouts of the two lists. Each fills an empty writer (a writer empties itself
// after every save) and sets its columns and page properties anew; the caller saves.

// Row 0 "Projektliste <name> <place>", rows 3.. heads and projects, then an empty row and
// "Stand <today>".
void FillProjectListSheet(TQVBiffIV& writer, const QStringList& heads, const QList<TGridRow>& rows,
                          const QString& institutionName, const QString& institutionPlace, TDateTime today);

// Row 0 "Projekte <name> <place>", row 2 "Projekt" and the project, row 4 "Mitgliederliste",
// rows 6.. heads and members, then an empty row and "Stand <today>".
void FillMemberListSheet(TQVBiffIV& writer, const QString& projectName, const QStringList& heads,
                         const QList<TGridRow>& rows, const QString& institutionName, const QString& institutionPlace,
                         TDateTime today);

// The save dialog's texts.
inline const QString ExportDialogTitle = QStringLiteral("Als Exceltabelle speichern");
inline const QString ExportDialogFilter = QStringLiteral("Excel-Datei (*.xls)");

// The file types the lists are exported to. .xls, the default, is the writer's file of the layouts
// above; the others are the typed worksheet of lists/ListSheet.h.
enum class TListFormat { Xls, Xlsx, Ods, Csv };

// The save dialog's file types, in the order of TListFormat: .xls first, the default.
inline const QStringList ExportDialogFilters
    = {ExportDialogFilter, QStringLiteral("Excel-Arbeitsmappe (*.xlsx)"),
       QStringLiteral("OpenDocument-Tabelle (*.ods)"), QStringLiteral("CSV-Datei, Semikolon (*.csv)")};

// A .xls sheet holds 16,384 rows; its writer can address no row beyond.
inline constexpr qsizetype XlsSheetRows = 16384;
// The rows the layouts above take for a list of rows.
qsizetype ProjectListSheetRows(qsizetype rows);
qsizetype MemberListSheetRows(qsizetype rows);

// A list too long for a .xls sheet, refused before anything is written; message() names the limit
// and the other types.
class EXlsTooLong : public EVelmoraError
{
public:
    explicit EXlsTooLong(qsizetype sheetRows);
};
// Throws EXlsTooLong when a sheet of sheetRows rows does not fit a .xls file.
void RequireXlsRows(qsizetype sheetRows);
// The save dialog's types for a sheet of sheetRows rows: all of ExportDialogFilters, or without
// .xls when it would not fit, so that the dialog preselects .xlsx.
QStringList ExportDialogFiltersFor(qsizetype sheetRows);

// The format a file name's suffix names, letter case ignored; fallback for none or another suffix.
TListFormat ListFormatOf(const QString& path, TListFormat fallback = TListFormat::Xls);
// Whether a file name's suffix names one of the formats, letter case ignored.
bool HasListSuffix(const QString& path);
// The known suffixes for a message: ".xls, .xlsx, .ods und .csv".
QString ListSuffixesText();
// The format of an entry of ExportDialogFilters; .xls for any other text.
TListFormat ListFormatOfFilter(const QString& filter);

// Write the project list or a member list to path in format: .xls through writer (filled and
// saved), the others from the same texts as a typed worksheet. Throw EXlsTooLong, EQVBiffInOutError
// (.xls) or ESheetSaveError; either way an existing file stays unless the new one is complete.
void WriteProjectList(TListFormat format, TQVBiffIV& writer, const QString& path, const QStringList& heads,
                      const QList<TGridRow>& rows, const QString& institutionName, const QString& institutionPlace,
                      TDateTime today);
void WriteMemberList(TListFormat format, TQVBiffIV& writer, const QString& path, const QString& projectName,
                     const QStringList& heads, const QList<TGridRow>& rows, const QString& institutionName,
                     const QString& institutionPlace, TDateTime today);

// Runs write(). When either writer could not write the file at path, returns the German cause
// (for a folder in the way too); otherwise nothing. Other failures pass through.
std::optional<QString> FileNotWritten(const QString& path, const std::function<void()>& write);

// Runs exportToFile(path) (fill the writer, save), asking first when path exists: on No nothing
// happens. Every format's writer replaces an existing file only by a completely written new one;
// when the file cannot be written (write-protected, in use, a folder, no such folder) the box
// "Datei kann nicht erstellt werden." shows with the path and the cause, and an old file stays.
// Returns whether a file was written.
bool ExportWithOverwriteCheck(const QString& path, const std::function<void(const QString&)>& exportToFile);
