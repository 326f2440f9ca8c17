// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/ldap/SecurityDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Rights letters (TNWRightsBit, platform/network/controls/NWClient.h) <-> NT access masks on files
// and folders, and the few changes Velmora makes to a folder's DACL. The table (README.md):
//
//   S  full control                        0x001F01FF (every right below and WRITE_OWNER)
//   R  read and list                       0x001200A9 read data/list, read EA, traverse/execute,
//                                                     read attributes, read control
//   F  list only                           0x00100081 list, read attributes
//   W  write, add file and subfolder       0x00100016 write data/add file, append/add subfolder,
//                                                     write EA
//   C  add file and subfolder              0x00100006
//   E  delete                              0x00010000 DELETE (inherited: of every file and folder)
//   M  write attributes                    0x00100110 write attributes, write EA
//   A  read and change permissions         0x00060000 READ_CONTROL, WRITE_DAC
//
// SYNCHRONIZE (0x00100000) is written with every letter and ignored when reading. NT has one bit for
// "read" and "list" and one pair for "write" and "add", so R includes F's bits and W C's: the
// letters read back from R alone are "RF", from W alone "WC", from S all eight. Generic rights count
// as what they mean on files, so Windows' "Modify" (0x001301BF) reads "RFWCEM". Bits no letter
// covers (DELETE_CHILD or WRITE_OWNER without the rest of full control, ACCESS_SYSTEM_SECURITY, ...) are kept in the
// ACL and named by NtMaskText.

inline constexpr quint32 kNtSynchronize = 0x00100000;
inline constexpr quint32 kNtDelete = 0x00010000;
inline constexpr quint32 kNtDeleteChild = 0x00000040;
inline constexpr quint32 kNtFullControl = 0x001F01FF;

// ACE flags: inherited by files (object) and subfolders (container).
inline constexpr quint8 kAceObjectInherit = 0x01;
inline constexpr quint8 kAceContainerInherit = 0x02;

// Well-known SIDs the flags use.
QByteArray EveryoneSid(); // S-1-1-0
QByteArray AuthenticatedUsersSid(); // S-1-5-11

quint32 NtMaskFromRights(quint16 rights);
// The letters an NT mask grants; bits no letter covers (after generic mapping, without
// SYNCHRONIZE) in *unmapped.
quint16 RightsFromNtMask(quint32 mask, quint32* unmapped = nullptr);
// "WRITE_OWNER|ACCESS_SYSTEM_SECURITY|0x00000200": names of the bits, unknown ones in hex.
QString NtMaskText(quint32 mask);

// The letters the explicit (not inherited) allow ACEs of sid grant.
quint16 TrusteeRights(const TAcl& dacl, const QByteArray& sid);
// The DACL with sid's explicit allow ACEs replaced by one for rights, inherited by files and
// subfolders, at the place of the first one (else after the other explicit ACEs); rights 0
// removes them. Every other ACE stays as it was.
TAcl WithTrustee(const TAcl& dacl, const QByteArray& sid, quint16 rights);

// Delete Inhibit and Rename Inhibit: an explicit deny ACE for DELETE on the folder alone (no
// inheritance), for Everyone (Delete Inhibit) and for Authenticated Users (Rename Inhibit). A
// rename needs DELETE as a deletion does, so either stops both for every member; whoever holds
// "delete child" on the parent folder (the administrators on the projects volume) may still
// delete and rename, as Windows and Samba decide.
enum class TInhibit { Delete, Rename };
bool HasInhibit(const TAcl& dacl, TInhibit which);
TAcl WithInhibit(const TAcl& dacl, TInhibit which, bool on);

// The access an NT server grants a token holding sids (the user's, her groups', Everyone,
// Authenticated Users) on an object with this descriptor: ACEs in order, inherit-only ones
// skipped, a deny taking bits not yet granted; the owner gets READ_CONTROL and WRITE_DAC unless an
// OWNER RIGHTS ACE speaks for her. No DACL grants everything.
quint32 GrantedNtMask(const TSecurityDescriptor& sd, const QList<QByteArray>& sids);
