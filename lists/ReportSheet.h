// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/YearEndReport.h"
#include "platform/core/DateTime.h"

class TQVBiffIV;

// The year-end report as a worksheet in the project list's page style (landscape, bold heads,
// framed cells). Row 0 "Jahresabschluss-Bericht <name> <place>"; then per section an empty row,
// its caption (bold), and either its heads and rows or the line "(keine)"; then an empty row and
// "Stand <today>". Fills an empty writer and sets its columns and page properties anew; the caller
// saves.
void FillReportSheet(TQVBiffIV& writer, const QList<TReportSection>& report, const QString& institutionName,
                     const QString& institutionPlace, TDateTime today);
