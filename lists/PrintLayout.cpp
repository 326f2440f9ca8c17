// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/PrintLayout.h"

#include "platform/core/Errors.h"

namespace {
// The width of the empty margin cell at the start of every row, in tenths of an inch.
constexpr int MarginTenths = 5;
}

int PrintCellRight(int left, int pixelsPerInchX, int widthTenths)
{
    // The product is taken in 64 bits so a large resolution times a width cannot overflow int. For
    // example, 75 dpi and 15 tenths give 1125, so whole is 112 and rest is 5; 112 is even and
    // stays. With 17 tenths the result is 1275, whole is 127 and odd, so it rounds up to 128.
    const qint64 tenths = qint64(pixelsPerInchX) * widthTenths;
    qint64 whole = tenths / 10;
    const qint64 rest = tenths % 10;
    if (rest > 5 || (rest == 5 && whole % 2 != 0))
        ++whole;
    const qint64 right = left + whole;
    // The overflow check applies to the sum with left, because the cell edges add up along a row.
    if (right > std::numeric_limits<int>::max())
        throw EIntOverflow();
    return static_cast<int>(right);
}

QString PrintTitleText(const QString& institutionName, const QString& institutionPlace)
{
    return QStringLiteral("Projektliste ") + institutionName + QLatin1Char(' ') + institutionPlace;
}

TListPrintLayout::TListPrintLayout(TPrintCanvas& canvas, const TPrintMetrics& metrics, QString title, QStringList heads,
                                   QList<int> widthsTenths)
    : PixelsPerInchX(metrics.PixelsPerInchX)
    , TenthInch(metrics.PixelsPerInchY / 10)
    , LineHeight(metrics.TextHeightX + metrics.PixelsPerInchY / 10)
    , m_canvas(canvas)
    , m_metrics(metrics)
    , m_title(std::move(title))
    , m_heads(std::move(heads))
    , m_widths(std::move(widthsTenths))
{
}

void TListPrintLayout::PrintTitle()
{
    m_canvas.SetFont(TPrintCanvas::TFont::Title);
    // The x position centres the title: half the page width minus half the title's width in the
    // title font.
    const int x = m_metrics.PageWidth / 2 - m_canvas.TextWidth(m_title) / 2;
    m_canvas.DrawTitle(QPoint(x, 4 * TenthInch), m_title);
    // The title is drawn at a fixed four tenths of an inch from the top. PrintY, which PrintAll
    // sets to 0 first, moves below it by one line, half an inch and 10 pixels.
    PrintY += LineHeight + 5 * TenthInch + 10;
    m_canvas.SetFont(TPrintCanvas::TFont::Regular);
}

void TListPrintLayout::PrintColumnHeads()
{
    m_canvas.SetFont(TPrintCanvas::TFont::Bold);
    PrintRow(Cells(m_heads));
    m_canvas.SetFont(TPrintCanvas::TFont::Regular);
}

void TListPrintLayout::PrintRow(const QList<TPrintCell>& cells)
{
    // Cells start at x = 0, so the margin cell takes the first five tenths of each row.
    int left = 0;
    const int top = PrintY;
    const int bottom = PrintY + LineHeight;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        const int right = PrintCellRight(left, PixelsPerInchX, cells[k].WidthTenths);
        // QRect's right and bottom are inclusive: the cell covers left .. right - 1.
        m_canvas.DrawCell(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), cells[k].Text);
        // The first cell, the margin, gets no frame.
        if (k >= 1)
            m_canvas.DrawFrame(QRect(left - 5, top - 5, right - left, bottom - top));
        left = right;
    }
    // Rows advance by a fixed two tenths of an inch, while NextRowFits checks a full LineHeight
    // below PrintY against the page height.
    PrintY += 2 * TenthInch;
}

QList<TPrintCell> TListPrintLayout::RowCells(const QStringList& texts)
{
    // Missing texts become empty cells, and texts after the ninth are dropped.
    QList<TPrintCell> cells {{QString(), MarginTenths}};
    for (int c = 0; c < ProjectColumnCount; ++c)
        cells.append({c < texts.size() ? texts.at(c) : QString(), PrintColumnWidths[c]});
    return cells;
}

QList<TPrintCell> TListPrintLayout::Cells(const QStringList& texts) const
{
    // Without explicit widths the project list's nine fixed columns are used.
    if (m_widths.isEmpty())
        return RowCells(texts);
    QList<TPrintCell> cells {{QString(), MarginTenths}};
    for (qsizetype c = 0; c < m_widths.size(); ++c)
        cells.append({texts.value(c), m_widths.at(c)});
    return cells;
}

bool TListPrintLayout::PrintAll(int rowCount, const std::function<QStringList(int)>& rowAt,
                                const std::function<bool()>& beforeRow)
{
    PrintY = 0;
    PrintTitle();
    PrintColumnHeads();
    for (int r = 0; r < rowCount; ++r) {
        if (!beforeRow())
            return false;
        // A page that is full gets its successor only when a row follows, so the last page is
        // never one of title and heads alone.
        if (r > 0 && !NextRowFits()) {
            PrintY = 0;
            m_canvas.NewPage();
            PrintTitle();
            PrintColumnHeads();
        }
        PrintRow(Cells(rowAt(r)));
    }
    return true;
}
