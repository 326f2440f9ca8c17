// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/ldap/AdSecurity.h"

#include "platform/core/Errors.h"
#include "platform/network/ldap/SecurityDescriptor.h"

#include <QList>

namespace {

// The DACL's own flags a rewrite keeps: protected, auto-inherited, auto-inherit request.
constexpr quint16 kDaclFlags = 0x1000 | 0x0400 | 0x0100;

} // namespace

QByteArray AdDaclWithManager(const QByteArray& sd, const QByteArray& previousSid, const QByteArray& sid, quint32 mask)
{
    TSecurityDescriptor read;
    try {
        read = ParseSecurityDescriptor(sd);
    } catch (const EVelmoraError& e) {
        throw EVelmoraError(QStringLiteral("Die Sicherheitsbeschreibung der Gruppe ist nicht lesbar: ") + e.message());
    }
    TAcl acl = read.Dacl.value_or(TAcl {2, {}});
    QList<TAce> explicitAces;
    QList<TAce> inheritedAces;
    for (const TAce& ace : std::as_const(acl.Aces)) {
        const bool inherited = ace.Flags & TAce::Inherited;
        const bool managers = ace.Type == TAce::Allowed && !inherited && ace.Mask == mask;
        if (managers && !previousSid.isEmpty() && ace.Sid == previousSid && previousSid != sid)
            continue;
        (inherited ? inheritedAces : explicitAces).append(ace);
    }
    if (!sid.isEmpty()) {
        TAce manager;
        manager.Mask = mask;
        manager.Sid = sid;
        if (!explicitAces.contains(manager))
            explicitAces.append(manager);
    }
    acl.Aces = explicitAces + inheritedAces;
    // Owner, group and SACL are not part of the change: the result is written with the DACL alone.
    TSecurityDescriptor written;
    written.Control = read.Control & kDaclFlags;
    written.Dacl = acl;
    return SerializeSecurityDescriptor(written);
}

QByteArray AdDaclOnlyControlValue()
{
    // SEQUENCE { INTEGER 4 }: DACL_SECURITY_INFORMATION
    return QByteArray("\x30\x03\x02\x01\x04", 5);
}
