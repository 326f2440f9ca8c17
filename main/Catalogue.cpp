// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/Catalogue.h"

#include "platform/core/Errors.h"

#include <algorithm>

// A case-insensitive comparison, so "alpha" sorts before "Beta".
bool ProjectNameLess(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

bool IsProjectVisibleTo(const QString& ownerAttribute, const QString& loginName, bool administrator)
{
    // Administrators see every project. Otherwise the owner name and the login name must be equal
    // after upper-casing both.
    return administrator || ownerAttribute.toUpper() == loginName.toUpper();
}

bool IsProjectVisibleTo(const QStringList& owners, const QString& loginName, bool administrator)
{
    // An administrator sees every project; otherwise one matching name among the owners is enough,
    // and an empty list shows nothing.
    return administrator || std::any_of(owners.begin(), owners.end(), [&](const QString& owner) {
               return IsProjectVisibleTo(owner, loginName, false);
           });
}

QString ProjectInfoText(const QString& name, const QString& dateCaption, const QString& ownerCaption, int memberCount,
    const TProject* project)
{
    // A missing or not yet scanned project gets a waiting notice instead of figures; like the full
    // text, its lines are joined with carriage returns.
    if (!project || !project->IsScanned()) {
        return QStringList({QStringLiteral("Berechnungen für dieses Projekt"),
                               QStringLiteral("sind noch nicht abgeschlossen"), QString(),
                               QStringLiteral("warten Sie das Ende der Berechnungen"),
                               QStringLiteral("ab und rufen Sie die Info später ab.")})
            .join(QLatin1Char('\r'));
    }
    // Plain numbers as the message always showed them: a decimal comma, no grouping.
    QLocale locale = ProgramLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QStringList lines = {QStringLiteral("Projekt ") + name, QString(), dateCaption, ownerCaption,
        QString::number(memberCount) + QStringLiteral(" Mitglieder"), QString()};
    // The threshold is a million bytes while the unit is 2^20: 1000001 bytes show as 0,95 MByte.
    if (project->TotalSize > 1000000)
        lines << locale.toString(static_cast<double>(project->TotalSize) / 1048576.0, 'f', 2) + QStringLiteral(" MByte");
    else
        lines << QString::number(project->TotalSize) + QStringLiteral(" Byte");
    lines << QStringLiteral("in ") + QString::number(project->FolderCount) + QStringLiteral(" Unterverzeichnissen");
    lines << QStringLiteral("mit ") + QString::number(project->FileCount) + QStringLiteral(" Dateien");
    lines << QString();
    // The last change is shown only when the folder holds files; otherwise the line stays empty.
    lines << (project->FileCount > 0 ? QStringLiteral("letzte Änderung am ") + DateToStr(project->LastChange) : QString());
    const int limit = project->SpaceLimitKB.load();
    // The limit is divided by 1024 with integer division, so 1536 KB show as "1 MByte".
    lines << (limit != 0 ? QStringLiteral("Platzbeschränkung: ") + QString::number(limit / 1024) + QStringLiteral(" MByte")
                         : QStringLiteral("keine Platzbeschränkung"));
    return lines.join(QLatin1Char('\r'));
}

QString CatalogueProgressText(int current, int total)
{
    const QLocale locale = ProgramLocale();
    // Both numbers use the program locale's formatting, including its digit grouping.
    return QStringLiteral("Projekt ") + locale.toString(current) + QStringLiteral(" von ") + locale.toString(total);
}

namespace {
// Below 1 MiB, the size is rounded up to whole KB, so 1 byte shows "1 KB" and 0 shows "0 KB".
// Larger sizes get one decimal in MB, or in GB from 2^30 bytes upward.
QString SizeText(qint64 bytes)
{
    const QLocale locale = ProgramLocale();
    constexpr double KB = 1024.0;
    const double value = static_cast<double>(bytes);
    if (bytes < 1024 * 1024)
        return locale.toString((bytes + 1023) / 1024) + QStringLiteral(" KB"); // a started KB counts
    const bool giga = bytes >= qint64(1024) * 1024 * 1024;
    QString number = locale.toString(value / (giga ? KB * KB * KB : KB * KB), 'f', 1);
    // The suffix is built from the locale's decimal point, so a trailing ".0" or ",0" is removed
    // whichever separator the locale uses: 2097152 bytes show "2 MB" and 1572864 bytes show "1,5
    // MB" with a decimal comma.
    const QString zero = locale.decimalPoint() + QLatin1Char('0');
    if (number.endsWith(zero))
        number.chop(zero.size());
    return number + (giga ? QStringLiteral(" GB") : QStringLiteral(" MB"));
}
} // namespace

QString SpaceUsageText(qint64 totalBytes, qint32 limitKB)
{
    QString text = QStringLiteral("Belegt: ") + SizeText(totalBytes);
    if (limitKB <= 0)
        return text;
    const qint64 limitBytes = qint64(limitKB) * 1024;
    // Truncating integer percent: 921600 bytes of a 1000 KB limit (1024000 bytes) give 90.
    const qint64 percent = totalBytes * 100 / limitBytes;
    return text + QStringLiteral(" von ") + SizeText(limitBytes) + QStringLiteral(" (")
        + ProgramLocale().toString(percent) + QStringLiteral(" %)");
}

bool IsOverSpaceLimit(qint64 totalBytes, qint32 limitKB)
{
    // Strictly greater than the limit: a folder exactly at the limit is not over it, and a limit
    // of zero or less is never exceeded.
    return limitKB > 0 && totalBytes > qint64(limitKB) * 1024;
}

int TProjectList::Count() const
{
    // Every member takes m_lock for its whole body, so each single call sees a consistent list.
    QMutexLocker lock(&m_lock);
    return static_cast<int>(m_items.size());
}

TProjectPtr TProjectList::At(int index) const
{
    QMutexLocker lock(&m_lock);
    if (index < 0 || index >= m_items.size())
        throw ERangeError();
    return m_items.at(index);
}

int TProjectList::IndexOf(const QString& name) const
{
    QMutexLocker lock(&m_lock);
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TProjectPtr TProjectList::Find(const QString& name) const
{
    const int i = IndexOf(name);
    // Returns null when no project has the name, compared case-insensitively.
    return i < 0 ? nullptr : At(i);
}

int TProjectList::Add(TProjectPtr project)
{
    QMutexLocker lock(&m_lock);
    // upper_bound places a new project after any entries whose names compare equal, so the list
    // stays sorted by ProjectNameLess and equal names keep the order they were added in. The
    // returned index is where the project now sits.
    const auto pos = std::upper_bound(m_items.begin(), m_items.end(), project,
        [](const TProjectPtr& a, const TProjectPtr& b) { return ProjectNameLess(a->Name, b->Name); });
    const int index = static_cast<int>(pos - m_items.begin());
    m_items.insert(index, std::move(project));
    return index;
}

void TProjectList::Delete(int index)
{
    QMutexLocker lock(&m_lock);
    if (index < 0 || index >= m_items.size())
        throw ERangeError();
    m_items.removeAt(index);
}

void TProjectList::Clear()
{
    QMutexLocker lock(&m_lock);
    m_items.clear();
}

QList<TProjectPtr> TProjectList::Snapshot() const
{
    QMutexLocker lock(&m_lock);
    // Returns a copy of the pointer list made under the lock, so the caller can walk it without
    // holding the lock while other threads add or delete.
    return m_items;
}

bool TProjectList::AllScanned() const
{
    QMutexLocker lock(&m_lock);
    // An empty catalogue counts as fully scanned.
    return std::all_of(m_items.begin(), m_items.end(), [](const TProjectPtr& p) { return p->IsScanned(); });
}
