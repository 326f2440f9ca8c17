// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/PrintLayout.h"

#include <QFont>

class QPainter;
class QPrinter;

// Draws a list's printout on a printer: Courier New, black frames, cells cleared to white.
class TPainterCanvas final : public TPrintCanvas
{
public:
    TPainterCanvas(QPainter& painter, QPrinter& printer);

    static QFont PrintFont(TFont font);
    void SetFont(TFont font) override;
    int TextWidth(const QString& text) override;
    void DrawTitle(QPoint topLeft, const QString& text) override;
    void DrawCell(const QRect& cell, const QString& text) override;
    void DrawFrame(const QRect& frame) override;
    void NewPage() override;

private:
    QPainter& m_painter;
    QPrinter& m_printer;
};
