// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Apply.h"

#include <QStringDecoder>
#include <algorithm>
#include <stdexcept>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned codes stay as they are.
constexpr char16_t kCp1252High[32]
    = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte becomes exactly one QChar, so the text is as long as the byte array; bytes below 0x80
// and from 0xA0 up keep the same code point.
QString FromWindows1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The index b - 0x80 runs from 0 to 31, matching the table's 32 entries.
        text.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b)));
    }
    return text;
}

[[noreturn]] void Invalid(const QString& text)
{
    // toStdString encodes as UTF-8 and InvalidText decodes the same way, so German messages
    // survive the trip through std::invalid_argument.
    throw std::invalid_argument(text.toStdString());
}

QString InvalidText(const std::invalid_argument& e)
{
    return QString::fromStdString(e.what());
}

// The order matters: ReadApplyRows uses positions 0..4 for action, project, owner, space_mb and
// users.
const QStringList kColumns = {QStringLiteral("action"), QStringLiteral("project"), QStringLiteral("owner"),
                              QStringLiteral("space_mb"), QStringLiteral("users")};

QString Require(const QString& value, const char* column, const QString& action)
{
    // The value comes back unchanged, so callers can check it and use it in one expression; the
    // message names the action and the missing column.
    if (value.isEmpty())
        Invalid(QStringLiteral("%1 braucht die Spalte %2").arg(action, QLatin1String(column)));
    return value;
}

} // namespace

QStringList SplitUsersCell(const QString& cell)
{
    QStringList users;
    QString user;
    bool any = false; // a quoted empty name is a name too, and refused as unknown
    QChar quote;
    // quote holds the character that opened the name, so the other kind of quote inside it is kept
    // as text, and an unclosed quote runs to the end of the cell.
    for (const QChar c : cell) {
        if (!quote.isNull()) {
            // Quotes do not delimit names: text before or after a quoted part joins the same name,
            // so ab"c d" gives the single name "abc d".
            if (c == quote)
                quote = QChar();
            else
                user.append(c);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            any = true;
        } else if (c.isSpace() || c == QLatin1Char('|')) {
            if (any)
                users.append(user);
            user.clear();
            any = false;
        } else {
            user.append(c);
            any = true;
        }
    }
    // The last name has no separator after it and is added here; an empty cell gives an empty
    // list, while "" gives one empty name.
    if (any)
        users.append(user);
    return users;
}

QString DecodeCsvText(const QByteArray& bytes)
{
    // A stateless decoder sees the whole byte array in one call, so hasError covers every byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // A single invalid sequence anywhere sends the whole file to Windows-1252, and the byte order
    // mark check below runs only for UTF-8.
    if (utf8.hasError())
        return FromWindows1252(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QChar DetectCsvSeparator(const QString& text)
{
    // Only the first line is looked at, and a ';' there, even inside quotes, makes ';' the
    // separator for the whole file.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return text.left(end < 0 ? text.size() : end).contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
}

QList<TCsvRecord> ParseCsv(const QString& text, QChar sep)
{
    QList<TCsvRecord> records;
    TCsvRecord record {1, {}};
    QString field;
    bool quoted = false;
    bool any = false; // something on the record's line, so that a last line without a break counts
    int line = 1;
    // The next record starts at line as it stands after the increment, which is the line after the
    // break.
    const auto endRecord = [&] {
        record.Fields.append(field);
        field.clear();
        records.append(record);
        record = {line, {}};
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes, the separator and line breaks are field text, and a doubled quote adds
        // one quote and skips the second.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A break inside quotes advances the line count without ending the record, so
                // later records keep their true file line.
                if (c == QLatin1Char('\n'))
                    ++line;
                field.append(c);
            }
            continue;
        }
        // A quote opens quoted mode anywhere, even in the middle of a field, and its characters
        // join that field.
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == sep) {
            record.Fields.append(field);
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n')) {
            ++line;
            endRecord();
        } else if (c != QLatin1Char('\r')) {
            field.append(c);
            any = true;
        }
    }
    if (any || !field.isEmpty())
        endRecord();
    return records;
}

bool TApplyRow::IsBlank() const
{
    // ReadApplyRows has already trimmed and lowercased the action, so a cell holding only blanks
    // counts as blank.
    return Action.isEmpty() || Action.startsWith(QLatin1Char('#'));
}

QList<TApplyRow> ReadApplyRows(const QString& text)
{
    const QList<TCsvRecord> records = ParseCsv(text, DetectCsvSeparator(text));
    // Only text that yields no record at all is refused; a header alone gives an empty list of
    // rows.
    if (records.isEmpty())
        Invalid(QStringLiteral("Die Datei ist leer; die erste Zeile nennt die Spalten (action;project;...)"));
    QList<int> columnOf(kColumns.size(), -1);
    const QStringList& heads = records.constFirst().Fields;
    for (qsizetype c = 0; c < heads.size(); ++c) {
        // Heads are matched trimmed and in any case. An empty head leaves its column unread, and a
        // repeated head leaves the later column in effect.
        const QString head = heads.at(c).trimmed().toLower();
        if (head.isEmpty())
            continue;
        const qsizetype known = kColumns.indexOf(head);
        if (known < 0)
            Invalid(
                QStringLiteral("Unbekannte Spalte %1 (bekannt: %2)").arg(head, kColumns.join(QStringLiteral(", "))));
        columnOf[known] = static_cast<int>(c);
    }
    // Only action and project are required; any other missing column reads as empty cells.
    if (columnOf[0] < 0 || columnOf[1] < 0)
        Invalid(QStringLiteral("Die erste Zeile muss die Spalten action und project nennen"));
    QList<TApplyRow> rows;
    for (qsizetype r = 1; r < records.size(); ++r) {
        const TCsvRecord& record = records.at(r);
        const auto cell = [&](int column) {
            const int at = columnOf[column];
            // A record shorter than the header gives empty cells for the missing fields, and
            // fields beyond the header are ignored.
            return at >= 0 && at < record.Fields.size() ? record.Fields.at(at).trimmed() : QString();
        };
        TApplyRow row;
        row.Line = record.Line;
        row.Action = cell(0).toLower();
        row.Project = cell(1);
        row.Owner = cell(2);
        row.SpaceMb = cell(3);
        row.Users = SplitUsersCell(cell(4));
        rows.append(row);
    }
    return rows;
}

QStringList ApplyRowCommand(const TApplyRow& row)
{
    // The row's cells are data: they follow "--", and values are joined to their option, so that
    // none is ever read as an option ("-h", "--container=...").
    const QString end = QStringLiteral("--");
    const QString& a = row.Action;
    // The project is checked before the action is known, so an unknown action with an empty
    // project is reported as a missing project.
    const QString project = Require(row.Project, "project", a);
    // "none" in any case means no limit; any other non-empty text is passed on unchecked.
    const bool noLimit = row.SpaceMb.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
    if (a == QLatin1String("create")) {
        // For example, owner x with space 200 gives create --owner=x --space-mb=200 --yes -- p; an
        // empty space cell adds neither option.
        QStringList command {QStringLiteral("create"), QStringLiteral("--owner=") + Require(row.Owner, "owner", a)};
        if (noLimit)
            command << QStringLiteral("--no-limit");
        else if (!row.SpaceMb.isEmpty())
            command << QStringLiteral("--space-mb=") + row.SpaceMb;
        return command << QStringLiteral("--yes") << end << project;
    }
    if (a == QLatin1String("delete"))
        return {QStringLiteral("delete"), QStringLiteral("--yes"), end, project};
    if (a == QLatin1String("owner"))
        return {QStringLiteral("owner"), QStringLiteral("--yes"), end, project, Require(row.Owner, "owner", a)};
    if (a == QLatin1String("space")) {
        Require(row.SpaceMb, "space_mb", a);
        return {QStringLiteral("space"), noLimit ? QStringLiteral("--none") : QStringLiteral("--mb=") + row.SpaceMb,
                end, project};
    }
    if (a == QLatin1String("add") || a == QLatin1String("remove")) {
        if (row.Users.isEmpty())
            Invalid(QStringLiteral("%1 braucht die Spalte users").arg(a));
        // The action word itself follows "--", then the project and the users, e.g. members -- add
        // p u1 u2.
        return QStringList {QStringLiteral("members"), end, a, project} + row.Users;
    }
    Invalid(QStringLiteral("Unbekannte Aktion %1 (create, delete, owner, space, add oder remove)").arg(a));
}

QString ApplySummary(const TApplyCounts& counts, bool dryRun)
{
    if (dryRun)
        return QStringLiteral("Probelauf, nichts geändert: %1 auszuführen, %2 übersprungen, %3 fehlerhaft")
            .arg(counts.Done)
            .arg(counts.Skipped)
            .arg(counts.Failed);
    return QStringLiteral("Fertig: %1 ausgeführt, %2 übersprungen, %3 fehlgeschlagen")
        .arg(counts.Done)
        .arg(counts.Skipped)
        .arg(counts.Failed);
}

namespace {

// The add rows right after rows[index], a create, that go with it: as many as name its project
// and users that io.JoinsCreate lets join.
QList<TApplyRow> JoiningAddRows(const QList<TApplyRow>& rows, qsizetype index, const TApplyIo& io)
{
    // Only a create row can collect add rows, and only when io provides JoinsCreate.
    const TApplyRow& create = rows.at(index);
    if (!io.JoinsCreate || create.Action != QLatin1String("create"))
        return {};
    QList<TApplyRow> adds;
    QStringList users;
    for (qsizetype i = index + 1; i < rows.size(); ++i) {
        const TApplyRow& row = rows.at(i);
        // Collecting stops at the first row that is not an add with users for the same project,
        // compared in any case; a blank row also ends it.
        if (row.Action != QLatin1String("add") || row.Users.isEmpty()
            || row.Project.compare(create.Project, Qt::CaseInsensitive) != 0)
            break;
        adds.append(row);
        users += row.Users;
    }
    // JoinsCreate judges the users of all collected rows together, and a refusal returns none of
    // the rows.
    if (adds.isEmpty() || !io.JoinsCreate(create, users))
        return {};
    return adds;
}

} // namespace

TApplyCounts ApplyRows(const QString& text, bool dryRun, const TApplyIo& io)
{
    const QList<TApplyRow> rows = ReadApplyRows(text);
    TApplyCounts counts;
    // The progress total is the file line of the last row, not the row count, because quoted
    // breaks make some rows span several lines.
    const int last = rows.isEmpty() ? 0 : rows.constLast().Line;
    const auto counted = [&](int line, int code) {
        if (code == 0) {
            ++counts.Done;
            return;
        }
        io.Err(QStringLiteral("Zeile %1").arg(line)
               + (dryRun ? QStringLiteral(": würde fehlschlagen (%1)") : QStringLiteral(": fehlgeschlagen (%1)"))
                     .arg(code));
        ++counts.Failed;
    };
    // When a create that printed its add rows fails, those rows later run on their own without
    // being printed again.
    qsizetype echoedUpTo = -1; // rows whose command is printed already
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const TApplyRow& row = rows.at(index);
        const QString at = QStringLiteral("Zeile %1").arg(row.Line);
        if (io.Progress)
            io.Progress(QStringLiteral("%1 von %2").arg(at).arg(last));
        // Blank and comment rows count as skipped and never reach Run.
        if (row.IsBlank()) {
            ++counts.Skipped;
            continue;
        }
        QStringList command;
        try {
            command = ApplyRowCommand(row);
        } catch (const std::invalid_argument& e) {
            // A row whose command cannot be built counts as failed, and the loop goes on with the
            // next row.
            io.Err(at + QStringLiteral(": ") + InvalidText(e));
            ++counts.Failed;
            continue;
        }
        // A dry run runs the row's checks as well: only the writing is left out.
        if (index > echoedUpTo)
            io.Out(at + (dryRun ? QStringLiteral(": velmora-cli ") : QStringLiteral(": "))
                   + command.join(QLatin1Char(' ')));
        // Members added right after a create are made with the group, in the same change.
        const QList<TApplyRow> joining = dryRun ? QList<TApplyRow>() : JoiningAddRows(rows, index, io);
        for (const TApplyRow& add : std::as_const(joining)) {
            io.Out(QStringLiteral("Zeile %1: ").arg(add.Line) + ApplyRowCommand(add).join(QLatin1Char(' ')));
            for (const QString& user : add.Users)
                command.insert(command.indexOf(QStringLiteral("--")), QStringLiteral("--member=") + user);
        }
        echoedUpTo = std::max(echoedUpTo, index + joining.size());
        const int code = io.Run(command);
        // The create's own line is counted first; if it fails, only that line is reported.
        counted(row.Line, code);
        // A create that failed made nothing: its add rows run on their own, as they would have.
        if (code == 0) {
            for (const TApplyRow& add : std::as_const(joining))
                counted(add.Line, code);
            // Skipping the joined rows keeps them from running twice; after a failure, index stays
            // put, so the loop reaches them next.
            index += joining.size();
        }
    }
    return counts;
}
