// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/ldap/SecurityDescriptor.h"

#include "platform/core/Errors.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

// Control bits in the header: the self-relative bit is required on reading and always set on
// writing, and the two present flags decide whether the SACL and DACL offsets are followed.
constexpr quint16 kSelfRelative = 0x8000;
constexpr quint16 kDaclPresent = 0x0004;
constexpr quint16 kSaclPresent = 0x0010;
// Bits in an object ACE's flags word: each set bit means a 16-byte GUID follows, the object type
// one before the inherited object type one.
constexpr quint32 kObjectTypePresent = 0x1;
constexpr quint32 kInheritedObjectTypePresent = 0x2;
// The header is revision, one unread byte, the 16-bit control, then four 32-bit offsets at 4, 8,
// 12 and 16 for owner, group, SACL and DACL.
constexpr int kHeaderSize = 20;
constexpr int kGuidSize = 16;

// Every parse error goes through here, so each message carries the same prefix; [[noreturn]] lets
// callers treat the check as ending the path.
[[noreturn]] void Invalid(const QString& what)
{
    throw EVelmoraError(QStringLiteral("Ungültige Sicherheitsbeschreibung vom Verzeichnisserver: ") + what);
}

// Little-endian reads within [0, size) of the bytes; every read outside throws.
class TReader
{
public:
    explicit TReader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }
    qsizetype Size() const { return m_bytes.size(); }
    // Compares length with size minus at rather than adding at and length, so huge values cannot
    // overflow; e.g. size 20, at 18, length 4: 4 > 2 throws.
    void Need(qsizetype at, qsizetype length, const QString& what) const
    {
        if (at < 0 || length < 0 || at > m_bytes.size() || length > m_bytes.size() - at)
            Invalid(QStringLiteral("%1 reicht über das Ende hinaus (%2 Bytes an Stelle %3 von %4)")
                        .arg(what)
                        .arg(length)
                        .arg(at)
                        .arg(m_bytes.size()));
    }
    quint8 U8(qsizetype at, const QString& what) const
    {
        Need(at, 1, what);
        return static_cast<quint8>(m_bytes.at(at));
    }
    quint16 U16(qsizetype at, const QString& what) const
    {
        Need(at, 2, what);
        return qFromLittleEndian<quint16>(m_bytes.constData() + at);
    }
    quint32 U32(qsizetype at, const QString& what) const
    {
        Need(at, 4, what);
        return qFromLittleEndian<quint32>(m_bytes.constData() + at);
    }
    QByteArray Bytes(qsizetype at, qsizetype length, const QString& what) const
    {
        Need(at, length, what);
        return m_bytes.mid(at, length);
    }
    // A SID starting at, within limit bytes.
    QByteArray Sid(qsizetype at, qsizetype limit, const QString& what) const
    {
        // Revision must be 1 and at most 15 sub-authorities; the length is 8 bytes (revision,
        // count, 6-byte authority) plus 4 per sub-authority, e.g. 2 sub-authorities give 16. limit
        // is the space left in the ACE or buffer, so a SID cannot spill into what follows.
        const quint8 revision = U8(at, what);
        const quint8 count = U8(at + 1, what);
        if (revision != 1 || count > 15)
            Invalid(QStringLiteral("%1 ist keine SID").arg(what));
        const qsizetype length = 8 + 4 * qsizetype(count);
        if (length > limit)
            Invalid(QStringLiteral("%1 ist länger als ihr Platz").arg(what));
        return Bytes(at, length, what);
    }

private:
    // Only a reference is held: the reader must not outlive the byte array it was built from.
    const QByteArray& m_bytes;
};

// An ACL header is revision, a pad byte, 16-bit total size, 16-bit ACE count and two pad bytes.
// Each ACE is bounded by the ACL's own end, not the buffer's, and the loop advances by the
// declared ACE size, so bytes inside an ACE after its parsed fields are skipped and not kept.
TAcl ParseAcl(const TReader& in, qsizetype at, const QString& what)
{
    TAcl acl;
    acl.Revision = in.U8(at, what);
    const quint16 size = in.U16(at + 2, what);
    const quint16 count = in.U16(at + 4, what);
    if (size < 8)
        Invalid(QStringLiteral("%1 ist kürzer als ihr Kopf").arg(what));
    // The whole declared ACL must fit in the buffer before any ACE is read.
    in.Need(at, size, what);
    const qsizetype end = at + size;
    qsizetype pos = at + 8;
    for (int i = 0; i < count; ++i) {
        const QString ace = QStringLiteral("Eintrag %1 von %2").arg(i + 1).arg(what);
        if (end - pos < 4)
            Invalid(QStringLiteral("%1 fehlt").arg(ace));
        TAce item;
        item.Type = in.U8(pos, ace);
        item.Flags = in.U8(pos + 1, ace);
        const quint16 aceSize = in.U16(pos + 2, ace);
        // At least 4 keeps pos moving forward, so count ACEs always finish, and the upper bound
        // keeps each ACE inside the ACL.
        if (aceSize < 4 || aceSize > end - pos)
            Invalid(QStringLiteral("%1 hat eine unmögliche Länge (%2)").arg(ace).arg(aceSize));
        const qsizetype aceEnd = pos + aceSize;
        qsizetype field = pos + 4;
        switch (item.Type) {
        case TAce::Allowed:
        case TAce::Denied:
        case TAce::AllowedObject:
        case TAce::DeniedObject: {
            if (aceEnd - field < 4)
                Invalid(QStringLiteral("%1 ist zu kurz").arg(ace));
            item.Mask = in.U32(field, ace);
            field += 4;
            if (item.Type == TAce::AllowedObject || item.Type == TAce::DeniedObject) {
                if (aceEnd - field < 4)
                    Invalid(QStringLiteral("%1 ist zu kurz").arg(ace));
                const quint32 present = in.U32(field, ace);
                field += 4;
                // Fixed order: the object type GUID precedes the inherited one on the wire; with
                // only the inherited bit set, one GUID is read and ObjectType stays empty.
                for (const auto& [bit, target] : {std::pair {kObjectTypePresent, &item.ObjectType},
                                                  std::pair {kInheritedObjectTypePresent, &item.InheritedObjectType}}) {
                    if (!(present & bit))
                        continue;
                    if (aceEnd - field < kGuidSize)
                        Invalid(QStringLiteral("%1 ist zu kurz").arg(ace));
                    *target = in.Bytes(field, kGuidSize, ace);
                    field += kGuidSize;
                }
            }
            // The SID may use only what remains of this ACE; any bytes after it are dropped.
            item.Sid = in.Sid(field, aceEnd - field, QStringLiteral("Die SID von ") + ace);
            break;
        }
        default:
            // Unknown ACE types keep everything after the 4-byte header verbatim so they can be
            // written back.
            item.Body = in.Bytes(field, aceEnd - field, ace);
            break;
        }
        acl.Aces.append(item);
        pos = aceEnd;
    }
    return acl;
}

void Append16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void Append32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Overwrites bytes already in out; the caller must have reserved at to at+4, as the zeroed header
// offsets are.
void Put32(QByteArray& out, qsizetype at, quint32 value)
{
    qToLittleEndian(value, out.data() + at);
}

// ACE bodies are built first so the ACL size can be written before them; each ACE is padded to a
// multiple of 4 bytes.
QByteArray SerializeAcl(const TAcl& acl)
{
    QByteArray aces;
    for (const TAce& ace : acl.Aces) {
        QByteArray body;
        if (ace.Type == TAce::Allowed || ace.Type == TAce::Denied || ace.Type == TAce::AllowedObject
            || ace.Type == TAce::DeniedObject) {
            Append32(body, ace.Mask);
            if (ace.Type == TAce::AllowedObject || ace.Type == TAce::DeniedObject) {
                // Present flags come from emptiness: a 16-byte ObjectType with no inherited type
                // gives 0x1, and the body is mask, flags, one GUID, then the SID.
                Append32(body,
                         (ace.ObjectType.isEmpty() ? 0 : kObjectTypePresent)
                             | (ace.InheritedObjectType.isEmpty() ? 0 : kInheritedObjectTypePresent));
                body += ace.ObjectType + ace.InheritedObjectType;
            }
            body += ace.Sid;
        } else {
            body = ace.Body;
        }
        while (body.size() % 4)
            body.append('\0');
        aces.append(char(ace.Type));
        aces.append(char(ace.Flags));
        // The ACE size counts its 4-byte header; an allow for S-1-1-0 is 4 + 4 mask + 12 SID = 20.
        Append16(aces, quint16(4 + body.size()));
        aces += body;
    }
    QByteArray out;
    out.append(char(acl.Revision));
    out.append('\0');
    // Total ACL size includes its 8-byte header.
    Append16(out, quint16(8 + aces.size()));
    Append16(out, quint16(acl.Aces.size()));
    Append16(out, 0);
    return out + aces;
}

} // namespace

// Clears the four generic bits and ORs in what each maps to, keeping every other bit; e.g.
// 0x80010000 (GENERIC_READ|DELETE) with kDirectoryObjectMapping becomes 0x00010000|0x00020094 =
// 0x00030094.
quint32 MapGenericRights(quint32 mask, const TGenericMapping& mapping)
{
    constexpr quint32 genericAll = 0x10000000, genericExecute = 0x20000000, genericWrite = 0x40000000,
                      genericRead = 0x80000000;
    quint32 mapped = mask & ~(genericAll | genericExecute | genericWrite | genericRead);
    if (mask & genericAll)
        mapped |= mapping.All;
    if (mask & genericExecute)
        mapped |= mapping.Execute;
    if (mask & genericWrite)
        mapped |= mapping.Write;
    if (mask & genericRead)
        mapped |= mapping.Read;
    return mapped;
}

// An offset of 0 means the part is absent; owner and group may run to the buffer's end. A SACL or
// DACL is read only when its present flag is set and its offset is nonzero, else the optional
// stays empty.
TSecurityDescriptor ParseSecurityDescriptor(const QByteArray& bytes)
{
    const TReader in(bytes);
    const QString header = QStringLiteral("Der Kopf");
    if (in.Size() < kHeaderSize)
        Invalid(QStringLiteral("nur %1 Bytes").arg(in.Size()));
    if (in.U8(0, header) != 1)
        Invalid(QStringLiteral("unbekannte Version %1").arg(in.U8(0, header)));
    TSecurityDescriptor sd;
    sd.Control = in.U16(2, header);
    if (!(sd.Control & kSelfRelative))
        Invalid(QStringLiteral("nicht in selbstbezogener Form"));
    const quint32 owner = in.U32(4, header);
    const quint32 group = in.U32(8, header);
    const quint32 sacl = in.U32(12, header);
    const quint32 dacl = in.U32(16, header);
    if (owner)
        sd.Owner = in.Sid(owner, in.Size() - owner, QStringLiteral("Der Besitzer"));
    if (group)
        sd.Group = in.Sid(group, in.Size() - group, QStringLiteral("Die Gruppe"));
    if ((sd.Control & kSaclPresent) && sacl)
        sd.Sacl = ParseAcl(in, sacl, QStringLiteral("der SACL"));
    if ((sd.Control & kDaclPresent) && dacl)
        sd.Dacl = ParseAcl(in, dacl, QStringLiteral("der DACL"));
    return sd;
}

// Present flags are recomputed from which optionals hold a value and self-relative is forced; the
// rest of Control is kept. Empty owner or group leave their offset 0, while a present ACL is never
// empty (its header alone is 8 bytes).
QByteArray SerializeSecurityDescriptor(const TSecurityDescriptor& sd)
{
    quint16 control = sd.Control & ~(kDaclPresent | kSaclPresent);
    control |= kSelfRelative | (sd.Dacl ? kDaclPresent : 0) | (sd.Sacl ? kSaclPresent : 0);
    QByteArray out;
    out.append('\x01');
    out.append('\0');
    Append16(out, control);
    out.append(16, '\0');
    // The order Samba writes: owner, group, SACL, DACL.
    const auto place = [&](qsizetype offsetAt, const QByteArray& part) {
        if (part.isEmpty())
            return;
        // The offset is the size before appending, so the owner, when present, lands at 20 right
        // after the header.
        Put32(out, offsetAt, quint32(out.size()));
        out += part;
    };
    place(4, sd.Owner);
    place(8, sd.Group);
    place(12, sd.Sacl ? SerializeAcl(*sd.Sacl) : QByteArray());
    place(16, sd.Dacl ? SerializeAcl(*sd.Dacl) : QByteArray());
    return out;
}

// "S-1-5-11" splits into four parts: count byte 4-3 = 1, authority 5 as six big-endian bytes, then
// 11 as a little-endian 32-bit value, 12 bytes in all. At most 18 parts allow 15 sub-authorities,
// the reader's limit; the authority must fit 48 bits and toUInt rejects empty, non-numeric or
// over-32-bit parts.
QByteArray SidFromString(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    bool ok = parts.size() >= 3 && parts.size() <= 18
        && parts.at(0).compare(QLatin1String("S"), Qt::CaseInsensitive) == 0 && parts.at(1) == QLatin1String("1");
    const quint64 authority = ok ? parts.at(2).toULongLong(&ok) : 0;
    ok = ok && authority < (quint64(1) << 48);
    QByteArray sid;
    sid.append('\x01');
    sid.append(char(parts.size() - 3));
    for (int shift = 40; shift >= 0; shift -= 8)
        sid.append(char((authority >> shift) & 0xFF));
    for (qsizetype i = 3; ok && i < parts.size(); ++i)
        Append32(sid, parts.at(i).toUInt(&ok));
    if (!ok)
        throw EVelmoraError(QStringLiteral("\"%1\" ist keine SID").arg(text));
    return sid;
}

// Returns empty unless the length is exactly 8 plus 4 per sub-authority; the revision byte is
// printed as stored, not checked.
QString SidToString(const QByteArray& sid)
{
    if (sid.size() < 8 || sid.size() != 8 + 4 * qsizetype(quint8(sid.at(1))))
        return QString();
    quint64 authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = (authority << 8) | quint8(sid.at(i));
    QString text = QStringLiteral("S-%1-%2").arg(quint8(sid.at(0))).arg(authority);
    for (qsizetype at = 8; at < sid.size(); at += 4)
        text += QLatin1Char('-') + QString::number(qFromLittleEndian<quint32>(sid.constData() + at));
    return text;
}

// fromHex skips characters that are not hex digits, so re-encoding and comparing with the
// lowercased input catches them, along with the 8-4-4-4-12 grouping. Then the first three fields
// are byte-reversed: "bf967a9c" is stored as 9c 7a 96 bf; the last eight bytes stay as written.
QByteArray GuidFromString(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    const QByteArray hex = parts.join(QString()).toLatin1();
    const QByteArray raw = QByteArray::fromHex(hex);
    if (parts.size() != 5 || parts.at(0).size() != 8 || parts.at(1).size() != 4 || parts.at(2).size() != 4
        || parts.at(3).size() != 4 || parts.at(4).size() != 12 || raw.size() != kGuidSize
        || raw.toHex() != hex.toLower())
        throw EVelmoraError(QStringLiteral("\"%1\" ist keine GUID").arg(text));
    QByteArray guid = raw;
    std::reverse(guid.begin(), guid.begin() + 4);
    std::reverse(guid.begin() + 4, guid.begin() + 6);
    std::reverse(guid.begin() + 6, guid.begin() + 8);
    return guid;
}

QString GuidToString(const QByteArray& guid)
{
    // Anything but 16 bytes gives an empty string; output is lowercase.
    if (guid.size() != kGuidSize)
        return QString();
    QByteArray raw = guid;
    std::reverse(raw.begin(), raw.begin() + 4);
    std::reverse(raw.begin() + 4, raw.begin() + 6);
    std::reverse(raw.begin() + 6, raw.begin() + 8);
    const QString hex = QString::fromLatin1(raw.toHex());
    return QStringList {hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20)}.join(
        QLatin1Char('-'));
}

// No DACL grants all. remaining starts as wanted; an allow clears its bits, and a deny touching
// any bit still remaining refuses at once. E.g. wanted 0x10000 against [deny 0x20000, allow
// GENERIC_ALL]: the deny misses, GENERIC_ALL maps to 0x000F01FF, remaining becomes 0, true. A
// present but empty DACL grants only wanted 0.
bool DaclGrants(const std::optional<TAcl>& dacl, const QList<QByteArray>& sids, quint32 wanted,
                const QByteArray& objectType)
{
    if (!dacl)
        return true;
    quint32 remaining = wanted;
    for (const TAce& ace : dacl->Aces) {
        if (remaining == 0)
            break;
        if ((ace.Flags & TAce::InheritOnly) || !sids.contains(ace.Sid))
            continue;
        const bool object = ace.Type == TAce::AllowedObject || ace.Type == TAce::DeniedObject;
        // An object ACE without ObjectType applies to any class; with one, it must match
        // objectType.
        if (object && (objectType.isEmpty() || (!ace.ObjectType.isEmpty() && ace.ObjectType != objectType)))
            continue;
        const quint32 mask = MapGenericRights(ace.Mask, kDirectoryObjectMapping);
        if (ace.Type == TAce::Allowed || ace.Type == TAce::AllowedObject)
            remaining &= ~mask;
        else if (ace.Type == TAce::Denied || ace.Type == TAce::DeniedObject) {
            if (remaining & mask)
                return false;
        }
    }
    return remaining == 0;
}
