// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// velmora-cli apply: a CSV file of project changes, each row run as the command of its action
// (create, delete, owner, space, members add/remove), so that a row is refused, checked and taken
// back exactly as the command alone would be. Columns in cli/README.md.

// The file's text: UTF-8 (a byte order mark dropped) when it is valid UTF-8, else Windows-1252,
// what a spreadsheet saves as "CSV" on a German Windows.
QString DecodeCsvText(const QByteArray& bytes);

// Records of a CSV text separated by sep: quoted fields may hold the separator, doubled quotes
// and line breaks. Line: the file line a record starts on (1 the first).
struct TCsvRecord
{
    int Line = 0;
    QStringList Fields;
};
QList<TCsvRecord> ParseCsv(const QString& text, QChar sep);

// ';' when the header line holds one, else ','.
QChar DetectCsvSeparator(const QString& text);

// The users of a users cell: names separated by blanks or "|"; a name in double or single quotes
// keeps its blanks ("Ünal Çelik.5a.Schueler.SCHULE").
QStringList SplitUsersCell(const QString& cell);

// One row of the file by column.
struct TApplyRow
{
    int Line = 0;
    QString Action;
    QString Project;
    QString Owner;
    QString SpaceMb;
    QStringList Users;
    // Blank and "#" rows: skipped.
    bool IsBlank() const;
};

// The rows under the header; throws std::invalid_argument (German text) for a missing or unknown
// column or a header without "action" and "project".
QList<TApplyRow> ReadApplyRows(const QString& text);

// The command a row runs (arguments as on the command line, with --yes where the command asks):
// its options first, the row's cells after "--", never read as options. Throws
// std::invalid_argument for an unknown action or a missing field.
QStringList ApplyRowCommand(const TApplyRow& row);

struct TApplyCounts
{
    int Done = 0;
    int Skipped = 0;
    int Failed = 0;
};

// "Fertig: 5 ausgeführt, 1 übersprungen, 2 fehlgeschlagen"; a dry run says it changed nothing.
QString ApplySummary(const TApplyCounts& counts, bool dryRun);

// What apply needs of the program: running one command (its exit code; the command prints its
// own results and messages), and its streams.
struct TApplyIo
{
    std::function<int(const QStringList& command)> Run;
    std::function<void(const QString&)> Out;
    std::function<void(const QString&)> Err;
    std::function<void(const QString&)> Progress; // only called when someone watches
    // Where set: whether the users of the add rows right after a create row of the same project
    // may go with the create (the project is the runner's to change then and every user is
    // known). They are then made members with the group ("--member"), not one by one.
    std::function<bool(const TApplyRow& create, const QStringList& users)> JoinsCreate;
};

// Runs every row of the decoded text (with dryRun, Run only checks it); a failed row does not
// stop the rows after it. Returns the counts; a bad header throws std::invalid_argument.
TApplyCounts ApplyRows(const QString& text, bool dryRun, const TApplyIo& io);
