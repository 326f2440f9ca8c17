// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/smb/NtRights.h"

#include "platform/network/controls/NWClient.h"

#include <QStringList>
#include <algorithm>

namespace {

// One rights letter and the NT bits it stands for.
struct TLetter
{
    quint16 Right;
    quint32 Mask; // without SYNCHRONIZE
};

// Wider masks first, so that reading back checks S before the rest.
constexpr TLetter kLetters[] = {
    {NWRightSupervisor, 0x000F01FF}, {NWRightRead, 0x000200A9},          {NWRightFileScan, 0x00000081},
    {NWRightWrite, 0x00000016},      {NWRightCreate, 0x00000006},        {NWRightErase, 0x00010000},
    {NWRightModify, 0x00000110},     {NWRightAccessControl, 0x00060000},
};

// Given to the owner by GrantedNtMask when no OWNER RIGHTS ACE appears.
constexpr quint32 kOwnerImplied = 0x00060000; // READ_CONTROL | WRITE_DAC

// Only plain allow ACEs count, not object ACEs; inherit-only explicit ones are included.
bool IsExplicitAllow(const TAce& ace, const QByteArray& sid)
{
    return ace.Type == TAce::Allowed && !(ace.Flags & TAce::Inherited) && ace.Sid == sid;
}

// Built once on first call and then shared; Delete maps to Everyone, Rename to Authenticated
// Users.
const QByteArray& InhibitSid(TInhibit which)
{
    static const QByteArray everyone = EveryoneSid(), authenticated = AuthenticatedUsersSid();
    return which == TInhibit::Delete ? everyone : authenticated;
}

// Ignoring SYNCHRONIZE, the mask must be exactly DELETE; a deny with more bits is not an inhibit.
// Inheritance flags other than Inherited are not checked.
bool IsInhibit(const TAce& ace, TInhibit which)
{
    return ace.Type == TAce::Denied && !(ace.Flags & TAce::Inherited) && ace.Sid == InhibitSid(which)
        && (ace.Mask & ~kNtSynchronize) == kNtDelete;
}

} // namespace

QByteArray EveryoneSid()
{
    return SidFromString(QStringLiteral("S-1-1-0"));
}

QByteArray AuthenticatedUsersSid()
{
    return SidFromString(QStringLiteral("S-1-5-11"));
}

// ORs the letter masks and adds SYNCHRONIZE only when something was set: R|F gives
// 0x000200A9|0x81|0x00100000 = 0x001200A9; no letters give 0.
quint32 NtMaskFromRights(quint16 rights)
{
    quint32 mask = 0;
    for (const TLetter& letter : kLetters)
        if (rights & letter.Right)
            mask |= letter.Mask;
    return mask ? mask | kNtSynchronize : 0;
}

// A letter counts only when all its bits are present. Modify 0x001301BF loses SYNCHRONIZE to
// 0x000301BF, which holds R, F, W, C, E and M but not S or A (no WRITE_DAC); their union covers it
// all, so *unmapped is 0. S adds every letter.
quint16 RightsFromNtMask(quint32 mask, quint32* unmapped)
{
    const quint32 mapped = MapGenericRights(mask, kFileMapping) & ~kNtSynchronize;
    quint16 rights = 0;
    quint32 covered = 0;
    for (const TLetter& letter : kLetters)
        if ((mapped & letter.Mask) == letter.Mask) {
            rights |= letter.Right;
            covered |= letter.Mask;
        }
    if (rights & NWRightSupervisor)
        for (const TLetter& letter : kLetters)
            rights |= letter.Right;
    if (unmapped)
        *unmapped = mapped & ~covered;
    return rights;
}

// Names come in table order, low bits first and generic rights last; leftover bits follow as one
// 8-digit hex value. A mask of 0 gives an empty string.
QString NtMaskText(quint32 mask)
{
    static const struct
    {
        quint32 Bit;
        const char* Name;
    } names[] = {
        {0x00000001, "READ_DATA"},       {0x00000002, "WRITE_DATA"},      {0x00000004, "APPEND_DATA"},
        {0x00000008, "READ_EA"},         {0x00000010, "WRITE_EA"},        {0x00000020, "EXECUTE"},
        {0x00000040, "DELETE_CHILD"},    {0x00000080, "READ_ATTRIBUTES"}, {0x00000100, "WRITE_ATTRIBUTES"},
        {0x00010000, "DELETE"},          {0x00020000, "READ_CONTROL"},    {0x00040000, "WRITE_DAC"},
        {0x00080000, "WRITE_OWNER"},     {0x00100000, "SYNCHRONIZE"},     {0x01000000, "ACCESS_SYSTEM_SECURITY"},
        {0x02000000, "MAXIMUM_ALLOWED"}, {0x10000000, "GENERIC_ALL"},     {0x20000000, "GENERIC_EXECUTE"},
        {0x40000000, "GENERIC_WRITE"},   {0x80000000, "GENERIC_READ"},
    };
    QStringList parts;
    quint32 rest = mask;
    for (const auto& name : names)
        if (mask & name.Bit) {
            parts.append(QLatin1String(name.Name));
            rest &= ~name.Bit;
        }
    if (rest)
        parts.append(QStringLiteral("0x%1").arg(rest, 8, 16, QLatin1Char('0')));
    return parts.join(QLatin1Char('|'));
}

quint16 TrusteeRights(const TAcl& dacl, const QByteArray& sid)
{
    quint32 mask = 0;
    for (const TAce& ace : dacl.Aces)
        if (IsExplicitAllow(ace, sid))
            mask |= ace.Mask;
    return RightsFromNtMask(mask);
}

// One pass drops sid's explicit allows, noting where the first sat in the new list, and tracks the
// slot after the last non-inherited ACE kept. E.g. [deny X, allow sid, allow Y, inherited Z]: the
// new ACE goes to index 1; with no old one, to index 2, ahead of Z.
TAcl WithTrustee(const TAcl& dacl, const QByteArray& sid, quint16 rights)
{
    TAcl result = dacl;
    result.Aces.clear();
    qsizetype place = -1;
    qsizetype explicitEnd = 0;
    for (const TAce& ace : dacl.Aces) {
        if (IsExplicitAllow(ace, sid)) {
            if (place < 0)
                place = result.Aces.size();
            continue;
        }
        result.Aces.append(ace);
        if (!(ace.Flags & TAce::Inherited))
            explicitEnd = result.Aces.size();
    }
    if (rights == 0)
        return result;
    TAce ace;
    ace.Type = TAce::Allowed;
    ace.Flags = kAceObjectInherit | kAceContainerInherit;
    ace.Mask = NtMaskFromRights(rights);
    ace.Sid = sid;
    result.Aces.insert(place >= 0 ? place : explicitEnd, ace);
    return result;
}

bool HasInhibit(const TAcl& dacl, TInhibit which)
{
    return std::any_of(dacl.Aces.begin(), dacl.Aces.end(), [&](const TAce& ace) { return IsInhibit(ace, which); });
}

TAcl WithInhibit(const TAcl& dacl, TInhibit which, bool on)
{
    // Already on leaves the DACL untouched; otherwise every matching deny is removed and, when on,
    // a single one is added.
    if (on && HasInhibit(dacl, which))
        return dacl;
    TAcl result = dacl;
    result.Aces.removeIf([&](const TAce& ace) { return IsInhibit(ace, which); });
    if (on) {
        // Deny ACEs first, as Windows orders a DACL.
        TAce ace;
        ace.Type = TAce::Denied;
        // No inheritance flags and no SYNCHRONIZE, matching what IsInhibit recognises.
        ace.Mask = kNtDelete;
        ace.Sid = InhibitSid(which);
        result.Aces.prepend(ace);
    }
    return result;
}

// Per bit the first applying ACE wins: an allow adds bits not yet denied, a deny records bits not
// yet granted. Only plain allow and deny types count; object ACEs are ignored. E.g. [deny Everyone
// DELETE, allow user 0x001F01FF] yields 0x001E01FF.
quint32 GrantedNtMask(const TSecurityDescriptor& sd, const QList<QByteArray>& sids)
{
    if (!sd.Dacl)
        return kNtFullControl;
    static const QByteArray ownerRights = SidFromString(QStringLiteral("S-1-3-4"));
    quint32 granted = 0, denied = 0;
    bool ownerRightsSaid = false;
    for (const TAce& ace : sd.Dacl->Aces) {
        if (ace.Flags & TAce::InheritOnly)
            continue;
        // Any non-inherit-only ACE naming OWNER RIGHTS, even one that does not apply, stops the
        // owner's implied rights below.
        ownerRightsSaid |= ace.Sid == ownerRights;
        const bool applies = sids.contains(ace.Sid) || (ace.Sid == ownerRights && sids.contains(sd.Owner));
        if (!applies)
            continue;
        const quint32 mask = MapGenericRights(ace.Mask, kFileMapping);
        if (ace.Type == TAce::Allowed)
            granted |= mask & ~denied;
        else if (ace.Type == TAce::Denied)
            denied |= mask & ~granted;
    }
    if (!ownerRightsSaid && !sd.Owner.isEmpty() && sids.contains(sd.Owner))
        granted |= kOwnerImplied & ~denied;
    return granted;
}
