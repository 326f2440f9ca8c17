// SPDX-License-Identifier: GPL-3.0-or-later
// The printout's arithmetic: cell edges and rounding, frames, title, page breaks, abort.
#include "lists/PrintLayout.h"

#include <gtest/gtest.h>

namespace {
// Records what would be drawn. Text widths: 10 pixels per character in every font.
class RecordingCanvas final : public TPrintCanvas
{
public:
    // One recorded DrawCell call together with the font set when it was made, so that a test can
    // check which font a cell was drawn in.
    struct Cell
    {
        QRect rect;
        QString text;
        TFont font;
    };
    TFont font = TFont::Regular;
    QList<QPair<QPoint, QString>> titles;
    QList<Cell> cells;
    QList<QRect> frames;
    QStringList log; // "title", "page", and the first column's text of every row

    void SetFont(TFont f) override { font = f; }
    int TextWidth(const QString& text) override { return 10 * static_cast<int>(text.size()); }
    void DrawTitle(QPoint topLeft, const QString& text) override
    {
        // Fails at the moment a title is drawn without first switching to the title font, not at
        // some later check.
        EXPECT_EQ(font, TFont::Title);
        titles.append({topLeft, text});
        log.append(QStringLiteral("title"));
    }
    void DrawCell(const QRect& cell, const QString& text) override
    {
        cells.append({cell, text, font});
        // Each printed row, the heads included, is ten DrawCell calls: the margin cell and then
        // nine columns. Titles are not cells, so the count stays aligned across pages. The second
        // call of every ten (calls 2, 12, 22 …) therefore carries the first column's text, and
        // that text goes to the log.
        if (cells.size() % 10 == 2)
            log.append(text);
    }
    void DrawFrame(const QRect& frame) override { frames.append(frame); }
    void NewPage() override { log.append(QStringLiteral("page")); }
};

// 600 dpi, "X" 75 pixels high: TenthInch 60, LineHeight 135; the title takes 445 pixels and the
// heads 120, each row 120.
TPrintMetrics Metrics(int pageHeight)
{
    // The fourth value acts as the page width: the title test expects centring on 3000, which is
    // half of it.
    return TPrintMetrics {600, 600, 75, 6000, pageHeight};
}

QStringList Heads()
{
    return ProjectListHeads();
}

QStringList Row(int i)
{
    // Only the first column is filled, with "P" and the index. For example, Row(3) gives "P3", and
    // the log identifies rows by that text.
    QStringList row(ProjectColumnCount);
    row[0] = QStringLiteral("P%1").arg(i);
    return row;
}
} // namespace

struct RightCase
{
    int left, ppi, tenths, right;
};
class CellRight : public testing::TestWithParam<RightCase>
{
};
// Each expected value is left + ppi × tenths / 10, with halves rounded to even. For example, 0 +
// 75 × 1.5 = 112.5 gives 112, 0 + 75 × 0.5 = 37.5 gives 38, and 100 + 77 × 1.5 = 215.5 gives 216.
TEST_P(CellRight, RoundsHalvesToEven)
{
    const RightCase& c = GetParam();
    EXPECT_EQ(PrintCellRight(c.left, c.ppi, c.tenths), c.right);
}
INSTANTIATE_TEST_SUITE_P(Print, CellRight,
                         testing::Values(RightCase {0, 600, 5, 300}, RightCase {0, 75, 15, 112} /* 112.5 */,
                                         RightCase {0, 75, 5, 38} /* 37.5 */, RightCase {100, 77, 15, 216} /* 115.5 */,
                                         RightCase {10, 96, 9, 96} /* 86.4 */, RightCase {0, 301, 8, 241} /* 240.8 */));

TEST(Print, RowCellsFramesAndAdvance)
{
    RecordingCanvas canvas;
    TListPrintLayout layout(canvas, Metrics(4000), PrintTitleText(QStringLiteral("GS"), QStringLiteral("Ort")),
                            Heads());
    EXPECT_EQ(layout.TenthInch, 60);
    EXPECT_EQ(layout.LineHeight, 135);
    // Sets PrintY to where PrintTitle leaves it, so the row is checked without drawing a title.
    layout.PrintY = 445;
    layout.PrintRow(TListPrintLayout::RowCells(Row(1)));
    // PrintY moves on by 120, although each cell is LineHeight, 135, high.
    EXPECT_EQ(layout.PrintY, 565);
    ASSERT_EQ(canvas.cells.size(), 10);
    ASSERT_EQ(canvas.frames.size(), 9); // the margin has no frame
    // The margin cell is five tenths wide: 5 × 60 = 300.
    EXPECT_EQ(canvas.cells[0].rect, QRect(0, 445, 300, 135));
    EXPECT_EQ(canvas.cells[1].rect, QRect(300, 445, 1200, 135));
    EXPECT_EQ(canvas.cells[1].text, QStringLiteral("P1"));
    // Each frame has the size of its cell but sits 5 pixels up and 5 pixels left of it.
    EXPECT_EQ(canvas.frames[0], QRect(295, 440, 1200, 135));
    // 9.9 inches in all.
    EXPECT_EQ(canvas.cells[9].rect.right() + 1, 5940);
    // The last frame ends at 5935, which is 5 pixels short of the last cell's edge at 5940.
    EXPECT_EQ(canvas.frames[8], QRect(5935 - 720, 440, 720, 135));
}

TEST(Print, TitleCentredWithEmptyInstitution)
{
    RecordingCanvas canvas;
    const QString title = PrintTitleText(QString(), QString());
    // With both parts empty, the blanks that would separate them remain.
    EXPECT_EQ(title, QStringLiteral("Projektliste  "));
    TListPrintLayout layout(canvas, Metrics(4000), title, Heads());
    layout.PrintTitle();
    ASSERT_EQ(canvas.titles.size(), 1);
    // The title has 14 characters, which is 140 pixels at the canvas's 10 per character. It
    // therefore starts 70 pixels left of the page centre, 3000.
    EXPECT_EQ(canvas.titles[0].first, QPoint(3000 - 70, 240));
    EXPECT_EQ(layout.PrintY, 445);
    // PrintTitle switches back to the regular font once the title is drawn.
    EXPECT_EQ(canvas.font, TPrintCanvas::TFont::Regular);
}

TEST(Print, HeadsBoldThenRegular)
{
    RecordingCanvas canvas;
    TListPrintLayout layout(canvas, Metrics(4000), QString(), Heads());
    layout.PrintColumnHeads();
    ASSERT_EQ(canvas.cells.size(), 10);
    // Cell 3 is the third head, because the margin cell comes first. The head's leading blank
    // reaches the canvas unchanged.
    EXPECT_EQ(canvas.cells[3].text, QStringLiteral(" angelegt am"));
    EXPECT_EQ(canvas.cells[3].font, TPrintCanvas::TFont::Bold);
    EXPECT_EQ(canvas.font, TPrintCanvas::TFont::Regular);
}

struct PagesCase
{
    const char* name;
    int pageHeight;
    int rows;
    QStringList log;
};
class Pages : public testing::TestWithParam<PagesCase>
{
};

TEST_P(Pages, TitleAndHeadsOnEveryPage)
{
    const PagesCase& c = GetParam();
    RecordingCanvas canvas;
    TListPrintLayout layout(canvas, Metrics(c.pageHeight), QStringLiteral("T"), Heads());
    // The abort check always answers true, so PrintAll must report that the whole list was
    // printed.
    EXPECT_TRUE(layout.PrintAll(c.rows, Row, [] { return true; }));
    EXPECT_EQ(canvas.log, c.log);
}

namespace {
QStringList L(std::initializer_list<const char*> items)
{
    QStringList l;
    for (const char* i : items)
        l.append(QString::fromUtf8(i));
    return l;
}
} // namespace

// Page height 1000: rows at 565, 685, 805; after the third PrintY + LineHeight = 1060 > 1000.
// Page height 1060: the fourth row still fits exactly.
INSTANTIATE_TEST_SUITE_P(
    Print, Pages,
    testing::Values(PagesCase {"empty_catalogue_one_page", 1000, 0, L({"title", "Projektname"})},
                    PagesCase {"full_page_no_trailing_page", 1000, 3, L({"title", "Projektname", "P0", "P1", "P2"})},
                    PagesCase {"second_page", 1000, 4,
                               L({"title", "Projektname", "P0", "P1", "P2", "page", "title", "Projektname", "P3"})},
                    PagesCase {
                        "exact_fit", 1060, 5,
                        L({"title", "Projektname", "P0", "P1", "P2", "P3", "page", "title", "Projektname", "P4"})},
                    PagesCase {"three_pages", 1000, 7,
                               L({"title", "Projektname", "P0", "P1", "P2", "page", "title", "Projektname", "P3", "P4",
                                  "P5", "page", "title", "Projektname", "P6"})}),
    [](const testing::TestParamInfo<PagesCase>& info) { return std::string(info.param.name); });

TEST(Print, SecondPageStartsAtTop)
{
    RecordingCanvas canvas;
    TListPrintLayout layout(canvas, Metrics(1000), QStringLiteral("T"), Heads());
    // With page height 1000 only three rows fit, so the fourth row forces a second page.
    layout.PrintAll(4, Row, [] { return true; });
    ASSERT_EQ(canvas.titles.size(), 2);
    EXPECT_EQ(canvas.titles[1].first.y(), 240);
    // 565 is 445 after the title plus 120 for the heads, the same position as on the first page.
    EXPECT_EQ(canvas.cells.last().rect.top(), 565); // P3 below the second page's heads
}

TEST(Print, StopsBeforeTheNextRowWhenAborted)
{
    RecordingCanvas canvas;
    TListPrintLayout layout(canvas, Metrics(1000), QStringLiteral("T"), Heads());
    int asked = 0;
    // The callback answers true four times and then false. The log ends at P3, so the fifth check,
    // made before P4, stops the print, and PrintAll returns false.
    EXPECT_FALSE(layout.PrintAll(10, Row, [&asked] { return ++asked <= 4; }));
    EXPECT_EQ(canvas.log, L({"title", "Projektname", "P0", "P1", "P2", "page", "title", "Projektname", "P3"}));
}
