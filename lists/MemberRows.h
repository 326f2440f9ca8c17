// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"
#include "lists/ProjectRows.h"

#include <QString>

// " Nr.", " Klasse", " Name", " Anmeldename".
QStringList MemberListHeads();

// What the member list shows of one member, derived from its dotted name
// ("login.class.containers...") and its two name attributes.
struct TMemberInfo
{
    QString LoginName; // before the first "."; empty without "."
    QString ClassName; // the second component; empty with fewer than three
    QString Surname;
    QString GivenName;
    int Rank = 2; // 0 the owner, 1 a member of the owners' container, 2 anyone else

    // rank, class, "#", name, "#", login, "#": the order of the table.
    QString SortKey() const;
};

QString MemberLoginName(const QString& dottedName);
QString MemberClassName(const QString& dottedName);
// ownerName and ownersContainer (short name of OwnerOU) are compared with letter case ignored.
int MemberRank(const QString& loginName, const QString& className, const QString& ownerName,
               const QString& ownersContainer);

// Orders members by SortKey with the German collation, letter case ignored; members with equal
// keys keep their order. Returns the numbered rows of the table: "%3d", then " " + class,
// " " + surname + ", " + given name, " " + login.
QList<TGridRow> MemberTableRows(QList<TMemberInfo> members);

// Reads each member's "Surname" and "Given Name" (empty when unreadable) and ranks it against
// the owner and the short name of Settings().OwnerOU, read once.
QList<TMemberInfo> ReadMembers(const TNDSList& entries, const QString& ownerName, TNDK& ndk);

// The members of a group as the member list window is given them by the member page: each
// member's dotted name as its text, its full name attached, in the page's order (dotted names
// as the project list orders names).
TNDSList MemberListEntries(TNDK& ndk, const QString& group);
