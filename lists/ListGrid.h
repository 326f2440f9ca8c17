// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/ProjectRows.h"

#include <QRect>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QTableWidget;
class QWidget;

// What the two list windows share: a read-only text grid in "Courier New" 8 pt with 20-pixel rows
// whose header is the head row, and the menu "&Ausgabe".

QTableWidget* CreateListGrid(QWidget* parent, const QRect& geometry, const QStringList& heads,
                             const QList<int>& columnWidths);
QStringList GridHeads(const QTableWidget* grid);
// Table rows 0 .. count - 1 as texts; a cell without item is empty.
QList<TGridRow> GridRows(const QTableWidget* grid, int count);
TGridRow GridRow(const QTableWidget* grid, int row);
// Writes rows into table rows 0 .. rows.size() - 1; the cells are read-only.
void SetGridRows(QTableWidget* grid, const QList<TGridRow>& rows);

// Widens every column whose head or texts need more room than its designed width (desktop fonts
// are wider than the design's), never narrows one, and grows the grid, its window and the menu bar
// by as much (the window stays resizable). Returns the pixels added.
int WidenGridToContents(QTableWidget* grid, QWidget* window, QMenuBar* menuBar);

// The window's menu bar "MainMenu1" with the menu "&Ausgabe" ("Ausgabe1").
QMenu* CreateAusgabeMenu(QWidget* window, QMenuBar*& menuBar);

// "&Aktualisieren" with F5 at the end of the menu: the list windows' refresh.
QAction* AddRefreshAction(QWidget* window, QMenu* menu);

// Whether any of the texts contains filter, letter case ignored; an empty filter lets all through.
bool RowMatchesFilter(const QStringList& texts, const QString& filter);
// The filter field "edFilter" with its label "Suchen:" ("laFilter"), for the window's layout.
QLineEdit* CreateFilterField(QWidget* window, QLabel*& label);
// Hides the table rows 0 .. count - 1 that do not match filter and shows the others; the rows
// after them (empty) stay shown. Returns how many of the count are shown.
int FilterGridRows(QTableWidget* grid, int count, const QString& filter);
// The texts of the table rows 0 .. count - 1 not hidden.
QList<TGridRow> ShownGridRows(const QTableWidget* grid, int count);
