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
