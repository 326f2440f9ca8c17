// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/PainterCanvas.h"

#include <QPainter>
#include <QPrinter>

TPainterCanvas::TPainterCanvas(QPainter& painter, QPrinter& printer)
    : m_painter(painter)
    , m_printer(printer)
{
    // The pen is set only here and no method of this class changes it, so every frame and text is
    // drawn black at width 2.
    m_painter.setPen(QPen(Qt::black, 2));
    SetFont(TFont::Regular);
}

QFont TPainterCanvas::PrintFont(TFont font)
{
    // Title text is 12 point and the other fonts 8 point; every font except Regular is bold, so
    // titles are bold too.
    QFont f(QStringLiteral("Courier New"), font == TFont::Title ? 12 : 8);
    f.setStyleHint(QFont::TypeWriter);
    f.setBold(font != TFont::Regular);
    return f;
}

void TPainterCanvas::SetFont(TFont font)
{
    // Building the font for the printer scales it to the printer's resolution, so TextWidth
    // measures in the same device pixels the cells are laid out in.
    m_painter.setFont(QFont(PrintFont(font), &m_printer));
}

int TPainterCanvas::TextWidth(const QString& text)
{
    return m_painter.fontMetrics().horizontalAdvance(text);
}

void TPainterCanvas::DrawTitle(QPoint topLeft, const QString& text)
{
    // The text rectangle is as large as the whole page, so a long title is kept on one line and is
    // cut off only where the page ends.
    m_painter.drawText(QRect(topLeft, QSize(m_printer.width(), m_printer.height())),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void TPainterCanvas::DrawCell(const QRect& cell, const QString& text)
{
    // Filling the cell first clears whatever is under it. The text rectangle is as wide as the
    // page, but the clip cuts the text at the cell's edge instead of wrapping it. save and restore
    // keep the clip from reaching later drawing.
    m_painter.fillRect(cell, Qt::white);
    m_painter.save();
    m_painter.setClipRect(cell);
    m_painter.drawText(QRect(cell.topLeft(), QSize(m_printer.width(), cell.height())),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    m_painter.restore();
}

void TPainterCanvas::DrawFrame(const QRect& frame)
{
    // With no brush, drawRect draws only the outline and leaves the cells inside as they are.
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(frame);
}

void TPainterCanvas::NewPage()
{
    m_printer.newPage();
}
