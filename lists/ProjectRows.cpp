// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/ProjectRows.h"

#include "directory/ndk_u.h"
#include "main/Catalogue.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <numeric>

namespace {
QString IntText(qint64 value, int width)
{
    // rightJustified pads on the left but does not cut a longer number, so 42 at width 6 becomes
    // four blanks and "42", and a seven-digit value keeps all its digits.
    return QString::number(value).rightJustified(width, QLatin1Char(' '));
}

// "%10.2f": a decimal comma, no thousands separator.
QString DecimalText(double value, int width)
{
    // Made once: a locale is looked up on every construction, and a list formats thousands.
    static const QLocale locale = [] {
        // The program locale's decimal separator is kept and only grouping is switched off. For
        // example, 1234.5 at width 10 becomes three blanks and "1234,50".
        QLocale german = ProgramLocale();
        german.setNumberOptions(QLocale::OmitGroupSeparator);
        return german;
    }();
    return locale.toString(value, 'f', 2).rightJustified(width, QLatin1Char(' '));
}

QString UpperAscii(const QString& text)
{
    // Only a to z are raised, so umlauts and other letters keep their codes and sort after "Z".
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

// Number cells allow leading blanks only, as they are written.
QString WithoutLeadingBlanks(const QString& cell)
{
    qsizetype i = 0;
    // Only spaces are skipped. A tab or a trailing blank stays in the text and makes the number
    // parse below fail.
    while (i < cell.size() && cell.at(i) == QLatin1Char(' '))
        ++i;
    return cell.mid(i);
}
} // namespace

QStringList ProjectListHeads()
{
    return {QStringLiteral("Projektname"), QStringLiteral("Eigentümer"), QStringLiteral(" angelegt am"),
            QStringLiteral(" Mitglieder"), QStringLiteral(" Ordner"),    QStringLiteral(" Dateien"),
            QStringLiteral(" Größe / MB"), QStringLiteral(" max. MB"),   QStringLiteral(" letzte Änd.")};
}

TGridRow ProjectRowTexts(const TProject& project, int memberCount)
{
    // The limit is read once so the zero test and the division below use the same value.
    const qint32 spaceLimitKB = project.SpaceLimitKB.load();
    // A project without files shows 0 MB whatever TotalSize holds. Otherwise bytes are divided by
    // 1048576, so 3145728 bytes are shown as "3,00".
    const double sizeMB = project.FileCount != 0 ? static_cast<double>(project.TotalSize) / 1048576.0 : 0.0;
    // Integer division truncates the limit: 1536 KB shows as 1 MB. A limit of 0 and a LastChange
    // of 0 both leave their cells empty.
    return {project.Name,
            project.OwnerName,
            QStringLiteral("  ") + DateToStr(project.Created),
            IntText(memberCount, 6),
            IntText(project.FolderCount, 5),
            IntText(project.FileCount, 6),
            DecimalText(sizeMB, 10),
            spaceLimitKB != 0 ? IntText(spaceLimitKB / 1024, 8) : QString(),
            project.LastChange != 0 ? QStringLiteral("   ") + DateToStr(project.LastChange) : QString()};
}

QList<TGridRow> BuildProjectRows(const TProjectList& projects, TNDK& ndk)
{
    QList<TGridRow> rows;
    // One snapshot is taken so that every row comes from the same state of the catalogue.
    const QList<TProjectPtr> snapshot = projects.Snapshot();
    rows.reserve(snapshot.size());
    // One question per container of the groups; a group the answer leaves out is asked for itself.
    QHash<QString, QHash<QString, int>> countsByContainer;
    for (const TProjectPtr& project : snapshot) {
        const QString& group = project->GroupFullName;
        // The container is the part before the last backslash. A group without a backslash, or
        // with its only backslash in front, has split <= 0 and is asked for by itself.
        const qsizetype split = group.lastIndexOf(QLatin1Char('\\'));
        int count = -1;
        if (split > 0) {
            const QString container = group.left(split);
            auto counts = countsByContainer.find(container);
            if (counts == countsByContainer.end())
                counts = countsByContainer.insert(container, ndk.GroupMemberCounts(container));
            // -1 marks a group the container's answer does not list, which then falls back to
            // GroupMemberCount for that group.
            count = counts->value(group, -1);
        }
        rows.append(ProjectRowTexts(*project, count >= 0 ? count : ndk.GroupMemberCount(group)));
    }
    return rows;
}

TSortKind SortKindOf(int column)
{
    switch (column) {
    case 0:
    case 1:
        return TSortKind::Text;
    case 2:
    case 8:
        return TSortKind::Date;
    case 3:
    case 4:
    case 5:
    case 7:
        return TSortKind::Integer;
    case 6:
        return TSortKind::Decimal;
    default:
        throw ERangeError();
    }
}

TSortKey ReadSortKey(TSortKind kind, const QString& cell)
{
    TSortKey key;
    if (kind == TSortKind::Text) {
        key.Text = UpperAscii(cell);
        return key;
    }
    const QString value = WithoutLeadingBlanks(cell);
    // A cell of blanks only counts as empty: a missing date is written as its leading blanks.
    if (value.isEmpty()) {
        // Sorting on the size column puts blank cells before any shown "0,00", since -1 is less
        // than 0.
        key.Number = kind == TSortKind::Decimal ? -1 : 0;
        return key;
    }
    bool ok = false;
    switch (kind) {
    case TSortKind::Date:
        key.Number = StrToDate(value);
        return key;
    case TSortKind::Integer:
        // After the leading blanks are removed, any other text such as a trailing blank or a
        // letter fails base-10 parsing and throws with the cell as written.
        key.Number = value.toLongLong(&ok, 10);
        if (!ok)
            throw EVelmoraError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(cell));
        return key;
    case TSortKind::Decimal:
        // Parsing uses the program locale, so the comma that DecimalText writes is read back as
        // the decimal point.
        key.Number = ProgramLocale().toDouble(value, &ok);
        if (!ok)
            throw EVelmoraError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(cell));
        return key;
    case TSortKind::Text:
        break;
    }
    // This line is reached for no kind: Text returns above and every other kind returns in the
    // switch.
    return key;
}

void SortRowsByColumn(QList<TGridRow>& rows, int column)
{
    const TSortKind kind = SortKindOf(column);
    QList<TSortKey> keys;
    keys.reserve(rows.size());
    for (const TGridRow& row : std::as_const(rows))
        keys.append(ReadSortKey(kind, column < row.size() ? row.at(column) : QString()));

    QList<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted instead of rows so each key stays paired with its row. All keys are read
    // in the loop above, so a throw there happens before any row moves.
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });

    QList<TGridRow> sorted;
    sorted.reserve(rows.size());
    for (qsizetype i : std::as_const(order))
        sorted.append(std::move(rows[i]));
    rows = std::move(sorted);
}
