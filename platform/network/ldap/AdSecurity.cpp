// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/ldap/AdSecurity.h"

#include "platform/core/Errors.h"

#include <QList>

namespace {

// [MS-DTYP] 2.4.6 SECURITY_DESCRIPTOR (self-relative), 2.4.5 ACL, 2.4.4.2 ACCESS_ALLOWED_ACE.
constexpr int kSdHeader = 20;
constexpr int kAclHeader = 8;
constexpr quint16 kSelfRelative = 0x8000;
constexpr quint16 kDaclPresent = 0x0004;
constexpr quint16 kDaclFlags = 0x1000 | 0x0400 | 0x0100; // protected, auto-inherited, auto-inherit request
constexpr quint8 kAccessAllowed = 0x00;
constexpr quint8 kInheritedAce = 0x10;

quint32 Le(const QByteArray& b, qsizetype at, int size)
{
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

void PutLe(QByteArray& b, quint32 v, int size)
{
    for (int i = 0; i < size; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

[[noreturn]] void Unreadable()
{
    throw EVelmoraError(QStringLiteral("Die Sicherheitsbeschreibung der Gruppe ist nicht lesbar"));
}

} // namespace

QByteArray AdDaclWithManager(const QByteArray& sd, const QByteArray& previousSid, const QByteArray& sid, quint32 mask)
{
    if (sd.size() < kSdHeader || quint8(sd.at(0)) != 1)
        Unreadable();
    const quint16 control = quint16(Le(sd, 2, 2));
    const quint32 daclAt = Le(sd, 16, 4);
    QList<QByteArray> explicitAces;
    QList<QByteArray> inheritedAces;
    if ((control & kDaclPresent) && daclAt != 0) {
        if (daclAt + kAclHeader > quint32(sd.size()))
            Unreadable();
        const quint32 count = Le(sd, daclAt + 4, 2);
        qsizetype at = daclAt + kAclHeader;
        for (quint32 i = 0; i < count; ++i) {
            if (at + 4 > sd.size())
                Unreadable();
            const quint32 size = Le(sd, at + 2, 2);
            if (size < 4 || at + size > sd.size())
                Unreadable();
            const QByteArray ace = sd.mid(at, size);
            at += size;
            const bool allowedPlain = quint8(ace.at(0)) == kAccessAllowed && ace.size() >= 8;
            const bool managers = allowedPlain && !(quint8(ace.at(1)) & kInheritedAce) && Le(ace, 4, 4) == mask;
            if (managers && !previousSid.isEmpty() && ace.mid(8) == previousSid && previousSid != sid)
                continue;
            (quint8(ace.at(1)) & kInheritedAce ? inheritedAces : explicitAces).append(ace);
        }
    }
    if (!sid.isEmpty()) {
        QByteArray ace;
        ace.append(char(kAccessAllowed));
        ace.append(char(0));
        PutLe(ace, quint32(8 + sid.size()), 2);
        PutLe(ace, mask, 4);
        ace.append(sid);
        if (!explicitAces.contains(ace))
            explicitAces.append(ace);
    }

    QByteArray aces;
    for (const QByteArray& a : std::as_const(explicitAces) + inheritedAces)
        aces.append(a);
    QByteArray out;
    out.append(char(1)); // revision
    out.append(char(0));
    PutLe(out, kSelfRelative | kDaclPresent | (control & kDaclFlags), 2);
    PutLe(out, 0, 4); // owner, group, SACL: not part of the change
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    PutLe(out, kSdHeader, 4);
    out.append(char(daclAt ? quint8(sd.at(daclAt)) : 2)); // ACL revision (4 with object ACEs)
    out.append(char(0));
    PutLe(out, quint32(kAclHeader + aces.size()), 2);
    PutLe(out, quint32(explicitAces.size() + inheritedAces.size()), 2);
    PutLe(out, 0, 2);
    return out + aces;
}

QByteArray AdDaclOnlyControlValue()
{
    // SEQUENCE { INTEGER 4 }: DACL_SECURITY_INFORMATION
    return QByteArray("\x30\x03\x02\x01\x04", 5);
}
