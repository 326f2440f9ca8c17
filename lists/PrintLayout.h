// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/ProjectRows.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>

// What the project list printout draws on. All values in device pixels of the printer; y = 0 is
// the top of the printable area. The GUI draws on a QPrinter, tests record the calls.
class TPrintCanvas
{
public:
    enum class TFont { Regular, Bold, Title }; // Courier New 8 pt, 8 pt bold, 12 pt bold

    virtual ~TPrintCanvas() = default;
    virtual void SetFont(TFont font) = 0;
    virtual int TextWidth(const QString& text) = 0; // in the current font
    virtual void DrawTitle(QPoint topLeft, const QString& text) = 0;
    // Fills cell with the background, then draws text from its top left, cut at its edges.
    virtual void DrawCell(const QRect& cell, const QString& text) = 0;
    // The outline of frame (the cell's rectangle moved 5 pixels up and left), 2-pixel black pen;
    // the inside is not filled.
    virtual void DrawFrame(const QRect& frame) = 0;
    virtual void NewPage() = 0;
};

// The printer's values the layout depends on.
struct TPrintMetrics
{
    int PixelsPerInchX = 0;
    int PixelsPerInchY = 0;
    int TextHeightX = 0; // height of "X" in the 8-point print font
    int PageWidth = 0; // printable area
    int PageHeight = 0;
};

// One printed cell: its text and width in tenths of an inch. Every row starts with the empty
// margin cell of width 5, which gets no frame.
struct TPrintCell
{
    QString Text;
    int WidthTenths = 0;
};

// Widths of the nine columns in tenths of an inch.
inline constexpr int PrintColumnWidths[ProjectColumnCount] = {20, 15, 9, 8, 6, 6, 10, 8, 12};

// Right edge of a cell: left + PixelsPerInchX * width / 10, rounded to the nearest pixel, halves
// to the even neighbour.
int PrintCellRight(int left, int pixelsPerInchX, int widthTenths);

// "Projektliste " + name + " " + place.
QString PrintTitleText(const QString& institutionName, const QString& institutionPlace);

// The layout of the project list printout: a centred title and the column heads on every page,
// then the rows, a new page when the next row would pass the bottom of the printable area.
class TListPrintLayout
{
public:
    // widthsTenths: the columns' widths; empty for the project list's nine (PrintColumnWidths).
    TListPrintLayout(TPrintCanvas& canvas, const TPrintMetrics& metrics, QString title, QStringList heads,
                     QList<int> widthsTenths = {});

    int PixelsPerInchX;
    int TenthInch;
    int LineHeight;
    int PrintY = 0;

    void PrintTitle();
    void PrintColumnHeads();
    void PrintRow(const QList<TPrintCell>& cells);
    // The margin cell followed by the nine cells of a grid row.
    static QList<TPrintCell> RowCells(const QStringList& texts);
    bool NextRowFits() const { return m_metrics.PageHeight >= PrintY + LineHeight; }

    // The whole printout of rowCount rows, asking rowAt for each row when it is printed.
    // beforeRow is called before every row (it lets the abort button work); when it returns false
    // the printout stops there. Returns false when it was stopped.
    bool PrintAll(int rowCount, const std::function<QStringList(int)>& rowAt, const std::function<bool()>& beforeRow);

private:
    TPrintCanvas& m_canvas;
    TPrintMetrics m_metrics;
    QString m_title;
    QStringList m_heads;
    QList<int> m_widths;

    QList<TPrintCell> Cells(const QStringList& texts) const;
};
