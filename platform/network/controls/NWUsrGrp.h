// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

// The user-and-group control and its objects. Names are full directory names.
//
// Threads: main thread only, like the control. Failures: EVelmoraError naming the user,
// group or container.

// One member of a group. A plain value.
struct TNWMemberItem
{
    QString FullName; // the member's full name
    QString Text; // what a list shows for it (the backend's choice, e.g. the full name)
};

class INWGroupMembers
{
public:
    virtual ~INWGroupMembers() = default;
    virtual int Count() = 0;
    // 0-based; throws ERangeError outside 0 .. Count() - 1.
    virtual TNWMemberItem Item(int index) = 0;
};

class INWGroup
{
public:
    virtual ~INWGroup() = default;
    // The members as the group records them at the time of the call.
    virtual std::unique_ptr<INWGroupMembers> Members() = 0;
    // Adds the users (full names, none a member yet) in one change where the network can, and
    // returns true; false where it cannot, nothing changed (INWMemberships::Add one by one then).
    virtual bool AddMembers(const QStringList& userFullNames)
    {
        Q_UNUSED(userFullNames);
        return false;
    }
};

// A user's group memberships. Recorded on both the user and the group when the user's
// Update() runs (the backend may write earlier; callers always call Update()).
class INWMemberships
{
public:
    virtual ~INWMemberships() = default;
    // Throws when the group does not exist or the user already is a member.
    virtual void Add(const QString& groupFullName) = 0;
    // Throws when the group does not exist or the user is no member of it.
    virtual void Remove(const QString& groupFullName) = 0;
};

class INWUser
{
public:
    virtual ~INWUser() = default;
    virtual std::unique_ptr<INWMemberships> Memberships() = 0;
    // Commits the membership changes.
    virtual void Update() = 0;
};

// Creates groups below the container named by the control's FullName.
class INWGroups
{
public:
    virtual ~INWGroups() = default;
    // Creates the group of that full name and returns it; throws when its container does not
    // exist or an object of that name already does.
    virtual std::unique_ptr<INWGroup> Add(const QString& groupFullName) = 0;
    // Creates the group with its members (full names) and values (attribute, value: "Owner",
    // "Description") in one change where the network can, and returns true; false where it cannot,
    // having made nothing, so that the caller makes it with Add and sets them one by one.
    virtual bool AddWhole(const QString& groupFullName, const QStringList& members,
                          const QList<std::pair<QString, QString>>& values)
    {
        Q_UNUSED(groupFullName);
        Q_UNUSED(members);
        Q_UNUSED(values);
        return false;
    }
};

class INWUsrGrp
{
public:
    virtual ~INWUsrGrp() = default;

    // Initially the tree root of the backend's default tree.
    virtual QString FullName() const = 0;
    // Throws when no object of that name exists; FullName is unchanged then.
    virtual void SetFullName(const QString& fullName) = 0;

    virtual std::unique_ptr<INWGroups> Groups() = 0;
    // Throw when the name names no user / no group.
    virtual std::unique_ptr<INWUser> FindUser(const QString& fullName) = 0;
    virtual std::unique_ptr<INWGroup> FindGroup(const QString& fullName) = 0;
};
