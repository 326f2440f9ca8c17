// SPDX-License-Identifier: GPL-3.0-or-later
// The LDAP rows: the directory on a throwaway slapd ("Ldap") or Samba AD DC ("Ad"), the file
// servers from an embedded store seeded with the same description. The rig reads the server as
// its manager, past the program.
#include "tests/backends/Rig.h"

#include "platform/core/Errors.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "platform/network/ldap/LdapSchema.h"
#include "tests/support/Slapd.h"
#ifdef VELMORA_AD_ROW
#include "tests/support/SambaDc.h"
#endif

#include <QTemporaryDir>
#include <cctype>

using embedded::TEmbeddedStore;

namespace {

// The lines of an LDIF text with continuation lines joined.
QStringList UnfoldedLines(const QByteArray& ldif)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : ldif.split('\n')) {
        if (line.startsWith(' ') && !lines.isEmpty())
            lines.last().append(line.mid(1));
        else
            lines.append(line);
    }
    QStringList out;
    for (const QByteArray& line : std::as_const(lines)) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            out.append(QString());
            continue;
        }
        const QByteArray name = line.left(colon);
        QByteArray value = line.mid(colon + 1);
        if (value.startsWith(':'))
            value = QByteArray::fromBase64(value.mid(1).trimmed());
        else if (value.startsWith(' '))
            value = value.mid(1);
        out.append(QString::fromUtf8(name) + QStringLiteral(": ") + QString::fromUtf8(value));
    }
    return out;
}

// The values of an RFC 4514 DN, the first RDN first ("cn=a\2Cb,ou=X" -> "a,b", "X").
QStringList DnValues(const QString& dn)
{
    QStringList values;
    const QByteArray text = dn.toUtf8();
    QByteArray value;
    bool inValue = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\\' && i + 1 < text.size()) {
            const QByteArray hex = text.mid(i + 1, 2);
            if (hex.size() == 2 && isxdigit(uchar(hex.at(0))) && isxdigit(uchar(hex.at(1)))) {
                value.append(char(hex.toInt(nullptr, 16)));
                i += 2;
            } else {
                value.append(text.at(++i));
            }
        } else if (c == '=' && !inValue) {
            inValue = true;
        } else if (c == ',' && inValue) {
            values.append(QString::fromUtf8(value));
            value.clear();
            inValue = false;
        } else if (inValue) {
            value.append(c);
        }
    }
    if (inValue)
        values.append(QString::fromUtf8(value));
    return values;
}

// One more value of the owner attribute of a group.
QByteArray AddOwnerLdif(const QString& attribute, const QString& groupDn, const QString& ownerDn)
{
    return QStringLiteral("dn: %1\nchangetype: modify\nadd: %2\n%2: %3\n").arg(groupDn, attribute, ownerDn).toUtf8();
}

// What the rig needs of a server beyond Search, Dn, Base, Tree, Stop and Start, which both have.
struct TSlapdServer
{
    using TServer = TSlapd;
    static std::unique_ptr<TSlapd> Make(const QByteArray& description, const TRigOptions& options)
    {
        TSlapdOptions server;
        server.SizeLimit = options.SizeLimit;
        return std::make_unique<TSlapd>(description, server);
    }
    static TLdapConfig Config(const TSlapd& slapd, const QString& dottedUser) { return slapd.Config(dottedUser); }
    static QString Password() { return TSlapd::Password(); }
    // The whole tree, every attribute: slapd keeps nothing of its own in the entries.
    static QString StateBase(const TSlapd& slapd) { return slapd.Base(); }
    static QStringList StateAttributes() { return {}; }
    static QString Owner() { return QStringLiteral("owner"); }
    static constexpr bool GroupsKeepAMember = true;
    static bool AddOwner(const TSlapd& slapd, const QString& groupDn, const QString& ownerDn)
    {
        slapd.Modify(AddOwnerLdif(QStringLiteral("owner"), groupDn, ownerDn));
        return true;
    }
    static constexpr bool LimitsUnpagedSearches = true;
};

#ifdef VELMORA_AD_ROW
struct TAdServer
{
    using TServer = TSambaDc;
    // SizeLimit has no effect: see TRig::LimitsUnpagedSearches.
    static std::unique_ptr<TSambaDc> Make(const QByteArray& description, const TRigOptions&)
    {
        return std::make_unique<TSambaDc>(description);
    }
    // A workstation of the school: the AD profile, a password over LDAPS checked against the DC's CA.
    static TLdapConfig Config(const TSambaDc& dc, const QString& dottedUser)
    {
        TLdapConfig config;
        config.Uri = dc.LdapsUri();
        config.Base = dc.Base();
        config.Tree = dc.Tree();
        config.Bind = TLdapConfig::TBind::Simple;
        config.User = dottedUser;
        config.CaFile = dc.CaFile();
        config.Schema = *TLdapSchema::Profile(QStringLiteral("ad"));
        return config;
    }
    static QString Password() { return TSambaDc::Password(); }
    // The school's subtree, in the attributes the program deals with: the DC keeps logon times,
    // sequence numbers and security descriptors of its own in every entry it touches.
    static QString StateBase(const TSambaDc& dc) { return dc.Dn(QStringLiteral("SCHULE")); }
    static QStringList StateAttributes()
    {
        return {QStringLiteral("objectClass"),    QStringLiteral("cn"),          QStringLiteral("ou"),
                QStringLiteral("sAMAccountName"), QStringLiteral("groupType"),   QStringLiteral("member"),
                QStringLiteral("managedBy"),      QStringLiteral("description"), QStringLiteral("sn"),
                QStringLiteral("givenName"),      QStringLiteral("displayName")};
    }
    static QString Owner() { return QStringLiteral("managedBy"); }
    static constexpr bool GroupsKeepAMember = false;
    // managedBy holds one: the DC refuses a second value.
    static bool AddOwner(const TSambaDc& dc, const QString& groupDn, const QString& ownerDn)
    {
        constexpr int kConstraintViolation = 19;
        constexpr int kAttributeOrValueExists = 20;
        const int result = dc.Modify(AddOwnerLdif(QStringLiteral("managedBy"), groupDn, ownerDn));
        if (result == kConstraintViolation || result == kAttributeOrValueExists)
            return false;
        if (result != 0)
            throw EVelmoraError(QStringLiteral("managedBy von %1: LDAP-Fehler %2").arg(groupDn).arg(result));
        return true;
    }
    static constexpr bool LimitsUnpagedSearches = false;
};
#endif

template <class TKind> class TLdapRig : public TRig
{
public:
    TLdapRig(const QByteArray& description, const TRigOptions& options)
        : m_options(options)
    {
        m_slapd = TKind::Make(description, options);
        m_tree = m_slapd->Tree();
        m_database = m_dir.filePath(QStringLiteral("files.sqlite"));
        m_volumes = m_dir.filePath(QStringLiteral("volumes"));
        m_files = std::make_shared<TEmbeddedStore>(m_database, m_volumes, description);
    }

    std::shared_ptr<INetworkBackend> Login(const QString& dottedUser) override
    {
        TLdapConfig config = TKind::Config(*m_slapd, dottedUser);
        config.PagedResults = m_options.PagedResults;
        config.ReplicationWaitMs = m_options.ReplicationWaitMs;
        return CreateLdapNetwork(config, std::make_shared<TEmbeddedStore>(m_database, m_volumes, QByteArray()),
                                 TKind::Password());
    }

    bool GroupsKeepAMember() const override { return TKind::GroupsKeepAMember; }
    bool LimitsUnpagedSearches() const override { return TKind::LimitsUnpagedSearches; }
    bool TellsRights() const override
    {
        const TLdapSchema schema = TKind::Config(*m_slapd, QString()).Schema;
        return !schema.ChildClassesAttribute.isEmpty() && !schema.WritableAttribute.isEmpty();
    }

    QStringList DirectoryState() override
    {
        QStringList state;
        QString dn;
        for (const QString& line : UnfoldedLines(m_slapd->Search(
                 TKind::StateBase(*m_slapd), QStringLiteral("(objectClass=*)"), TKind::StateAttributes()))) {
            if (line.isEmpty())
                continue;
            if (line.startsWith(QLatin1String("dn: ")))
                dn = line.mid(4);
            state.append(dn + QStringLiteral(" | ") + line);
        }
        state.sort();
        return state;
    }

    bool Exists(const QString& fullName) override
    {
        return !m_slapd->Search(Dn(fullName), QStringLiteral("(objectClass=*)"), {QStringLiteral("1.1")})
                    .trimmed()
                    .isEmpty();
    }

    std::optional<TGroupFacts> Group(const QString& fullName) override
    {
        const QByteArray ldif
            = m_slapd->Search(Dn(fullName), QStringLiteral("(objectClass=*)"),
                              {TKind::Owner(), QStringLiteral("description"), QStringLiteral("member")});
        if (TSlapd::Dns(ldif).size() != 1)
            return std::nullopt;
        TGroupFacts facts;
        facts.Owner = FullName(TSlapd::Values(ldif, TKind::Owner()).value(0));
        facts.Description = TSlapd::Values(ldif, QStringLiteral("description")).value(0);
        for (const QString& member : TSlapd::Values(ldif, QStringLiteral("member")))
            facts.Members << FullName(member);
        facts.Members.sort(Qt::CaseInsensitive);
        return facts;
    }

    bool AddOwner(const QString& group, const QString& owner) override
    {
        return TKind::AddOwner(*m_slapd, Dn(group), Dn(owner));
    }

    void StopServer() override { m_slapd->Stop(); }
    void StartServer() override { m_slapd->Start(); }

private:
    // The DN of an entry of the description, or of a group or user made since in one.
    QString Dn(const QString& fullName) const
    {
        try {
            return m_slapd->Dn(fullName);
        } catch (const EVelmoraError&) {
            const qsizetype cut = fullName.lastIndexOf(QLatin1Char('\\'));
            if (cut <= Root().size())
                throw;
            return QStringLiteral("cn=") + LdapEscapeDnValue(fullName.mid(cut + 1)) + QLatin1Char(',')
                + Dn(fullName.left(cut));
        }
    }

    // The full name of a DN below the base, spelled as the server holds it.
    QString FullName(const QString& dn) const
    {
        if (dn.isEmpty())
            return QString();
        QStringList values = DnValues(dn);
        values = values.mid(0, values.size() - DnValues(m_slapd->Base()).size());
        std::reverse(values.begin(), values.end());
        return Root() + QLatin1Char('\\') + values.join(QLatin1Char('\\'));
    }

    TRigOptions m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<typename TKind::TServer> m_slapd;
};

} // namespace

bool LdapRigAvailable()
{
    return TSlapd::Available();
}

TRigPtr MakeLdapRig(const QByteArray& description, const TRigOptions& options)
{
    return std::make_unique<TLdapRig<TSlapdServer>>(description, options);
}

#ifdef VELMORA_AD_ROW
bool AdRigAvailable()
{
    return TSambaDc::Available();
}

TRigPtr MakeAdRig(const QByteArray& description, const TRigOptions& options)
{
    return std::make_unique<TLdapRig<TAdServer>>(description, options);
}
#endif
