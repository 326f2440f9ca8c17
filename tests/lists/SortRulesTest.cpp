// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting the project list by a column: key rules, stability, failures leaving the rows alone.
#include "lists/ProjectRows.h"
#include "platform/core/Errors.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

namespace {
// One parameterised sort case: name becomes the generated test's name through the lambda given to
// INSTANTIATE_TEST_SUITE_P, column is the index passed to SortRowsByColumn, and cells and
// expectedOrder must have the same length.
struct SortCase
{
    const char* name;
    int column;
    QStringList cells; // the sorted column's cells, top to bottom
    QList<int> expectedOrder; // original positions after sorting
};

// Rows whose column `column` holds the case's cell and whose last column remembers the position.
QList<TGridRow> RowsFor(const SortCase& c)
{
    QList<TGridRow> rows;
    for (int i = 0; i < c.cells.size(); ++i) {
        TGridRow row(ProjectColumnCount);
        row[c.column] = c.cells[i];
        // The position is appended after the ProjectColumnCount cells, so it never sits in the
        // sorted column and OrderOf can read it back with last().
        row.append(QString::number(i));
        rows.append(row);
    }
    return rows;
}

// Reads each row's appended original position in its current order, so a sort result compares as a
// plain list of ints.
QList<int> OrderOf(const QList<TGridRow>& rows)
{
    QList<int> order;
    for (const TGridRow& row : rows)
        order.append(row.last().toInt());
    return order;
}

class SortRules : public testing::TestWithParam<SortCase>
{
protected:
    // The cases hold decimal commas and day.month.year dates, so every test starts from the German
    // locale.
    void SetUp() override { UseGermanLocale(); }
};

// Converts from UTF-8 so that cells with umlauts such as "Ärger" reach the sort intact.
const QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// More equal keys than an insertion sort handles (std::sort changes method above 16 rows): 40 rows of
// "1" and "0" in an irregular pattern; each key's rows must stay in their first order.
SortCase ManyEqualKeys()
{
    // Column 5 is an integer column; cells and expectedOrder are filled by the loop below.
    SortCase c {"many_equal_integers_keep_order", 5, {}, {}};
    QList<int> zeros, ones;
    for (int i = 0; i < 40; ++i) {
        // Splits the rows irregularly: i=0 gives 0 → "1", i=1 gives 7%5=2 → "1", i=2 gives 14%5=4
        // → "0", i=3 gives (21+1)%5=2 → "1".
        const bool one = (i * 7 + i / 3) % 5 < 3;
        c.cells.append(one ? S("     1") : S("     0"));
        (one ? ones : zeros).append(i);
    }
    // "0" sorts before "1", and stability keeps each group in its original order, so the zeros'
    // positions come first, then the ones'.
    c.expectedOrder = zeros + ones;
    return c;
}
} // namespace

TEST_P(SortRules, SortsAscendingAndStable)
{
    const SortCase& c = GetParam();
    QList<TGridRow> rows = RowsFor(c);
    // The first sort must produce expectedOrder. The second sort below must leave it unchanged,
    // which only holds if equal keys keep their current relative order.
    SortRowsByColumn(rows, c.column);
    EXPECT_EQ(OrderOf(rows), c.expectedOrder);
    // A second click on the same head changes nothing.
    SortRowsByColumn(rows, c.column);
    EXPECT_EQ(OrderOf(rows), c.expectedOrder);
}

// Traced on the text cases, the expected orders fit comparing character codes after upper-casing.
// 'A-B' < 'AA' < 'A_' because '-' (0x2D) < 'A' (0x41) < '_' (0x5F). 'CHOR' comes before 'CHOR2' as
// its prefix, and 'Ä' follows 'Z'. Equal keys such as "beta"/"BETA" keep their input order. Dates
// compare as days: 16.12.2024 < 01.02.2025 < 16.12.2025. An empty max-MB cell ties with "0" and
// stays first by position. An empty decimal sorts below 0,00.
INSTANTIATE_TEST_SUITE_P(
    ProjectList, SortRules,
    testing::Values(
        SortCase {
            "names_differing_in_case_keep_order", 0, {S("beta"), S("Alpha"), S("BETA"), S("alpha")}, {1, 3, 0, 2}},
        SortCase {"umlaut_after_z", 0, {S("Ärger"), S("Zebra"), S("apfel"), S("zoo")}, {2, 1, 3, 0}},
        SortCase {"shorter_prefix_first", 1, {S("Chor2"), S("chor"), S("Chor_")}, {1, 0, 2}},
        SortCase {"text_by_code_not_collation", 1, {S("a-b"), S("aa"), S("A_")}, {0, 1, 2}},
        SortCase {"dates_by_day_not_text", 2, {S("  01.02.2025"), S("  16.12.2024"), S("  16.12.2025")}, {1, 0, 2}},
        SortCase {"empty_date_first", 8, {S("   03.03.2024"), S(""), S("   01.01.2024"), S("")}, {1, 3, 2, 0}},
        SortCase {"integers_by_value", 3, {S("    10"), S("     9"), S("   100"), S("    -3")}, {3, 1, 0, 2}},
        SortCase {"empty_max_mb_counts_zero", 7, {S("       5"), S(""), S("       0")}, {1, 2, 0}},
        SortCase {"equal_integers_keep_order", 5, {S("     1"), S("     1"), S("     0"), S("     1")}, {2, 0, 1, 3}},
        SortCase {"decimal_empty_is_minus_one",
                  6,
                  {S("      1,50"), S("      0,00"), S("     10,25"), S(""), S("      0,50")},
                  {3, 1, 4, 0, 2}},
        SortCase {"no_rows", 4, {}, {}}, ManyEqualKeys()),
    [](const testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

// One unreadable cell: the column to sort by and the text placed in the third row of that column.
struct BadCellCase
{
    const char* name;
    int column;
    const char* cell;
};

class UnreadableCell : public testing::TestWithParam<BadCellCase>
{
protected:
    void SetUp() override { UseGermanLocale(); }
};

TEST_P(UnreadableCell, ThrowsAndLeavesRowsUntouched)
{
    const BadCellCase& c = GetParam();
    QList<TGridRow> rows;
    for (const char* text : {"  zzz", "  aaa", "  mmm"}) {
        TGridRow row(ProjectColumnCount);
        row[0] = QString::fromUtf8(text);
        rows.append(row);
    }
    // Row 0 gets a readable value of the column's kind: a decimal for column 6, a date for columns
    // 2 and 8, an integer otherwise. Row 1 stays empty, so the only unreadable cell is the one set
    // on row 2.
    rows[0][c.column] = c.column == 6 ? QStringLiteral("      9,00") : QStringLiteral("    9");
    if (c.column == 2 || c.column == 8)
        rows[0][c.column] = QStringLiteral("  01.01.2020");
    rows[2][c.column] = QString::fromUtf8(c.cell);
    // Column 0 holds "zzz", "aaa", "mmm" out of order, so any reordering before the throw would
    // show in the comparison with this copy.
    const QList<TGridRow> before = rows;
    EXPECT_THROW(SortRowsByColumn(rows, c.column), EVelmoraError);
    // A failed sort must leave the rows exactly as they were, not partly reordered.
    EXPECT_EQ(rows, before);
}

INSTANTIATE_TEST_SUITE_P(ProjectList, UnreadableCell,
                         testing::Values(BadCellCase {"date_in_other_format", 2, "  2020-01-01"},
                                         BadCellCase {"no_date", 8, "   gestern"},
                                         BadCellCase {"integer_with_letters", 3, "   12a"},
                                         BadCellCase {"decimal_with_point_only", 6, "   abc"}),
                         [](const testing::TestParamInfo<BadCellCase>& info) { return std::string(info.param.name); });

// Index 9 is one past the nine project columns (0–8); the range error is expected even when there
// are no rows to sort.
TEST(SortRules, ColumnOutsideTableIsRangeError)
{
    QList<TGridRow> rows;
    EXPECT_THROW(SortRowsByColumn(rows, 9), ERangeError);
}
