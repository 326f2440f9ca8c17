// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/MemberRows.h"

#include "main/Catalogue.h"
#include "settings/Settings.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <optional>

QStringList MemberListHeads()
{
    return {QStringLiteral(" Nr."), QStringLiteral(" Klasse"), QStringLiteral(" Name"), QStringLiteral(" Anmeldename")};
}

// Rank leads the key, so with ranks 0 to 2 the owner sorts before members of the owners'
// container, and they sort before everyone else. The "#" marks keep the class, name and login
// apart, so "7a#Müller, Anna#amueller#" follows rank "1" to give "17a#Müller, Anna#amueller#".
QString TMemberInfo::SortKey() const
{
    return QString::number(Rank) + ClassName + QLatin1Char('#') + Surname + QStringLiteral(", ") + GivenName
        + QLatin1Char('#') + LoginName + QLatin1Char('#');
}

QString MemberLoginName(const QString& dottedName)
{
    const qsizetype dot = dottedName.indexOf(QLatin1Char('.'));
    // For "cmeier.7b.schule" this is "cmeier".
    return dot < 0 ? QString() : dottedName.left(dot);
}

QString MemberClassName(const QString& dottedName)
{
    const QStringList parts = dottedName.split(QLatin1Char('.'));
    // At least three parts are needed, so "cmeier.7b" yields no class even though it has a second
    // part.
    return parts.size() >= 3 ? parts.at(1) : QString();
}

int MemberRank(const QString& loginName, const QString& className, const QString& ownerName,
               const QString& ownersContainer)
{
    // The owner test comes first, so the owner ranks 0 even when its class matches the owners'
    // container.
    if (loginName.compare(ownerName, Qt::CaseInsensitive) == 0)
        return 0;
    if (className.compare(ownersContainer, Qt::CaseInsensitive) == 0)
        return 1;
    return 2;
}

QList<TGridRow> MemberTableRows(QList<TMemberInfo> members)
{
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Each member's collation key is built once here, so the sort compares prepared keys and does
    // not collate the strings again on every comparison.
    QList<QCollatorSortKey> keys;
    keys.reserve(members.size());
    for (const TMemberInfo& m : std::as_const(members))
        keys.append(collator.sortKey(m.SortKey()));
    // The sort runs over indices, so keys[i] and members[i] stay paired. stable_sort leaves
    // members with equal keys in their input order.
    QList<qsizetype> order(members.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });

    QList<TGridRow> rows;
    rows.reserve(members.size());
    int number = 0;
    for (qsizetype i : std::as_const(order)) {
        const TMemberInfo& m = members[i];
        // The number is padded to three places (7 gives "  7"), and longer numbers are not cut.
        // The leading blanks match those of MemberListHeads.
        rows.append({QString::number(++number).rightJustified(3, QLatin1Char(' ')), QLatin1Char(' ') + m.ClassName,
                     QLatin1Char(' ') + m.Surname + QStringLiteral(", ") + m.GivenName,
                     QLatin1Char(' ') + m.LoginName});
    }
    return rows;
}

QList<TMemberInfo> ReadMembers(const TNDSList& entries, const QString& ownerName, TNDK& ndk)
{
    // The container is looked up only when the first non-owner member appears. A list holding only
    // the owner never reads Settings() or calls GetShortName.
    std::optional<QString> ownersContainer;
    QList<TMemberInfo> members;
    members.reserve(entries.size());
    for (const TNDSItem& entry : entries) {
        TMemberInfo m;
        m.LoginName = MemberLoginName(entry.Text);
        m.ClassName = MemberClassName(entry.Text);
        m.Surname = ndk.GetFieldValue(entry.Object.EntryName, QStringLiteral("Surname"));
        m.GivenName = ndk.GetFieldValue(entry.Object.EntryName, QStringLiteral("Given Name"));
        if (m.LoginName.compare(ownerName, Qt::CaseInsensitive) == 0) {
            // The owner gets 0 here directly, which is what MemberRank would give, without needing
            // the container name.
            m.Rank = 0;
        } else {
            if (!ownersContainer)
                ownersContainer = ndk.GetShortName(Settings().OwnerOU);
            m.Rank = MemberRank(m.LoginName, m.ClassName, ownerName, *ownersContainer);
        }
        members.append(m);
    }
    return members;
}

TNDSList MemberListEntries(TNDK& ndk, const QString& group)
{
    TNDSList members;
    ndk.ListGroupMembers(group, members);
    for (TNDSItem& member : members)
        member.Text = TNDK::FullNameToDN(member.Object.EntryName);
    // Members with equal dotted names keep the order ListGroupMembers returned them in.
    std::stable_sort(members.begin(), members.end(),
                     [](const TNDSItem& a, const TNDSItem& b) { return ProjectNameLess(a.Text, b.Text); });
    return members;
}
