// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TNDK;
class TProject;
class TProjectList;

// The project list's table as texts: nine cells per project, in the column order of the window.
// Number cells carry the blanks of their fixed-width formats; printing and export use the texts
// exactly as shown.
using TGridRow = QStringList;

inline constexpr int ProjectColumnCount = 9;

// " angelegt am", " Mitglieder", ...: the heads of the nine columns, with their leading blanks.
QStringList ProjectListHeads();

// The nine cell texts of one project. Statistics are used as they stand; the window opens only
// once every record is scanned. memberCount: the group's member count.
TGridRow ProjectRowTexts(const TProject& project, int memberCount);

// The rows of every catalogue entry, in catalogue order, with each group's member count.
QList<TGridRow> BuildProjectRows(const TProjectList& projects, TNDK& ndk);

// How a column's cells are compared when the table is sorted by it.
enum class TSortKind { Text, Date, Integer, Decimal };
TSortKind SortKindOf(int column); // throws ERangeError outside 0..8

// A cell read as its column's kind. Text: upper-cased a-z only, compared by character code
// (so "Ä" follows "Z"). Dates and numbers: an empty or blank cell is day 0 / 0; in the decimal
// column it is -1. Throws EVelmoraError naming the text when a cell is no value of its kind.
struct TSortKey
{
    QString Text;
    double Number = 0;
    bool operator<(const TSortKey& other) const
    {
        return Text == other.Text ? Number < other.Number : Text < other.Text;
    }
};
TSortKey ReadSortKey(TSortKind kind, const QString& cell);

// Sorts rows ascending by column, keeping the order of rows with equal keys. Every key is read
// before any row moves: when a cell cannot be read the rows stay as they were and the error is
// thrown.
void SortRowsByColumn(QList<TGridRow>& rows, int column);
