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
#ifdef VELMORA_SMB_ROW
#include "directory/ndk_u.h"
#include "platform/network/OpenNetwork.h"
#include "platform/network/controls/DottedNames.h"
#include "platform/network/controls/NWClient.h"
#include "platform/network/ldap/SecurityDescriptor.h"
#include "platform/network/smb/NtRights.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#endif

#include <QTemporaryDir>
#include <cctype>

using embedded::TEmbeddedStore;

namespace {

// The lines of an LDIF text with continuation lines joined.
QStringList UnfoldedLines(const QByteArray& ldif)
{
    // Continuation lines, which begin with a single space, are first glued to the line before them
    // with that space dropped. A leading-space line with nothing before it stays as its own line.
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
        // A line without a colon, such as the blank line between records, becomes an empty string.
        // Callers skip these.
        if (colon < 0) {
            out.append(QString());
            continue;
        }
        const QByteArray name = line.left(colon);
        QByteArray value = line.mid(colon + 1);
        // "name:: text" carries base64, which is decoded. "name: text" loses the single separating
        // space. Either way the output line is "name: value".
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
    // For "cn=a\2Cb,ou=X": the characters up to '=' are skipped, and the hex escape adds the byte
    // ','. The next ',' ends the value "a,b", and the end of the text adds "X". A backslash
    // followed by anything but two hex digits takes the next character literally.
    QStringList values;
    const QByteArray text = dn.toUtf8();
    QByteArray value;
    bool inValue = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\\' && i + 1 < text.size()) {
            const QByteArray hex = text.mid(i + 1, 2);
            if (hex.size() == 2 && isxdigit(uchar(hex.at(0))) && isxdigit(uchar(hex.at(1)))) {
                // Escaped bytes are appended raw, so a multi-byte UTF-8 character escaped byte by
                // byte comes back whole in fromUtf8.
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
    // "add" keeps the values already there. Whether a second value is allowed is up to the server.
    return QStringLiteral("dn: %1\nchangetype: modify\nadd: %2\n%2: %3\n").arg(groupDn, attribute, ownerDn).toUtf8();
}

// What the rig needs of a server beyond Search, Dn, Base, Tree, Stop and Start, which both have.
struct TSlapdServer
{
    using TServer = TSlapd;
    static std::unique_ptr<TSlapd> Make(const QByteArray& description, const TRigOptions& options)
    {
        TSlapdOptions server;
        // SizeLimit is the only option that reaches slapd.
        server.SizeLimit = options.SizeLimit;
        return std::make_unique<TSlapd>(description, server);
    }
    static TLdapConfig Config(const TSlapd& slapd, const QString& dottedUser) { return slapd.Config(dottedUser); }
    static QString Password() { return TSlapd::Password(); }
    // The whole tree, every attribute: slapd keeps nothing of its own in the entries.
    static QString StateBase(const TSlapd& slapd) { return slapd.Base(); }
    static QStringList StateAttributes() { return {}; }
    static QString Owner() { return QStringLiteral("owner"); }
    // This answer, and LimitsUnpagedSearches below, feed the rig's virtual answers of the same
    // names.
    static constexpr bool GroupsKeepAMember = true;
    static bool AddOwner(const TSlapd& slapd, const QString& groupDn, const QString& ownerDn)
    {
        slapd.Modify(AddOwnerLdif(QStringLiteral("owner"), groupDn, ownerDn));
        // slapd's Modify result is not examined here, so this always reports that the owner was
        // added.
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
        // The connection is LDAPS with a simple bind as the dotted user, checked against the DC's
        // CA file.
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
        // These are the standard LDAP result codes constraintViolation and attributeOrValueExists.
        // Either one means the DC refused a second managedBy value, and the method returns false.
        constexpr int kConstraintViolation = 19;
        constexpr int kAttributeOrValueExists = 20;
        const int result = dc.Modify(AddOwnerLdif(QStringLiteral("managedBy"), groupDn, ownerDn));
        if (result == kConstraintViolation || result == kAttributeOrValueExists)
            return false;
        // Any other non-zero result is a real failure and throws, with the group's DN and the code
        // in the message.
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
    // The server is built and seeded from the description. The file store's database and volumes
    // live in m_dir, which is removed along with the rig.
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
        // Every login opens its own store over the same database and volumes, passing an empty
        // description. All sessions therefore see the files that m_files was built with.
        return CreateLdapNetwork(config, std::make_shared<TEmbeddedStore>(m_database, m_volumes, QByteArray()),
                                 TKind::Password());
    }

    bool GroupsKeepAMember() const override { return TKind::GroupsKeepAMember; }
    bool LimitsUnpagedSearches() const override { return TKind::LimitsUnpagedSearches; }
    bool TellsRights() const override
    {
        // The schema is read from a config built for an empty user. Rights are reported only when
        // the schema names both the child-classes and the writable attribute.
        const TLdapSchema schema = TKind::Config(*m_slapd, QString()).Schema;
        return !schema.ChildClassesAttribute.isEmpty() && !schema.WritableAttribute.isEmpty();
    }

    QStringList DirectoryState() override
    {
        QStringList state;
        QString dn;
        // StateAttributes limits the search on AD. On slapd the empty list lets every attribute
        // through.
        for (const QString& line : UnfoldedLines(m_slapd->Search(
                 TKind::StateBase(*m_slapd), QStringLiteral("(objectClass=*)"), TKind::StateAttributes()))) {
            if (line.isEmpty())
                continue;
            // Every line, the "dn: " line included, is prefixed with its entry's DN. That keeps
            // each line tied to its entry after the sort, which in turn makes two states
            // comparable whatever order the server answered in.
            if (line.startsWith(QLatin1String("dn: ")))
                dn = line.mid(4);
            state.append(dn + QStringLiteral(" | ") + line);
        }
        state.sort();
        return state;
    }

    bool Exists(const QString& fullName) override
    {
        // The attribute list "1.1" asks for no attributes, so the answer holds at most the entry's
        // DN line. Any non-blank answer counts as existing.
        return !m_slapd->Search(Dn(fullName), QStringLiteral("(objectClass=*)"), {QStringLiteral("1.1")})
                    .trimmed()
                    .isEmpty();
    }

    std::optional<TGroupFacts> Group(const QString& fullName) override
    {
        const QByteArray ldif
            = m_slapd->Search(Dn(fullName), QStringLiteral("(objectClass=*)"),
                              {TKind::Owner(), QStringLiteral("description"), QStringLiteral("member")});
        // Anything but exactly one entry means there is no such group.
        if (TSlapd::Dns(ldif).size() != 1)
            return std::nullopt;
        TGroupFacts facts;
        // value(0) is empty when the group has no owner, and FullName turns an empty DN into an
        // empty name.
        facts.Owner = FullName(TSlapd::Values(ldif, TKind::Owner()).value(0));
        facts.Description = TSlapd::Values(ldif, QStringLiteral("description")).value(0);
        for (const QString& member : TSlapd::Values(ldif, QStringLiteral("member")))
            facts.Members << FullName(member);
        // Members are sorted without regard to case, so the list compares to a fixed expected
        // order whatever the server returns.
        facts.Members.sort(Qt::CaseInsensitive);
        return facts;
    }

    bool AddOwner(const QString& group, const QString& owner) override
    {
        return TKind::AddOwner(*m_slapd, Dn(group), Dn(owner));
    }

    void StopServer() override { m_slapd->Stop(); }
    void StartServer() override { m_slapd->Start(); }

protected:
    // The DN of an entry of the description, or of a group or user made since in one.
    QString Dn(const QString& fullName) const
    {
        // Entries made after seeding are unknown to the server object. For these, the DN is built
        // as "cn=<escaped last part>," plus the parent's DN, recursively: N("Projekte\\Kunst")
        // becomes "cn=Kunst," + Dn(N("Projekte")). A cut at or inside Root() leaves no parent to
        // build on, so the original error is rethrown.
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
        // The base's RDN values are dropped from the end, and the rest is reversed under Root().
        // So "cn=lehrer1,ou=Lehrer," plus the base becomes Root() + "\\Lehrer\\lehrer1".
        if (dn.isEmpty())
            return QString();
        QStringList values = DnValues(dn);
        values = values.mid(0, values.size() - DnValues(m_slapd->Base()).size());
        std::reverse(values.begin(), values.end());
        return Root() + QLatin1Char('\\') + values.join(QLatin1Char('\\'));
    }

    TRigOptions m_options;
    QTemporaryDir m_dir;
    // The pointer holds TKind's server type, which is TSambaDc for the AD rows.
    std::unique_ptr<typename TKind::TServer> m_slapd;
};

#ifdef VELMORA_SMB_ROW
// Active Directory with its SMB share as the file servers ("Ad+Smb"): each volume of the
// description is a folder of the DC's share [daten] (the first volume the share itself), seeded
// as the DC's Administrator with smbclient and smbcacls: folders, files, owners, trustees as
// inherited allow entries (a container by its container group), Delete and Rename Inhibit as the backend's deny
// entries, space limits through the program as the school's administrator. The rig reads the share's folder on disk and
// each entry's ACL with smbcacls.
class TAdSmbRig : public TLdapRig<TAdServer>
{
public:
    TAdSmbRig(const QByteArray& description, const TRigOptions& options)
        : TLdapRig(description, options)
    {
        // The first volume seen maps to an empty folder name, meaning the share root. Each later
        // volume gets a folder named after it, made with smbclient. Map keys are upper-case UNC
        // paths, so look-ups ignore case.
        const QJsonObject json = QJsonDocument::fromJson(description).object();
        QList<std::pair<QString, int>> limits; // folder (UNC), kilobytes
        for (const QJsonValue& server : json.value(QLatin1String("servers")).toArray()) {
            for (const QJsonValue& volumeValue : server[QLatin1String("volumes")].toArray()) {
                const QJsonObject volume = volumeValue.toObject();
                const QString unc
                    = QStringLiteral("\\\\%1\\%2")
                          .arg(server[QLatin1String("name")].toString(), volume[QLatin1String("name")].toString());
                const QString inShare
                    = m_volumeFolders.isEmpty() ? QString() : volume[QLatin1String("name")].toString();
                m_volumeFolders.insert(unc.toUpper(), inShare);
                if (!inShare.isEmpty())
                    Admin(QStringLiteral("mkdir \"%1\"").arg(inShare));
                for (const QJsonValue& folder : volume[QLatin1String("folders")].toArray()) {
                    Seed(inShare, folder.toObject());
                    // A spaceLimit that is missing or zero sets nothing.
                    if (const int limit = folder[QLatin1String("spaceLimit")].toInt(); limit > 0)
                        limits.append({unc + QLatin1Char('\\')
                                           + folder[QLatin1String("path")].toString().replace(QLatin1Char('/'),
                                                                                              QLatin1Char('\\')),
                                       limit});
                }
            }
        }
        // Space limits where and as the program keeps them, set by the school's administrator.
        if (!limits.isEmpty()) {
            // This virtual call runs TAdSmbRig::Login, because the constructor body of the derived
            // class is already running. m_volumeFolders is complete by then, so the admin session
            // can reach every folder.
            TNDK admin(Login(QStringLiteral("ADMIN.DIENSTE.SCHULE")));
            for (const auto& [folder, limit] : std::as_const(limits))
                admin.SetSpaceLimit(folder, limit);
        }
    }

    std::shared_ptr<INetworkBackend> Login(const QString& dottedUser) override
    {
        const TLdapConfig ldap = TAdServer::Config(*m_slapd, dottedUser);
        QJsonObject volumes;
        // Each volume points to the share's URL, with its folder appended for every volume but the
        // first.
        for (auto it = m_volumeFolders.begin(); it != m_volumeFolders.end(); ++it)
            volumes.insert(it.key(),
                           m_slapd->ShareUrl() + (it.value().isEmpty() ? QString() : QLatin1Char('/') + it.value()));
        const QJsonObject config {{QStringLiteral("directory"), QStringLiteral("ldap")},
                                  {QStringLiteral("fileServer"), QStringLiteral("smb")},
                                  {QStringLiteral("ldap"),
                                   QJsonObject {{QStringLiteral("uri"), ldap.Uri},
                                                {QStringLiteral("base"), ldap.Base},
                                                {QStringLiteral("tree"), ldap.Tree},
                                                {QStringLiteral("profile"), QStringLiteral("ad")},
                                                {QStringLiteral("bind"), QStringLiteral("simple")},
                                                {QStringLiteral("user"), dottedUser},
                                                {QStringLiteral("caFile"), ldap.CaFile},
                                                {QStringLiteral("startTLS"), false},
                                                {QStringLiteral("replicationWaitMs"), m_options.ReplicationWaitMs}}},
                                  {QStringLiteral("smb"), QJsonObject {{QStringLiteral("volumes"), volumes}}}};
        const QString file = m_dir.filePath(QStringLiteral("client.json"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(config).toJson()) < 0)
            throw EVelmoraError(QStringLiteral("%1 kann nicht geschrieben werden").arg(file));
        out.close();
        SetLdapPasswordPrompt([](const QString&, const QString&) { return std::optional(TSambaDc::Password()); });
        // OpenNetwork is driven by the environment variable and the password prompt. Both are
        // cleared on the error path and on the normal path alike, so no later login sees this
        // user's config.
        qputenv("VELMORA_CLIENT_CONFIG", QFile::encodeName(file));
        std::shared_ptr<INetworkBackend> network;
        try {
            network = OpenNetwork(QString());
        } catch (...) {
            SetLdapPasswordPrompt(nullptr);
            qunsetenv("VELMORA_CLIENT_CONFIG");
            throw;
        }
        SetLdapPasswordPrompt(nullptr);
        qunsetenv("VELMORA_CLIENT_CONFIG");
        return network;
    }

    bool GivesFoldersAway() const override { return false; }
    // The share is the DC's own.
    bool FilesStopWithServer() const override { return true; }

    // Every entry of the share below its root with its descriptor as smbcacls shows it.
    QStringList FileState() override
    {
        // Paths are relative to the share root, in the form smbcacls expects. Each path is
        // followed by its own descriptor lines, and the whole list is sorted so that two states
        // compare line by line.
        const QString root = m_slapd->Folder() + QStringLiteral("/daten");
        QStringList state;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next().mid(root.size());
            state.append(path);
            // SIDs, not names: a name the server fails to look up under load would read as a change.
            TToolResult acl = m_slapd->Smbcacls({QStringLiteral("--numeric")}, path);
            // A failed smbcacls run is tried once more before it throws.
            if (acl.Exit != 0)
                acl = m_slapd->Smbcacls({QStringLiteral("--numeric")}, path);
            if (acl.Exit != 0)
                throw EVelmoraError(QStringLiteral("smbcacls %1: %2").arg(path, QString::fromUtf8(acl.Err)));
            for (const QString& line : QString::fromUtf8(acl.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                state.append(path + QStringLiteral(" | ") + line);
        }
        state.sort();
        return state;
    }

    QString LocalFolder(const QString& unc) override
    {
        // "\\\\SRV1\\DATA\\Projekte\\Chor" gives the volume "\\\\SRV1\\DATA". If that is the first
        // volume, the result is "<DC folder>/daten/Projekte/Chor". An unknown volume, or fewer
        // than two parts, gives an empty string.
        QStringList parts = unc.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        if (parts.size() < 2)
            return QString();
        const QString volume = QStringLiteral("\\\\%1\\%2").arg(parts[0], parts[1]).toUpper();
        if (!m_volumeFolders.contains(volume))
            return QString();
        parts = parts.mid(2);
        if (!m_volumeFolders.value(volume).isEmpty())
            parts.prepend(m_volumeFolders.value(volume));
        return m_slapd->Folder() + QStringLiteral("/daten/") + parts.join(QLatin1Char('/'));
    }

    // Read through the file servers as the school's administrator, who holds S on the volumes.
    embedded::TFolderInfo FolderInfo(const QString& unc) override
    {
        TNDK ndk(Login(QStringLiteral("ADMIN.DIENSTE.SCHULE")));
        // The facts and flags come through the program itself, not through smbcacls.
        const TFolderFacts facts = ndk.GetFolderFacts(unc, true, true);
        const QString flags = ndk.GetFolderFlags(unc);
        embedded::TFolderInfo info;
        info.Owner = facts.Owner;
        info.DeleteInhibit = flags.contains(QLatin1String("+DI"));
        info.RenameInhibit = flags.contains(QLatin1String("+RI"));
        info.SpaceLimit = facts.SpaceLimitKB;
        return info;
    }

    // The trustee's explicit allow entries as smbcacls shows them, in letters.
    quint16 TrusteeRights(const QString& unc, const QString& trustee) override
    {
        const QString sid = Sid(trustee);
        // The local folder is cut back to a share-relative path for smbcacls.
        const QString path = LocalFolder(unc).mid(m_slapd->Folder().size() + QStringLiteral("/daten").size());
        const TToolResult acl = m_slapd->Smbcacls({QStringLiteral("--numeric")}, path);
        quint32 mask = 0;
        for (const QString& line : QString::fromUtf8(acl.Out).split(QLatin1Char('\n'))) {
            // "ACL:<sid>:ALLOWED/<flags>/<mask>", the type numeric ("0") in some versions.
            const QString type = line.section(QLatin1Char(':'), 2).section(QLatin1Char('/'), 0, 0);
            if (line.startsWith(QStringLiteral("ACL:%1:").arg(sid))
                && (type == QLatin1String("ALLOWED") || type == QLatin1String("0")))
                mask |= line.section(QLatin1Char('/'), -1).trimmed().toUInt(nullptr, 0);
        }
        return RightsFromNtMask(mask);
    }

private:
    void Admin(const QString& commands) const
    {
        const TToolResult r = m_slapd->Smbclient(QStringLiteral("Administrator"), TSambaDc::AdminPassword(), commands);
        // smbclient can exit with 0 while still printing an NT_STATUS error, so the output is
        // checked as well.
        if (r.Exit != 0 || (r.Out + r.Err).contains("NT_STATUS_"))
            throw EVelmoraError(QStringLiteral("smbclient %1: %2").arg(commands, QString::fromUtf8(r.Out + r.Err)));
    }

    void Acl(const QStringList& args, const QString& path) const
    {
        const TToolResult r = m_slapd->Smbcacls(args, path);
        if (r.Exit != 0)
            throw EVelmoraError(QStringLiteral("smbcacls %1 %2: %3")
                                    .arg(args.join(QLatin1Char(' ')), path, QString::fromUtf8(r.Out + r.Err)));
    }

    // The SID of a user, group or container (its container group, which the DC has for every
    // container the description names as a trustee) of the description; empty when it has none.
    QString Sid(const QString& dotted) const
    {
        // A dotted name is first made a full name under Root(). A container, whose DN starts with
        // "OU=", is looked up through its container group's account, which is the dotted name with
        // dots turned into underscores. So "Lehrer.SCHULE" becomes "Lehrer_SCHULE". Other entries
        // are looked up by their first RDN value.
        const QString dn = Dn(dotted.startsWith(QLatin1String("NDS:")) ? dotted : FullNameOfDotted(Root(), dotted));
        const QString account = dn.startsWith(QLatin1String("OU="), Qt::CaseInsensitive)
            ? QString(dotted).replace(QLatin1Char('.'), QLatin1Char('_'))
            : DnValues(dn).value(0);
        const QByteArray ldif = m_slapd->Search(m_slapd->Base(), QStringLiteral("(sAMAccountName=%1)").arg(account),
                                                {QStringLiteral("objectSid")});
        // The base64 objectSid is decoded and formatted as a SID string. If no such line appears,
        // the result is empty.
        for (const QByteArray& line : ldif.split('\n'))
            if (line.startsWith("objectSid:: "))
                return SidToString(QByteArray::fromBase64(line.mid(12)));
        return QString();
    }

    // Allow entries, inherited by files and subfolders or for the folder alone.
    void SeedTrustees(const QString& path, const QJsonObject& trustees, bool inherited)
    {
        // Each letter is mapped to its NetWare right, and letters outside the table are ignored.
        // The set is turned into an NT mask written as eight hex digits. "OI|CI" makes the entry
        // inherited by files and subfolders, while "0" keeps it on the folder alone.
        for (auto it = trustees.begin(); it != trustees.end(); ++it) {
            quint16 rights = 0;
            const QString letters = it.value().toString().toUpper();
            const std::pair<char, quint16> bits[]
                = {{'R', NWRightRead},   {'W', NWRightWrite},    {'C', NWRightCreate},        {'E', NWRightErase},
                   {'M', NWRightModify}, {'F', NWRightFileScan}, {'A', NWRightAccessControl}, {'S', NWRightSupervisor}};
            for (const auto& [letter, bit] : bits)
                if (letters.contains(QLatin1Char(letter)))
                    rights |= bit;
            const QString sid = Sid(it.key());
            // A trustee without a SID throws, instead of leaving an entry out unnoticed.
            if (sid.isEmpty())
                throw EVelmoraError(QStringLiteral("Trustee %1 von %2 hat keine SID").arg(it.key(), path));
            Acl({QStringLiteral("--add"),
                 QStringLiteral("ACL:%1:ALLOWED/%2/0x%3")
                     .arg(sid, inherited ? QStringLiteral("OI|CI") : QStringLiteral("0"))
                     .arg(NtMaskFromRights(rights), 8, 16, QLatin1Char('0'))},
                path);
        }
    }

    void Seed(const QString& inShare, const QJsonObject& folder)
    {
        // Every missing level of the path is made in turn. The empty inShare of the first volume
        // is skipped, so its folders sit at the share root.
        const QStringList parts = QStringList {inShare}
            + folder[QLatin1String("path")].toString().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QStringList made;
        for (const QString& part : parts) {
            if (part.isEmpty())
                continue;
            made.append(part);
            if (!QFileInfo::exists(m_slapd->Folder() + QStringLiteral("/daten/") + made.join(QLatin1Char('/'))))
                Admin(QStringLiteral("mkdir \"%1\"").arg(made.join(QLatin1Char('\\'))));
        }
        const QString path = QLatin1Char('/') + made.join(QLatin1Char('/'));
        // The ISO creation time is rewritten into the form smbclient's utimes takes. The -1
        // arguments leave the other three times alone.
        if (folder.contains(QLatin1String("created")))
            Admin(QStringLiteral("utimes \"%1\" %2 -1 -1 -1")
                      .arg(made.join(QLatin1Char('\\')),
                           QDateTime::fromString(folder[QLatin1String("created")].toString(), Qt::ISODate)
                               .toString(QStringLiteral("yyyy:MM:dd-HH:mm:ss"))));
        const QJsonObject files = folder[QLatin1String("files")].toObject();
        for (auto it = files.begin(); it != files.end(); ++it) {
            // One scratch file is rewritten for each file and uploaded under the folder.
            QFile local(m_dir.filePath(QStringLiteral("seed-file")));
            if (!local.open(QIODevice::WriteOnly) || local.write(it.value().toString().toUtf8()) < 0)
                throw EVelmoraError(QStringLiteral("seed-file"));
            local.close();
            Admin(QStringLiteral("put \"%1\" \"%2\"")
                      .arg(local.fileName(), (made + QStringList {it.key()}).join(QLatin1Char('\\'))));
        }
        for (const QString& key : {QStringLiteral("trustees"), QStringLiteral("thisFolderOnly")})
            SeedTrustees(path, folder[key].toObject(), key == QLatin1String("trustees"));
        if (folder.contains(QLatin1String("owner"))) {
            // As if she had made it herself: the owner, and full control from the share's CREATOR
            // OWNER entry (libsmbclient writes a DACL only with the right to write the owner too).
            const QString owner = Sid(folder[QLatin1String("owner")].toString());
            // The owner is set first, and then full control is added for the owner's SID.
            Acl({QStringLiteral("--chown"), owner}, path);
            Acl({QStringLiteral("--add"), QStringLiteral("ACL:%1:ALLOWED/0/FULL").arg(owner)}, path);
        }
        const QString flags = folder[QLatin1String("flags")].toString();
        // Both flags are deny entries with the same mask. They differ only in the well-known SID
        // they deny, Everyone for +DI and Authenticated Users for +RI, which is how the two are
        // told apart.
        if (flags.contains(QLatin1String("+DI")))
            Acl({QStringLiteral("--add"), QStringLiteral("ACL:S-1-1-0:DENIED/0/0x00010000")}, path);
        if (flags.contains(QLatin1String("+RI")))
            Acl({QStringLiteral("--add"), QStringLiteral("ACL:S-1-5-11:DENIED/0/0x00010000")}, path);
    }

    QMap<QString, QString> m_volumeFolders; // upper-case \\SERVER\VOLUME -> its folder in the share
};
#endif

} // namespace

bool LdapRigAvailable()
{
    return TSlapd::Available();
}

TRigPtr MakeLdapRig(const QByteArray& description, const TRigOptions& options)
{
    // The "Ldap" row: a slapd directory with the embedded file store.
    return std::make_unique<TLdapRig<TSlapdServer>>(description, options);
}

#ifdef VELMORA_AD_ROW
bool AdRigAvailable()
{
    return TSambaDc::Available();
}

TRigPtr MakeAdRig(const QByteArray& description, const TRigOptions& options)
{
    // The "Ad" row: a Samba DC directory with the embedded file store.
    return std::make_unique<TLdapRig<TAdServer>>(description, options);
}
#endif

#ifdef VELMORA_SMB_ROW
TRigPtr MakeAdSmbRig(const QByteArray& description, const TRigOptions& options)
{
    // The "Ad+Smb" row: the DC's directory and its own share as the file servers.
    return std::make_unique<TAdSmbRig>(description, options);
}
#endif
