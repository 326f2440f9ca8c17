// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/YearEndReport.h"

#include <QList>
#include <QTextStream>

class TNDK;

// The year-end review of the projects the user sees, their folders measured first by the window's
// scan. Folders without a group are looked for only by a user who sees every project.
QList<TReportSection> BuildReport(TNDK& ndk, const QList<TReportProject>& projects, const TReportOptions& options);

void WriteReportTable(const QList<TReportSection>& report, QTextStream& out);
void WriteReportJson(const QList<TReportSection>& report, QTextStream& out);
void WriteReportCsv(const QList<TReportSection>& report, QTextStream& out);

// Writes the report to path as the window's report export does, the suffix picking the format
// (.xlsx, .ods, .csv; .xls for any other), with the INI file's school name and place; "Stand" is
// today. A file that cannot be written throws std::runtime_error naming path and the cause.
void WriteReportFile(const QList<TReportSection>& report, const QString& path);
