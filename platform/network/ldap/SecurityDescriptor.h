// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// Active Directory's security descriptors (nTSecurityDescriptor) in their self-relative binary form:
// parsed into plain values, written back, and the access check for a set of rights. SIDs and
// GUIDs stay in their binary form, as the server sends them (objectSid, tokenGroups, schemaIDGUID).

// Access mask bits the program asks about.
inline constexpr quint32 kAdsDeleteChild = 0x00000002; // on a container: delete a child
inline constexpr quint32 kStdDelete = 0x00010000; // on the object itself

struct TAce
{
    enum : quint8 { Allowed = 0, Denied = 1, AllowedObject = 5, DeniedObject = 6 };
    enum : quint8 { InheritOnly = 0x08, Inherited = 0x10 };
    quint8 Type = Allowed;
    quint8 Flags = 0;
    quint32 Mask = 0;
    // Object ACEs: the class, property or right they concern and the class that inherits them;
    // 16 bytes each, empty when absent.
    QByteArray ObjectType;
    QByteArray InheritedObjectType;
    QByteArray Sid;
    // An ACE of another type: everything after its header, written back as read.
    QByteArray Body;

    bool operator==(const TAce&) const = default;
};

struct TAcl
{
    quint8 Revision = 4; // 4 when object ACEs are present, 2 otherwise
    QList<TAce> Aces;

    bool operator==(const TAcl&) const = default;
};

struct TSecurityDescriptor
{
    quint16 Control = 0; // the present-flags and self-relative bit are set on writing
    QByteArray Owner; // empty when the descriptor carries none (read with a DACL-only request)
    QByteArray Group;
    std::optional<TAcl> Sacl;
    std::optional<TAcl> Dacl; // nullopt: no DACL, which grants everyone everything

    bool operator==(const TSecurityDescriptor&) const = default;
};

// What GENERIC_READ, GENERIC_WRITE, GENERIC_EXECUTE and GENERIC_ALL mean on a kind of object.
struct TGenericMapping
{
    quint32 Read, Write, Execute, All;
};
inline constexpr TGenericMapping kDirectoryObjectMapping {0x00020094, 0x00020028, 0x00020004, 0x000F01FF};
inline constexpr TGenericMapping kFileMapping {0x00120089, 0x00120116, 0x001200A0, 0x001F01FF};
quint32 MapGenericRights(quint32 mask, const TGenericMapping& mapping);

// Throws EVelmoraError naming what is wrong for input that is cut short or does not hold together;
// reads nothing outside the bytes given.
TSecurityDescriptor ParseSecurityDescriptor(const QByteArray& bytes);
QByteArray SerializeSecurityDescriptor(const TSecurityDescriptor& descriptor);

// "S-1-5-21-…" <-> the binary SID; SidFromString throws for text that is no SID.
QByteArray SidFromString(const QString& text);
QString SidToString(const QByteArray& sid);
// "bf967a9c-0de6-11d0-a285-00aa003049e2" <-> the 16 bytes AD stores (first three fields
// little-endian); GuidFromString throws for text that is no GUID.
QByteArray GuidFromString(const QString& text);
QString GuidToString(const QByteArray& guid);

// Whether the DACL grants every bit of wanted to a token holding sids, as the server checks it:
// ACEs in order, a deny of a bit not yet granted refuses, inherit-only ACEs do not count, generic
// rights count as what they map to on directory objects. objectType: the schemaIDGUID of the
// class the right is asked for (deleting a child of that class); empty when the right concerns
// the object itself, and then object ACEs do not count. Owner rights are not considered.
bool DaclGrants(const std::optional<TAcl>& dacl, const QList<QByteArray>& sids, quint32 wanted,
                const QByteArray& objectType = QByteArray());
