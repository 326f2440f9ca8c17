// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a fixture worksheet in the format its file name ends with, and beside it what a reader must
// find in it, for read_back_sheets.py.
// Usage: sheet_sample OUT.<suffix> EXPECT.json [members|report]
//   members: the member list instead of the project list; report: the year-end report.
// EXPECT.json: {"sheet": tab name, "cells": [{"row", "column", "type": "text"|"number"|"date"|"empty",
//   "value": text, number or "yyyy-mm-dd", "bold", "framed", "shaded", "align": "general"|"left"|"centre"}],
//   "page": {"landscape", "marginsMm": {"left", "right", "top", "bottom", "header", "footer"}, "header",
//   "footer" (Excel codes), "repeatRow" (from 1, null for none)}}; every cell the sheet has, rows and columns from 0.
#include "lists/ListSheet.h"
#include "lists/MemberRows.h"
#include "lists/OdsWriter.h"
#include "lists/ProjectRows.h"
#include "lists/ReportSheet.h"
#include "lists/XlsxWriter.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <functional>

namespace {
// Pairs a file suffix with the function that writes a sheet to that path.
struct TSheetFormat
{
    const char* Suffix;
    std::function<void(const TSheet&, const QString&)> Write;
};

// Only these suffixes have a writer; any other output name ends with "no writer" and exit code 2.
const TSheetFormat Formats[] = {
    {"ods", WriteOdsFile},
    {"xlsx", WriteXlsxFile},
};

// Sections with rows, one without, a row with only a name and a reason, a size with decimals.
TSheet ReportFixtureSheet(TDateTime today)
{
    TReportRow voll;
    voll.Name = QStringLiteral("Voll; \"groß\"");
    voll.Owner = QStringLiteral("müller");
    voll.Created = QStringLiteral("2025-09-05");
    voll.FileCount = 12;
    // 3 × 1,048,576 + 524,288 = 3,670,016 bytes, i.e. 3.5 MiB. Against the 2048 KB limit below
    // this is 175 %, matching UsedPercent.
    voll.SizeBytes = 3 * 1048576 + 524288;
    voll.LastChange = QStringLiteral("2026-12-15T08:30:00");
    voll.SpaceLimitKB = 2048;
    voll.UsedPercent = 175;
    voll.Reason = QStringLiteral("Platzbeschränkung überschritten");
    TReportRow leer;
    leer.Name = QStringLiteral("Leer");
    leer.Owner = QStringLiteral("bäcker");
    leer.Created = QStringLiteral("2024-03-02");
    leer.FileCount = 0;
    leer.SizeBytes = 0;
    leer.Reason = QStringLiteral("keine Datei im Projektordner");
    // Only a name and a reason: every other field keeps its default, giving a row with blank
    // cells.
    TReportRow streuner;
    streuner.Name = QStringLiteral("Streuner");
    streuner.Reason = QStringLiteral("keine Gruppe in ou=Projekte,o=SCHULE");
    // The second section has no rows, so the sheet must still show its title with nothing below
    // it.
    const QList<TReportSection> report {
        {QStringLiteral("empty"), QStringLiteral("Leere Projekte"), {leer}},
        {QStringLiteral("owner_missing"), QStringLiteral("Projekte, deren Eigentümer nicht mehr existiert"), {}},
        {QStringLiteral("over_limit"),
         QStringLiteral("Projekte über der Platzbeschränkung oder ab 90 % belegt"),
         {voll}},
        {QStringLiteral("folder_without_group"), QStringLiteral("Ordner ohne Gruppe"), {streuner}}};
    return ReportSheet(report, QStringLiteral("Gesamtschule Über"), QStringLiteral("Musterstadt"), today);
}

// An empty kind, meaning no third argument, selects the project list.
TSheet FixtureSheet(const QString& kind)
{
    // A fixed date, so that the date in the sheet and in EXPECT.json stays the same between runs.
    const TDateTime today = ToTDateTime(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    if (kind == QLatin1String("report"))
        return ReportFixtureSheet(today);
    if (kind == QLatin1String("members")) {
        const QList<TGridRow> rows {
            {QStringLiteral("  1"), QStringLiteral(" Lehrer"), QStringLiteral(" Größe, Jürgen"),
             QStringLiteral(" groesse")},
            {QStringLiteral("  2"), QStringLiteral(" 5a"), QStringLiteral(" , "), QStringLiteral(" gast")}};
        return MemberListSheet(QStringLiteral("Chor; \"Stimmbruch\""), MemberListHeads(), rows,
                               QStringLiteral("Gesamtschule"), QStringLiteral("Musterstadt"), today);
    }
    // A blank created date and limit, a decimal size, a name with ";" and a quote, umlauts.
    const QList<TGridRow> rows {{QStringLiteral("Theater; \"Faust\""), QStringLiteral("müller"),
                                 QStringLiteral("  02.03.2024"), QStringLiteral("    14"), QStringLiteral("    3"),
                                 QStringLiteral("    27"), QStringLiteral("     12,75"), QString(),
                                 QStringLiteral("   15.12.2026")},
                                {QStringLiteral("Größenwahn AG"), QStringLiteral("bäcker"), QString(),
                                 QStringLiteral("     2"), QStringLiteral("    0"), QStringLiteral("     1"),
                                 QStringLiteral("      0,05"), QStringLiteral("     200"), QString()}};
    return ProjectListSheet(ProjectListHeads(), rows, QStringLiteral("Gesamtschule Über"),
                            QStringLiteral("Musterstadt"), today);
}

// Builds the JSON that read_back_sheets.py compares with the written file, derived from the same
// TSheet. It visits every cell row by row, then adds the tab name and the page settings.
QJsonObject Expectation(const TSheet& sheet)
{
    // Date cells hold serial day numbers counted from this day; Number 1 is 1899-12-31.
    static const QDate epoch(1899, 12, 30);
    QJsonArray cells;
    for (qsizetype r = 0; r < sheet.Rows.size(); ++r) {
        const QList<TSheetCell>& row = sheet.Rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            const TSheetCell& cell = row.at(c);
            // Only columns with an entry in sheet.Columns can be centred; cells beyond them are
            // expected left-aligned.
            const bool centred = c < sheet.Columns.size() && sheet.Columns.at(c).Centred;
            // Style mapping: Head is bold, framed and shaded; Cell is framed only; Title is bold,
            // unframed and keeps general alignment.
            QJsonObject o {{QStringLiteral("row"), r},
                           {QStringLiteral("column"), c},
                           {QStringLiteral("bold"), cell.Style != TSheetStyle::Cell},
                           {QStringLiteral("framed"), cell.Style != TSheetStyle::Title},
                           {QStringLiteral("shaded"), cell.Style == TSheetStyle::Head},
                           {QStringLiteral("align"),
                            cell.Style == TSheetStyle::Title ? QStringLiteral("general")
                                : centred                    ? QStringLiteral("centre")
                                                             : QStringLiteral("left")}};
            switch (cell.Type) {
            case TSheetCell::Kind::Empty:
                o.insert(QStringLiteral("type"), QStringLiteral("empty"));
                break;
            case TSheetCell::Kind::Text:
                // A text cell with empty text is expected as "empty", yet its empty value is still
                // written.
                o.insert(QStringLiteral("type"),
                         cell.Text.isEmpty() ? QStringLiteral("empty") : QStringLiteral("text"));
                o.insert(QStringLiteral("value"), cell.Text);
                break;
            case TSheetCell::Kind::Integer:
            case TSheetCell::Kind::Decimal:
                o.insert(QStringLiteral("type"), QStringLiteral("number"));
                o.insert(QStringLiteral("value"), cell.Number);
                break;
            case TSheetCell::Kind::Date:
                o.insert(QStringLiteral("type"), QStringLiteral("date"));
                // The cast drops any fraction, so a time of day is not part of the expected date:
                // 46372.5 gives the same day as 46372.
                o.insert(QStringLiteral("value"),
                         epoch.addDays(static_cast<qint64>(cell.Number)).toString(Qt::ISODate));
                break;
            }
            cells.append(o);
        }
    }
    const QJsonObject page {
        {QStringLiteral("landscape"), sheet.Landscape},
        {QStringLiteral("marginsMm"),
         QJsonObject {{QStringLiteral("left"), sheet.MarginLeftRightMM},
                      {QStringLiteral("right"), sheet.MarginLeftRightMM},
                      {QStringLiteral("top"), sheet.MarginTopBottomMM},
                      {QStringLiteral("bottom"), sheet.MarginTopBottomMM},
                      {QStringLiteral("header"), sheet.MarginHeaderFooterMM},
                      {QStringLiteral("footer"), sheet.MarginHeaderFooterMM}}},
        {QStringLiteral("header"), sheet.Header},
        {QStringLiteral("footer"), sheet.Footer},
        {QStringLiteral("repeatRow"), sheet.HeadRow < 0 ? QJsonValue() : QJsonValue(sheet.HeadRow + 1)}};
    return {{QStringLiteral("sheet"), sheet.Name}, {QStringLiteral("cells"), cells}, {QStringLiteral("page"), page}};
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    UseGermanLocale();
    const QStringList args = app.arguments();
    // Read before the size check; value() returns an empty string when there is no fourth
    // argument.
    const QString kind = args.value(3);
    // Accepts two or three arguments after the program name; a third must be "members" or
    // "report".
    if (args.size() < 3 || args.size() > 4
        || (args.size() == 4 && kind != QLatin1String("members") && kind != QLatin1String("report"))) {
        std::fprintf(stderr, "usage: sheet_sample OUT.<suffix> EXPECT.json [members|report]\n");
        return 2;
    }
    // Compared exactly with the table's lower-case suffixes, so "OUT.ODS" finds no writer and
    // exits with 2.
    const QString suffix = QFileInfo(args.at(1)).suffix();
    const TSheet sheet = FixtureSheet(kind);
    for (const TSheetFormat& format : Formats) {
        if (suffix != QLatin1String(format.Suffix))
            continue;
        // A writer failure ends with exit code 1 before the expectation file is created.
        try {
            format.Write(sheet, args.at(1));
        } catch (const EVelmoraError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        QFile expect(args.at(2));
        // Exit 1 if EXPECT.json cannot be opened or written; the sheet file stays in place in that
        // case.
        if (!expect.open(QIODevice::WriteOnly) || expect.write(QJsonDocument(Expectation(sheet)).toJson()) < 0)
            return 1;
        return 0;
    }
    std::fprintf(stderr, "no writer for .%s\n", qPrintable(suffix));
    return 2;
}
