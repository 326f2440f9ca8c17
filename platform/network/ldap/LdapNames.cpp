// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/ldap/LdapNames.h"

#include "platform/core/Errors.h"
#include "platform/network/controls/DottedNames.h"

#include <ldap.h>

namespace {

struct TAva
{
    QString Attribute;
    QString Value;
    bool Printable = true; // false: a binary ("#...") value
};
using TRdn = QList<TAva>;

// The RDNs of a DN, the entry's own first; nullopt when the library cannot parse it.
std::optional<QList<TRdn>> Parse(const QString& dn)
{
    // ldap_str2dn reads a C string, so the DN goes to it as UTF-8.
    const QByteArray utf8 = dn.toUtf8();
    LDAPDN parsed = nullptr;
    if (ldap_str2dn(utf8.constData(), &parsed, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS)
        return std::nullopt;
    QList<TRdn> rdns;
    // A null result from the library gives an empty list rather than nullopt; the constructor
    // refuses that for the base.
    for (int r = 0; parsed && parsed[r]; ++r) {
        TRdn rdn;
        for (int a = 0; parsed[r][a]; ++a) {
            const LDAPAVA* ava = parsed[r][a];
            rdn.append(TAva {QString::fromUtf8(ava->la_attr.bv_val, static_cast<qsizetype>(ava->la_attr.bv_len)),
                             QString::fromUtf8(ava->la_value.bv_val, static_cast<qsizetype>(ava->la_value.bv_len)),
                             (ava->la_flags & LDAP_AVA_BINARY) == 0});
        }
        rdns.append(rdn);
    }
    // Attributes and values are copied into QStrings before the parsed DN is freed.
    ldap_dnfree(parsed);
    return rdns;
}

// Keys an RDN so that equal RDNs compare equal. Attributes are lower-cased, values are case-folded
// and escaped again, and the pairs are sorted, so "uid=X+CN=Ab" and "cn=ab+uid=x" give the same
// key.
QString RdnKey(const TRdn& rdn)
{
    QStringList avas;
    for (const TAva& ava : rdn)
        avas.append(ava.Attribute.toLower() + QLatin1Char('=') + LdapEscapeDnValue(ava.Value.toCaseFolded()));
    avas.sort();
    return avas.join(QLatin1Char('+'));
}

// The RDN keys are joined with commas in the DN's order, the entry's own first, so DNs that differ
// only in letter case, escaping or the order of an RDN's pairs share one key.
QString KeyOf(const QList<TRdn>& rdns)
{
    QStringList parts;
    for (const TRdn& rdn : rdns)
        parts.append(RdnKey(rdn));
    return parts.join(QLatin1Char(','));
}

} // namespace

// The base is parsed once, and its key and depth are kept for FullName and Dn. A base that does
// not parse, or has no RDN, throws here.
TLdapNames::TLdapNames(QString base, QString tree, TLdapSchema schema)
    : m_base(std::move(base))
    , m_treeRoot(QStringLiteral("NDS:\\\\") + tree)
    , m_schema(std::move(schema))
{
    const auto rdns = Parse(m_base);
    if (!rdns || rdns->isEmpty())
        throw EVelmoraError(QStringLiteral("Die Basis \"%1\" ist kein gültiger DN").arg(m_base));
    m_baseKey = KeyOf(*rdns);
    m_baseDepth = static_cast<int>(rdns->size());
}

QStringList TLdapNames::Parts(const QString& fullName) const
{
    auto invalid
        = [&] { return EVelmoraError(QStringLiteral("\"%1\" ist kein gültiger Verzeichnisname").arg(fullName)); };
    QString rest = fullName;
    if (rest.startsWith(QLatin1String("NDS:"), Qt::CaseInsensitive))
        rest.remove(0, 4);
    if (!rest.startsWith(QLatin1String("\\\\")))
        throw invalid();
    rest.remove(0, 2);
    QStringList parts = rest.split(QLatin1Char('\\'));
    // "[Root]" names the tree root; a trailing "\" adds nothing.
    if (parts.size() > 1 && parts.last().compare(QLatin1String("[Root]"), Qt::CaseInsensitive) == 0)
        parts.removeLast();
    while (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    const QString tree = parts.takeFirst();
    // A name from another tree is refused with ERefusedError rather than called invalid.
    if (QStringLiteral("NDS:\\\\").append(tree).compare(m_treeRoot, Qt::CaseInsensitive) != 0)
        throw ERefusedError(QStringLiteral("%1 liegt nicht im Baum %2").arg(fullName, m_treeRoot));
    // An empty inner level, as in \\T\Org\\Unit, is invalid.
    for (const QString& part : parts)
        if (part.isEmpty() || part.contains(QChar(0)))
            throw invalid();
    return parts;
}

// The first level is named by OrganizationRdn, the middle levels by UnitRdn and the last by
// lastRdn; lastRdn wins when there is one level. For Org, Unit, User with cn this gives
// cn=User,<UnitRdn>=Unit,<OrganizationRdn>=Org,<base>.
QString TLdapNames::Dn(const QStringList& parts, const QString& lastRdn) const
{
    Q_ASSERT(!parts.isEmpty());
    QStringList rdns;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString attribute = i == parts.size() - 1 ? lastRdn
            : i == 0                                    ? m_schema.OrganizationRdn
                                                        : m_schema.UnitRdn;
        rdns.prepend(attribute + QLatin1Char('=') + LdapEscapeDnValue(parts[i]));
    }
    const QString dn = rdns.join(QLatin1Char(',')) + QLatin1Char(',') + m_base;
    // The parser must read back exactly the values the name gave, one per level.
    const auto parsed = Parse(dn);
    // The level count must be the parts plus the base depth, so an escaped value that would split
    // into extra RDNs is refused.
    bool same = parsed && parsed->size() == parts.size() + m_baseDepth;
    for (qsizetype i = 0; same && i < parts.size(); ++i) {
        const TRdn& rdn = (*parsed)[parts.size() - 1 - i];
        same = rdn.size() == 1 && rdn.first().Printable && rdn.first().Value == parts[i];
    }
    if (!same)
        throw ERefusedError(QStringLiteral("Der Name \"%1\" lässt sich nicht als Verzeichnisname des Servers schreiben")
                                .arg(parts.join(QLatin1Char('\\'))));
    return dn;
}

// The same read-back check as in Dn, applied to one RDN added below parentDn.
QString TLdapNames::ChildDn(const QString& parentDn, const QString& rdn, const QString& value)
{
    const QString dn = rdn + QLatin1Char('=') + LdapEscapeDnValue(value) + QLatin1Char(',') + parentDn;
    const auto parsed = Parse(dn);
    const auto parent = Parse(parentDn);
    if (!parsed || !parent || parsed->size() != parent->size() + 1 || parsed->first().size() != 1
        || !parsed->first().first().Printable || parsed->first().first().Value != value)
        throw EVelmoraError(
            QStringLiteral("Der Name \"%1\" lässt sich nicht als Verzeichnisname des Servers schreiben").arg(value));
    return dn;
}

// Depth 1 (and 0) means directly below the base, which may use any of the schema's top RDNs;
// deeper levels use the unit or the leaf RDN.
QStringList TLdapNames::RdnCandidates(int depth) const
{
    if (depth <= 1)
        return m_schema.TopRdns;
    return {m_schema.UnitRdn, m_schema.LeafRdn};
}

QString TLdapNames::FullName(const QString& dn) const
{
    const auto rdns = Parse(dn);
    if (!rdns)
        throw EVelmoraError(QStringLiteral("Der Server nennt einen ungültigen DN \"%1\"").arg(dn));
    // For cn=A,ou=B,<base> with a base of depth 2, own is 2, and the trailing RDNs must match the
    // base key. The base itself gives own 0 and so the tree root.
    const qsizetype own = rdns->size() - m_baseDepth;
    if (own < 0 || KeyOf(rdns->mid(own)) != m_baseKey)
        throw EVelmoraError(QStringLiteral("Der Eintrag \"%1\" liegt nicht unter der Basis %2").arg(dn, m_base));
    QString name = m_treeRoot;
    for (qsizetype i = own - 1; i >= 0; --i) {
        const TRdn& rdn = (*rdns)[i];
        // A backslash would read back as a level separator, so such values are refused like
        // multi-valued, binary, empty or NUL ones.
        if (rdn.size() != 1 || !rdn.first().Printable || rdn.first().Value.isEmpty()
            || rdn.first().Value.contains(QLatin1Char('\\')) || rdn.first().Value.contains(QChar(0)))
            throw EVelmoraError(
                QStringLiteral("Der Eintrag \"%1\" hat einen Namen, den Velmora nicht darstellen kann").arg(dn));
        name += QLatin1Char('\\') + rdn.first().Value;
    }
    return name;
}

QString TLdapNames::NormalizedDn(const QString& dn)
{
    const auto rdns = Parse(dn);
    if (!rdns)
        throw EVelmoraError(QStringLiteral("\"%1\" ist kein gültiger DN").arg(dn));
    return KeyOf(*rdns);
}

QString TLdapNames::Key(const QString& fullName)
{
    QString key = fullName.toCaseFolded();
    if (key.endsWith(QLatin1String("\\[root]")))
        key.chop(7);
    while (key.endsWith(QLatin1Char('\\')) && !key.endsWith(QLatin1String(":\\\\")))
        key.chop(1);
    return key;
}

QString TLdapNames::FromDotted(const QString& name) const
{
    return FullNameOfDotted(m_treeRoot, name);
}
