// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/ReportSheet.h"

#include "QVBiff/QVBiff.h"

namespace {
constexpr CellAttributes LeftColumn = caBorderLeft | caAlignLeft;
constexpr CellAttributes CentredColumn = caBorderLeft | caAlignCenter;
constexpr CellAttributes LastLeftColumn = caBorderLeft | caBorderRight | caAlignLeft;
constexpr CellAttributes Heading = caBold; // no lines
constexpr CellAttributes HeadCell = caOrColumn | caBorderTop | caBorderBottom | caBorderRight | caShaded | caBold;
constexpr CellAttributes TableCell = caOrColumn | caBorderTop | caBorderBottom | caBorderRight;
constexpr CellAttributes Plain = caAlignLeft; // no lines, not bold
const QString General = QStringLiteral("General");
} // namespace

void FillReportSheet(TQVBiffIV& writer, const QList<TReportSection>& report, const QString& institutionName,
                     const QString& institutionPlace, TDateTime today)
{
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
        writer.NextRow();
        writer.WriteCellLn(ReportSectionCaption(section), Heading);
        if (section.Rows.isEmpty()) {
            writer.WriteCellLn(QStringLiteral("(keine)"), Plain);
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
    writer.NextRow();
    writer.WriteCellLn(QStringLiteral("Stand ") + DateToStr(today), Heading);
}
