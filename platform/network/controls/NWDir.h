// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// The directory control and the objects it hands out. Directory names are full names
// ("NDS:\\TREE\O\OU\name"); letter case is ignored when names are compared.
//
// Threads: an INWDir and everything it returns belong to the thread that uses them; TNDK uses
// them on the main thread only. Failures: EVelmoraError whose text names the entry or attribute.

// One object below a container, as the entries collection lists it. A plain value.
struct TNWEntryItem
{
    QString ShortName; // the object's own name
    QString FullName;
    QString ClassName; // as GetClassName gives it; lets a browse view pick pictures and containers
};

// An object's class description.
class INWClassDescription
{
public:
    virtual ~INWClassDescription() = default;
    // The class name as the directory spells it: "User", "Group", "Organizational Unit", ...
    virtual QString ClassName() const = 0;
};

// The children of a directory object.
class INWEntryChildren
{
public:
    virtual ~INWEntryChildren() = default;
    // Removes the child of that short name. Throws when there is none, or when the child still
    // has children of its own (leaf objects and empty containers only).
    virtual void Remove(const QString& shortName) = 0;
    // Throws what Remove would throw, refusals included, and changes nothing: a caller that must
    // not start a deletion the directory would stop half-way asks first.
    virtual void CheckRemove(const QString& shortName) = 0;
};

// One directory object. Stays bound to the object it was looked up for.
class INWEntry
{
public:
    virtual ~INWEntry() = default;
    virtual std::unique_ptr<INWClassDescription> ClassDescription() = 0;
    virtual std::unique_ptr<INWEntryChildren> Children() = 0;
    // The attribute's value; throws when the entry has no value for it (or the class no such
    // attribute).
    virtual QVariant GetFieldValue(const QString& attribute) = 0;
    // Every value of a multi-valued attribute (an LDAP group may have several owners); empty when
    // there is none. A directory that holds one value per attribute has just GetFieldValue's.
    virtual QStringList GetFieldValues(const QString& attribute)
    {
        try {
            const QVariant value = GetFieldValue(attribute);
            if (value.isNull() || !value.canConvert<QString>())
                return {};
            return {value.toString()};
        } catch (const std::exception&) {
            return {};
        }
    }
    // Sets the attribute's value on this object; it reaches the directory with Update().
    virtual void SetFieldValue(const QString& attribute, const QString& value) = 0;
    // Commits the changes made with SetFieldValue; throws when the directory refuses them.
    virtual void Update() = 0;
};

// The objects directly below a container, restricted by the control's Filters.
class INWEntries
{
public:
    virtual ~INWEntries() = default;
    // Reads the container's children anew; call once before Count and Item.
    virtual void Refresh() = 0;
    virtual int Count() = 0;
    // 0-based; throws ERangeError outside 0 .. Count() - 1.
    virtual TNWEntryItem Item(int index) = 0;
};

// The directory control. Keeps FullName and Filters between calls, as the control did.
class INWDir
{
public:
    virtual ~INWDir() = default;

    // Initially the tree root of the backend's default tree ("NDS:\\" + tree).
    virtual QString FullName() const = 0;
    // Throws when no object of that name exists; FullName is unchanged then.
    virtual void SetFullName(const QString& fullName) = 0;
    // The own name of the object named by FullName (for a tree root: the tree name).
    virtual QString ShortName() = 0;

    // Comma-separated class names that Entries lists, letter case ignored; empty lists all.
    virtual QString Filters() const = 0;
    virtual void SetFilters(const QString& classes) = 0;

    // The object named by FullName.
    virtual std::unique_ptr<INWEntry> Entry() = 0;
    // The objects below FullName passing Filters; nullptr when FullName names no container.
    virtual std::unique_ptr<INWEntries> Entries() = 0;
    // The object of any full name, FullName untouched; throws when there is none.
    virtual std::unique_ptr<INWEntry> FindEntry(const QString& fullName) = 0;
};
