// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/ProjectRows.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"

#include <QList>
#include <QString>

// The two lists as one worksheet independent of the file format, for the formats that keep cell
// types (.xlsx, .ods) and for .csv. The .xls export keeps its own writer (lists/ListExport.h), whose
// files stay as they are.
//
// Cells are typed: counts are integers, sizes decimals, dates dates, so that a spreadsheet sorts
// and sums them. Texts carry none of the padding the window's grid uses for alignment.

// How a cell looks; a writer maps each to one cell format.
enum class TSheetStyle {
    Title, // the sheet's first line and the "Stand" line: bold, no lines
    Label, // "Projekt" and "Mitgliederliste" of the member list: bold, framed
    Head, // a column head: bold, framed, shaded
    Cell, // a table cell: framed, aligned as its column
};

struct TSheetCell
{
    enum class Kind { Empty, Text, Integer, Decimal, Date };
    Kind Type = Kind::Empty;
    QString Text; // Text
    double Number = 0; // Integer, Decimal; Date: days since 30 December 1899
    TSheetStyle Style = TSheetStyle::Cell;
};

struct TSheetColumn
{
    int WidthChars = 10;
    bool Centred = false; // else left-aligned
};

// Number formats of the typed cells, in the spreadsheet formats' common notation.
inline const QString SheetIntegerFormat = QStringLiteral("0");
inline const QString SheetDecimalFormat = QStringLiteral("0.00");
inline const QString SheetDateFormat = QStringLiteral("DD.MM.YYYY");

struct TSheet
{
    QString Name; // the sheet's tab
    QList<TSheetColumn> Columns;
    // Row by row from the top; an empty row is an empty list. A row has at most Columns.size() cells.
    QList<QList<TSheetCell>> Rows;
    int HeadRow = -1; // the row of column heads: the one a spreadsheet repeats when printing
    int TableRows = 0; // data rows directly below HeadRow

    // Page setup, as the .xls export sets it.
    bool Landscape = true;
    int MarginLeftRightMM = 20;
    int MarginTopBottomMM = 25;
    int MarginHeaderFooterMM = 13;
    // Header and footer in the codes of the .xls export: &L &C &R sections, &F file name, &D date,
    // &T time, &P page, &N pages.
    QString Header = QStringLiteral("&L&F&Rgedruckt &D &T");
    QString Footer = QStringLiteral("&CSeite &P von &N");
    // Printed scaled to one page wide (any number of pages high), so that no column lands alone on
    // a page of its own.
    bool FitToPageWidth = true;
};

// A column's width in characters: its own, or wider where a head in it would be clipped (bold
// heads take a character more, and a blank either side).
int SheetColumnWidth(const TSheet& sheet, int column);

// The project list: row 0 "Projektliste <name> <place>", heads in row 3, one row per project,
// an empty row, "Stand <today>". rows are the window's texts (ProjectRowTexts), in the window's order.
TSheet ProjectListSheet(const QStringList& heads, const QList<TGridRow>& rows, const QString& institutionName,
                        const QString& institutionPlace, TDateTime today);

// The member list: row 0 "Projekte <name> <place>", row 2 "Projekt" and the project, row 4
// "Mitgliederliste", heads in row 6, the members (MemberTableRows), an empty row, "Stand <today>".
TSheet MemberListSheet(const QString& projectName, const QStringList& heads, const QList<TGridRow>& rows,
                       const QString& institutionName, const QString& institutionPlace, TDateTime today);

// The table alone (heads, then rows) as CSV for a German spreadsheet: ";" between fields, decimal
// comma, dates as dd.MM.yyyy, UTF-8 with a byte order mark so that Excel reads the umlauts.
QByteArray SheetTableCsv(const TSheet& sheet);

// A sheet file that could not be written; message() is the German cause, without the path.
class ESheetSaveError : public EVelmoraError
{
public:
    ESheetSaveError(const QString& path, const QString& cause)
        : EVelmoraError(cause)
        , FPath(path)
    {
    }
    QString Path() const { return FPath; }

private:
    QString FPath;
};

// Writes a finished file's bytes to path: an existing file is replaced only by the complete new
// one, and a failure leaves it as it was. Throws ESheetSaveError.
void SaveSheetFile(const QString& path, const QByteArray& bytes);
