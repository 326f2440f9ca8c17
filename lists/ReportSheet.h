// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/ListSheet.h"
#include "lists/YearEndReport.h"
#include "platform/core/DateTime.h"

class TQVBiffIV;
enum class TListFormat;

// The year-end report as a worksheet in the project list's page style (landscape, bold heads,
// framed cells). Row 0 "Jahresabschluss-Bericht <name> <place>"; then per section an empty row,
// its caption (bold), and either its heads and rows or the line "(keine)"; then an empty row and
// "Stand <today>". Fills an empty writer and sets its columns and page properties anew; the caller
// saves.
void FillReportSheet(TQVBiffIV& writer, const QList<TReportSection>& report, const QString& institutionName,
                     const QString& institutionPlace, TDateTime today);
// The rows FillReportSheet takes.
qsizetype ReportSheetRows(const QList<TReportSection>& report);

// The same blocks as a typed worksheet for .xlsx and .ods, in the lists' page setup: counts as
// integers, the size in MB as a decimal, dates as dates, the limit in KB (exact where MB with two
// places would show a small limit as 0,00) and the share of the limit in percent as integers. A
// cell holds no unit, so the heads of limit and share name theirs. No head row repeats on printed
// pages: every section has its own heads.
TSheet ReportSheet(const QList<TReportSection>& report, const QString& institutionName, const QString& institutionPlace,
                   TDateTime today);

// The report as one table, for .csv: "Abschnitt" (the section's title) before the columns of
// ReportSheet, every section's rows one after the other; a section without rows adds none.
TSheet ReportTableSheet(const QList<TReportSection>& report);

// Writes the report to path in format: .xls through writer (filled and saved), .xlsx and .ods from
// ReportSheet, .csv from ReportTableSheet. Throws as WriteProjectList (lists/ListExport.h).
void WriteReport(TListFormat format, TQVBiffIV& writer, const QString& path, const QList<TReportSection>& report,
                 const QString& institutionName, const QString& institutionPlace, TDateTime today);
