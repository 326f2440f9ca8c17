// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Active Directory grants rights to accounts in an object's security descriptor and knows no rule
// "the manager (managedBy) may write the group": whoever changes the manager gives the new one an
// ACE of her own, as Windows' "Manager can update membership list" does.
//
// The self-relative security descriptor sd (binary nTSecurityDescriptor, read with the DACL alone)
// with its DACL changed: the explicit "allowed" ACE with exactly mask for previousSid removed (the
// manager's say ends with the hand-over), one for sid added after the explicit ACEs unless it is
// there already. SIDs are binary (objectSid); an empty previousSid removes nothing, an empty sid adds
// nothing. The result
// holds the DACL alone, to be written with the same control. Throws EVelmoraError for a descriptor
// it cannot read.
QByteArray AdDaclWithManager(const QByteArray& sd, const QByteArray& previousSid, const QByteArray& sid, quint32 mask);

// The BER value of LDAP_SERVER_SD_FLAGS_OID (1.2.840.113556.1.4.801) asking for the DACL alone.
QByteArray AdDaclOnlyControlValue();
