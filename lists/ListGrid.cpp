// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/ListGrid.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSet>
#include <QTableWidget>

#include <algorithm>

// Builds and serves the read-only text grids of the list windows. CreateListGrid sets up the
// table, SetGridRows fills it, and GridRow and GridRows read its texts back. FilterGridRows hides
// the rows that do not match a search text, and ShownGridRows returns the rows still visible.
// WidenGridToContents grows columns and the window once they hold text. The count arguments
// separate the filled rows from the empty table rows after them.
QTableWidget* CreateListGrid(QWidget* parent, const QRect& geometry, const QStringList& heads,
                             const QList<int>& columnWidths)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QStringLiteral("StringGrid1"));
    grid->setGeometry(geometry);
    grid->setColumnCount(static_cast<int>(heads.size()));
    grid->setHorizontalHeaderLabels(heads);
    grid->setFont(QFont(QStringLiteral("Courier New"), 8));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setFixedHeight(20);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeader()->setSectionsClickable(false);
    for (int c = 0; c < columnWidths.size(); ++c)
        grid->setColumnWidth(c, columnWidths[c]);
    return grid;
}

QStringList GridHeads(const QTableWidget* grid)
{
    QStringList heads;
    // Reads the header items that CreateListGrid set from heads, one per column.
    for (int c = 0; c < grid->columnCount(); ++c)
        heads.append(grid->horizontalHeaderItem(c)->text());
    return heads;
}

TGridRow GridRow(const QTableWidget* grid, int row)
{
    TGridRow texts;
    // The result always holds columnCount texts, and a cell without an item gives an empty text.
    for (int c = 0; c < grid->columnCount(); ++c)
        texts.append(grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return texts;
}

QList<TGridRow> GridRows(const QTableWidget* grid, int count)
{
    QList<TGridRow> rows;
    rows.reserve(count);
    for (int r = 0; r < count; ++r)
        rows.append(GridRow(grid, r));
    return rows;
}

// Existing items are reused, so refilling updates texts in place. Table rows after rows.size()
// keep whatever texts they had.
void SetGridRows(QTableWidget* grid, const QList<TGridRow>& rows)
{
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString text = c < rows[r].size() ? rows[r].at(c) : QString();
            if (QTableWidgetItem* item = grid->item(r, c)) {
                item->setText(text);
            } else {
                // Complete before it joins the grid: one change for the grid to take in, not two.
                item = new QTableWidgetItem(text);
                // Only the enabled flag is set, so the cell can be neither selected nor edited.
                item->setFlags(Qt::ItemIsEnabled);
                grid->setItem(r, c, item);
            }
        }
    }
}

namespace {
// Room around a cell's text: the focus frame's margins on both sides and the grid line.
constexpr int kCellPadding = 8;
} // namespace

int WidenGridToContents(QTableWidget* grid, QWidget* window, QMenuBar* menuBar)
{
    QHeaderView* header = grid->horizontalHeader();
    const QFontMetrics metrics = grid->fontMetrics();
    int added = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
        // The column starts from the header's size hint, so the head text counts too. kCellPadding
        // is added to cell texts only. Example: a column of 80 px whose longest text measures 90
        // needs 98, so it is set to 98 and adds 18.
        int needed = header->sectionSizeHint(c);
        // Texts repeat down a column (dates, counts, owners); each is measured once.
        QSet<QString> measured;
        for (int r = 0; r < grid->rowCount(); ++r) {
            const QTableWidgetItem* item = grid->item(r, c);
            if (!item)
                continue;
            const QString text = item->text();
            if (!measured.contains(text)) {
                measured.insert(text);
                needed = std::max(needed, metrics.horizontalAdvance(text) + kCellPadding);
            }
        }
        if (needed > grid->columnWidth(c)) {
            added += needed - grid->columnWidth(c);
            grid->setColumnWidth(c, needed);
        }
    }
    // Grid, window and menu bar all grow by the same total; heights stay as they are.
    if (added > 0) {
        grid->resize(grid->width() + added, grid->height());
        window->resize(window->width() + added, window->height());
        menuBar->resize(menuBar->width() + added, menuBar->height());
    }
    return added;
}

QMenu* CreateAusgabeMenu(QWidget* window, QMenuBar*& menuBar)
{
    // The new bar is returned through menuBar; the function itself returns the menu.
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* ausgabe = menuBar->addMenu(QStringLiteral("&Ausgabe"));
    ausgabe->setObjectName(QStringLiteral("Ausgabe1"));
    return ausgabe;
}

QAction* AddRefreshAction(QWidget* window, QMenu* menu)
{
    menu->addSeparator();
    QAction* action = menu->addAction(QStringLiteral("&Aktualisieren"));
    action->setObjectName(QStringLiteral("Aktualisieren1"));
    action->setShortcut(QKeySequence::Refresh);
    // The key works also while the menu bar is not in use.
    window->addAction(action);
    return action;
}

bool RowMatchesFilter(const QStringList& texts, const QString& filter)
{
    // An empty filter returns true without looking at any text.
    return filter.isEmpty() || std::any_of(texts.cbegin(), texts.cend(), [&filter](const QString& text) {
               return text.contains(filter, Qt::CaseInsensitive);
           });
}

QLineEdit* CreateFilterField(QWidget* window, QLabel*& label)
{
    auto* edit = new QLineEdit(window);
    edit->setObjectName(QStringLiteral("edFilter"));
    edit->setClearButtonEnabled(true);
    edit->setPlaceholderText(QStringLiteral("Text in einer Spalte"));
    label = new QLabel(QStringLiteral("&Suchen:"), window);
    label->setObjectName(QStringLiteral("laFilter"));
    label->setBuddy(edit);
    return edit;
}

int FilterGridRows(QTableWidget* grid, int count, const QString& filter)
{
    int shown = 0;
    for (int r = 0; r < count; ++r) {
        // Each row's texts are read fresh from the grid, so filtering follows the latest
        // SetGridRows.
        const bool match = RowMatchesFilter(GridRow(grid, r), filter);
        grid->setRowHidden(r, !match);
        shown += match ? 1 : 0;
    }
    // Rows after count are shown again even if an earlier call hid them. The return value counts
    // matches among the first count rows only.
    for (int r = count; r < grid->rowCount(); ++r)
        grid->setRowHidden(r, false);
    return shown;
}

QList<TGridRow> ShownGridRows(const QTableWidget* grid, int count)
{
    QList<TGridRow> rows;
    for (int r = 0; r < count; ++r) {
        // This depends on the hidden state left by FilterGridRows, so the result is the rows the
        // user currently sees.
        if (!grid->isRowHidden(r))
            rows.append(GridRow(grid, r));
    }
    return rows;
}
