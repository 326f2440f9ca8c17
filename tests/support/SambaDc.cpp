// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SambaDc.h"

#include "platform/core/Errors.h"
#include "platform/network/ldap/Ldif.h"
#include "tests/support/Process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr auto kStartBound = 60s;
constexpr auto kStopBound = 10s;
// Bumped when the template's making changes, so that old templates are not reused.
constexpr int kTemplateVersion = 2;
constexpr int kFirstAddress = 2;
constexpr int kLastAddress = 40;
const QString kTemplates = QStringLiteral("/tmp/velmora-samba");

TToolResult Checked(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
                    const QStringList& env = QStringList())
{
    TToolResult r = RunProgram(program, args, input, env);
    if (r.Exit != 0)
        throw EVelmoraError(QStringLiteral("%1 %2 ist gescheitert (%3): %4 %5")
                                .arg(program, args.value(0))
                                .arg(r.Exit)
                                .arg(Text(r.Out), Text(r.Err)));
    return r;
}

void Write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        throw EVelmoraError(QStringLiteral("%1 kann nicht geschrieben werden").arg(path));
}

QString BaseOfRealm(const QString& realm)
{
    QStringList parts;
    for (const QString& label : realm.toLower().split(QLatin1Char('.')))
        parts.append(QStringLiteral("DC=") + label);
    return parts.join(QLatin1Char(','));
}

QString LoopbackAddress(int n)
{
    return QStringLiteral("127.0.0.%1").arg(n);
}

// A host name of the DC on 127.0.0.<n>: one per address, since Samba's clients keep what a name
// resolved to in the machine's cache for minutes, beyond the DC that had it.
QString HostNameOf(int n, const QString& realm)
{
    return QStringLiteral("dc-%1.%2").arg(n).arg(realm.toLower());
}

// The smb.conf of a DC whose files are all in folder, serving LDAP, Kerberos and the file share
// [daten] (folder/daten) on address only. smbd (s3fs) needs winbindd to map the users' SIDs to
// IDs; the NT ACLs are kept in security.NTACL (acl_xattr) and nothing but them decides
// ("ignore system acls": files 0666, folders 0777), no printing, no NetBIOS. A Kerberos bind over
// LDAPS goes without SASL signing, as Windows DCs take it (Samba's default refuses it either way).
QByteArray SmbConf(const QString& folder, const TSambaDcOptions& options, const QString& address)
{
    return QStringLiteral("[global]\n"
                          "\tnetbios name = DC1\n"
                          "\trealm = %1\n"
                          "\tworkgroup = %2\n"
                          "\tserver role = active directory domain controller\n"
                          "\tserver services = ldap kdc rpc s3fs winbindd\n"
                          "\tdisable netbios = yes\n"
                          "\tsmb ports = 445\n"
                          "\tload printers = no\n"
                          "\tprinting = bsd\n"
                          "\tprintcap name = /dev/null\n"
                          "\tdisable spoolss = yes\n"
                          "\tinterfaces = %3\n"
                          "\tbind interfaces only = yes\n"
                          "\tprivate dir = %4/private\n"
                          "\tlock directory = %4\n"
                          "\tstate directory = %4/state\n"
                          "\tcache directory = %4/cache\n"
                          "\tbinddns dir = %4/bind-dns\n"
                          "\tpid directory = %4\n"
                          "\tncalrpc dir = %4/ncalrpc\n"
                          "\twinbindd socket directory = %4/winbindd\n"
                          "\tlog file = %4/log.%m\n"
                          "\tidmap_ldb:use rfc2307 = yes\n"
                          "\tldap server require strong auth = allow_sasl_over_tls\n"
                          "\ttls enabled = yes\n"
                          "\ttls keyfile = %4/private/tls/key.pem\n"
                          "\ttls certfile = %4/private/tls/cert.pem\n"
                          "\ttls cafile = %4/private/tls/ca.pem\n"
                          "[daten]\n"
                          "\tpath = %4/daten\n"
                          "\tread only = no\n"
                          "\tvfs objects = dfs_samba4 acl_xattr\n"
                          "\tacl_xattr:ignore system acls = yes\n"
                          "\tstore dos attributes = yes\n")
        .arg(options.Realm, options.Domain, address, folder)
        .toUtf8();
}

QString SambaVersion()
{
    static const QString version = Text(Checked(QStringLiteral("samba"), {QStringLiteral("--version")}).Out);
    return version;
}

// Provisions and seeds the template in folder (which does not exist yet).
void MakeTemplate(const QString& folder, const QByteArray& description, const TSambaDcOptions& options,
                  const QString& base)
{
    Checked(QStringLiteral("samba-tool"),
            {QStringLiteral("domain"), QStringLiteral("provision"), QStringLiteral("--use-rfc2307"),
             QStringLiteral("--dns-backend=NONE"), QStringLiteral("--server-role=dc"),
             QStringLiteral("--realm=") + options.Realm, QStringLiteral("--domain=") + options.Domain,
             QStringLiteral("--host-name=dc1"), QStringLiteral("--adminpass=") + TSambaDc::AdminPassword(),
             QStringLiteral("--targetdir=") + folder, QStringLiteral("--option=interfaces=lo"),
             QStringLiteral("--option=bind interfaces only=yes")});
    const QString sam = folder + QLatin1String("/private/sam.ldb");
    Write(folder + QLatin1String("/seed.ldif"), DescriptionToAdLdif(description, base, TSambaDc::Password()));
    Checked(QStringLiteral("ldbadd"), {QStringLiteral("-H"), sam, folder + QLatin1String("/seed.ldif")});
    // Passwords that never expire, since a template outlives the default 42 days; tickets for the
    // LDAP service by the addresses the tests connect to, for the file service by the host names
    // (TSambaDc::HostName()).
    QByteArray policy = "dn: " + base.toUtf8()
        + "\nchangetype: modify\nreplace: maxPwdAge\nmaxPwdAge: -9223372036854775808\n\n"
          "dn: CN=DC1,OU=Domain Controllers,"
        + base.toUtf8() + "\nchangetype: modify\nadd: servicePrincipalName\nservicePrincipalName: ldap/localhost\n";
    for (int n = kFirstAddress; n <= kLastAddress; ++n)
        policy += "servicePrincipalName: ldap/" + LoopbackAddress(n).toLatin1() + "\nservicePrincipalName: cifs/"
            + HostNameOf(n, options.Realm).toLatin1() + '\n';
    Write(folder + QLatin1String("/policy.ldif"), policy);
    Checked(QStringLiteral("ldbmodify"), {QStringLiteral("-H"), sam, folder + QLatin1String("/policy.ldif")});
    Write(folder + QLatin1String("/trustees.tsv"), DescriptionAdTrustees(description, base));
    Checked(QStringLiteral(VELMORA_AD_DELEGATE),
            {QStringLiteral("-H"), sam, QStringLiteral("--grants"), folder + QLatin1String("/trustees.tsv")});
    // Samba's own certificate names only the host: one for the loopback addresses instead.
    QStringList names {QStringLiteral("DNS:localhost")};
    for (int n = 1; n <= kLastAddress; ++n)
        names.append(QStringLiteral("IP:") + LoopbackAddress(n));
    const QString tls = folder + QLatin1String("/private/tls");
    QDir(tls).removeRecursively();
    QDir().mkpath(tls);
    Checked(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
             QStringLiteral("/CN=dc1.") + options.Realm.toLower(), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=") + names.join(QLatin1Char(',')), QStringLiteral("-keyout"),
             tls + QLatin1String("/key.pem"), QStringLiteral("-out"), tls + QLatin1String("/cert.pem")});
    QFile::copy(tls + QLatin1String("/cert.pem"), tls + QLatin1String("/ca.pem"));
}

// The template for this description, made when missing; shared by the test processes.
QString Template(const QByteArray& description, const TSambaDcOptions& options, const QString& base)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QFile script(QStringLiteral(VELMORA_AD_DELEGATE));
    script.open(QIODevice::ReadOnly);
    hash.addData(QByteArray::number(kTemplateVersion) + SambaVersion().toUtf8() + options.Realm.toUtf8() + '\0'
                 + options.Domain.toUtf8() + '\0' + DescriptionToAdLdif(description, base, TSambaDc::Password())
                 + DescriptionAdTrustees(description, base) + script.readAll());
    const QString folder = kTemplates + QLatin1Char('/') + QString::fromLatin1(hash.result().toHex().left(24));
    if (!QDir().mkpath(kTemplates))
        throw EVelmoraError(QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(kTemplates));
    const int lock
        = open(QFile::encodeName(folder + QLatin1String(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0)
        throw EVelmoraError(QStringLiteral("Sperre für %1: %2").arg(folder, QString::fromLocal8Bit(strerror(errno))));
    try {
        if (!QFileInfo::exists(folder)) {
            // Made beside it and renamed, so that a template is complete or absent.
            const QString making = folder + QLatin1String(".new");
            QDir(making).removeRecursively();
            MakeTemplate(making, description, options, base);
            if (rename(QFile::encodeName(making).constData(), QFile::encodeName(folder).constData()) != 0)
                throw EVelmoraError(QStringLiteral("%1 kann nicht umbenannt werden").arg(making));
        }
    } catch (...) {
        close(lock);
        throw;
    }
    close(lock);
    return folder;
}

// The next loopback address nobody serves LDAPS on, put on lo (our namespace's own).
QString TakeAddress()
{
    static std::atomic<int> next {kFirstAddress};
    for (int n = next++; n <= kLastAddress; n = next++) {
        const QString address = LoopbackAddress(n);
        if (TcpAnswers(address, 636) || TcpAnswers(address, 88) || TcpAnswers(address, 445))
            continue;
        const TToolResult r = RunProgram(QStringLiteral("ip"),
                                         {QStringLiteral("addr"), QStringLiteral("add"), address + QLatin1String("/8"),
                                          QStringLiteral("dev"), QStringLiteral("lo")});
        // An address a forked test took is ours already ("File exists" or, newer, "already assigned").
        if (r.Exit != 0 && !r.Err.contains("File exists") && !r.Err.contains("already assigned"))
            throw EVelmoraError(QStringLiteral("ip addr add %1: %2").arg(address, Text(r.Err)));
        return address;
    }
    throw EVelmoraError(QStringLiteral("Keine freie Loopback-Adresse für samba"));
}

// In a PID namespace of its own: samba leaves smbd's per-client processes and winbindd's helpers
// running when it ends, still serving the old connections; the namespace takes them all with it,
// so that a stop is what a restart of the school's server looks like. Where the machine allows no
// such namespace (a container that may not mount /proc), samba runs as it is.
QStringList OwnPidNamespace()
{
    static const QStringList prefix = [] {
        const QStringList args {FindTool(QStringLiteral("unshare")), QStringLiteral("--pid"), QStringLiteral("--fork"),
                                QStringLiteral("--mount-proc"), QStringLiteral("--kill-child=SIGTERM")};
        if (args.first().isEmpty()
            || RunProgram(args.first(), args.mid(1) + QStringList {FindTool(QStringLiteral("true"))}).Exit != 0)
            return QStringList();
        return args;
    }();
    return prefix;
}

} // namespace

TSambaDc::TSambaDc(const QByteArray& descriptionJson, const TSambaDcOptions& options)
    : m_options(options)
    , m_description(descriptionJson)
    , m_base(BaseOfRealm(options.Realm))
    , m_dir(QStringLiteral("/tmp/vsamba-XXXXXX"))
{
    const QString unavailable = Unavailable();
    if (!unavailable.isEmpty())
        throw EVelmoraError(unavailable);
    if (!m_dir.isValid())
        throw EVelmoraError(QStringLiteral("Temporärer Ordner für samba: %1").arg(m_dir.errorString()));
    m_tree = QJsonDocument::fromJson(descriptionJson).object().value(QLatin1String("tree")).toString();
    const QString source = Template(descriptionJson, options, m_base);
    const QString folder = m_dir.path();
    Checked(QStringLiteral("cp"), {QStringLiteral("-a"), source + QLatin1String("/."), folder});
    m_address = TakeAddress();
    Write(folder + QLatin1String("/etc/smb.conf"), SmbConf(folder, options, m_address));
    // Open to every user ID below: only the share's NT ACL (set once samba answers) decides.
    if (!QDir().mkpath(folder + QLatin1String("/daten"))
        || !QFile::setPermissions(folder + QLatin1String("/daten"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther))
        throw EVelmoraError(QStringLiteral("Ordner %1/daten kann nicht angelegt werden").arg(folder));
    Write(folder + QLatin1String("/ldap.conf"), "TLS_CACERT " + QFile::encodeName(CaFile()) + "\nTLS_REQCERT demand\n");
    Write(Krb5Config(),
          QStringLiteral("[libdefaults]\n\tdefault_realm = %1\n\tdns_lookup_realm = false\n\tdns_lookup_kdc = false\n"
                         "\trdns = false\n[realms]\n\t%1 = {\n\t\tkdc = %2\n\t\tadmin_server = %2\n\t}\n")
              .arg(options.Realm, m_address)
              .toUtf8());
    Launch();
    SetShareAcl();
}

TSambaDc::~TSambaDc()
{
    Stop();
}

QString TSambaDc::Unavailable()
{
    for (const char* tool : {"samba", "samba-tool", "ldbadd", "ldbmodify", "ldapsearch", "kinit", "ip", "openssl",
                             "smbclient", "smbcacls"})
        if (FindTool(QLatin1String(tool)).isEmpty())
            return QStringLiteral("%1 ist nicht installiert").arg(QLatin1String(tool));
    if (geteuid() != 0)
        return QStringLiteral("samba als Domänencontroller braucht root");
    struct if_nameindex* interfaces = if_nameindex();
    QStringList others;
    for (struct if_nameindex* i = interfaces; i && i->if_index != 0; ++i)
        if (qstrcmp(i->if_name, "lo") != 0)
            others.append(QString::fromLocal8Bit(i->if_name));
    if_freenameindex(interfaces);
    if (!others.isEmpty())
        return QStringLiteral("kein eigener Netz-Namensraum (Schnittstellen %1): tests/support/in-netns.sh")
            .arg(others.join(QLatin1String(", ")));
    return QString();
}

QString TSambaDc::LdapsUri() const
{
    return QStringLiteral("ldaps://") + m_address;
}

QString TSambaDc::LdapUri() const
{
    return QStringLiteral("ldap://") + m_address;
}

QString TSambaDc::LdapiUri() const
{
    return QStringLiteral("ldapi://")
        + QString::fromLatin1(QUrl::toPercentEncoding(m_dir.path() + QLatin1String("/private/ldap_priv/ldapi")));
}

QString TSambaDc::Password()
{
    return QStringLiteral("Velmora-Test-1");
}

QString TSambaDc::AdminPassword()
{
    return QStringLiteral("Velmora-Admin-1");
}

QString TSambaDc::CaFile() const
{
    return m_dir.path() + QLatin1String("/private/tls/ca.pem");
}

QString TSambaDc::Dn(const QString& name) const
{
    return DescriptionDn(m_description, m_base, AdSeedSchema(), name);
}

QStringList TSambaDc::LdapEnvironment() const
{
    return {QStringLiteral("LDAPCONF=") + m_dir.path() + QLatin1String("/ldap.conf")};
}

QString TSambaDc::ShareUrl() const
{
    return QStringLiteral("smb://%1/daten").arg(m_address);
}

TToolResult TSambaDc::Smbclient(const QString& user, const QString& password, const QString& commands,
                                const QString& share) const
{
    // The password through the environment (PASSWD), not the command line.
    return RunProgram(QStringLiteral("smbclient"),
                      {QStringLiteral("//%1/%2").arg(m_address, share), QStringLiteral("-U"),
                       m_options.Domain + QLatin1Char('\\') + user, QStringLiteral("-c"), commands},
                      QByteArray(), {QStringLiteral("PASSWD=") + password});
}

TToolResult TSambaDc::Smbcacls(const QStringList& args, const QString& path) const
{
    return RunProgram(QStringLiteral("smbcacls"),
                      QStringList {QStringLiteral("//%1/daten").arg(m_address), path, QStringLiteral("-U"),
                                   m_options.Domain + QLatin1String("\\Administrator")}
                          + args,
                      QByteArray(), {QStringLiteral("PASSWD=") + AdminPassword()});
}

void TSambaDc::SetShareAcl()
{
    // The projects volume as a school sets it up: administrators and SYSTEM have full control
    // everywhere, every domain account may list it and make folders and files in it (the letters
    // RFC; a school narrows this to its teachers), and the maker of a folder has full control of it (CREATOR OWNER,
    // inherit-only) until Velmora writes the project's ACL.
    const QStringList set {QStringLiteral("--set"),
                           QStringLiteral("REVISION:1,OWNER:S-1-5-32-544,GROUP:S-1-5-32-544,"
                                          "ACL:S-1-5-32-544:ALLOWED/OI|CI/FULL,ACL:S-1-5-18:ALLOWED/OI|CI/FULL,"
                                          "ACL:S-1-3-0:ALLOWED/OI|CI|IO/FULL,ACL:S-1-5-11:ALLOWED/0/0x001200af")};
    const TToolResult r = Smbcacls(set, QStringLiteral("/"));
    if (r.Exit != 0)
        throw EVelmoraError(QStringLiteral("smbcacls auf //%1/daten ist gescheitert (%2): %3 %4")
                                .arg(m_address)
                                .arg(r.Exit)
                                .arg(Text(r.Out), Text(r.Err)));
}

QString TSambaDc::Krb5Config() const
{
    return m_dir.path() + QLatin1String("/krb5.conf");
}

QStringList TSambaDc::Kinit(const QString& user) const
{
    const QString account = user.section(QLatin1Char('.'), 0, 0);
    const QStringList env {QStringLiteral("KRB5_CONFIG=") + Krb5Config(),
                           QStringLiteral("KRB5CCNAME=FILE:") + m_dir.path() + QLatin1String("/krb5cc_") + account};
    Checked(QStringLiteral("kinit"), {account + QLatin1Char('@') + m_options.Realm}, Password().toUtf8() + '\n', env);
    return env;
}

void TSambaDc::Start()
{
    if (m_pid == 0)
        Launch();
}

void TSambaDc::Launch()
{
    const QString folder = m_dir.path();
    const QString samba = FindTool(QStringLiteral("samba"));
    const QString logName = folder + QLatin1String("/samba.log");
    // samba -i ends when its standard input closes: with us, however we end.
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        throw EVelmoraError(QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    try {
        // smbd finds the winbindd of this DC (its socket folder) through the preloaded module.
        m_pid = StartChild(
            OwnPidNamespace()
                + QStringList {FindTool(QStringLiteral("env")),
                               QStringLiteral("LD_PRELOAD=") + QStringLiteral(VELMORA_WINBIND_SOCKET_DIR),
                               QStringLiteral("SELFTEST_WINBINDD_SOCKET_DIR=") + folder + QLatin1String("/winbindd"),
                               samba, QStringLiteral("-i"), QStringLiteral("-M"), QStringLiteral("single"),
                               QStringLiteral("-s"), folder + QLatin1String("/etc/smb.conf")},
            logName, input[0]);
    } catch (...) {
        close(input[0]);
        close(input[1]);
        throw;
    }
    close(input[0]);
    m_stdin = input[1];

    const auto failed = [&](const QString& why) {
        QFile file(logName);
        file.open(QIODevice::ReadOnly);
        return EVelmoraError(QStringLiteral("samba %1: %2").arg(why, Text(file.readAll())));
    };
    const auto deadline = TClock::now() + kStartBound;
    for (;;) {
        int status = 0;
        if (ChildEnded(m_pid, &status)) {
            m_pid = 0;
            close(m_stdin);
            m_stdin = -1;
            throw failed(QStringLiteral("hat sich beendet (Status %1)").arg(status));
        }
        // smbd answers before its winbindd can map accounts: logins fail with an internal error
        // (to libsmbclient, EINVAL) until then. Started, or started again, means logins work.
        if (TcpAnswers(m_address, 636) && TcpAnswers(m_address, 389) && TcpAnswers(m_address, 88)
            && TcpAnswers(m_address, 445)) {
            const TToolResult r = Smbcacls({}, QStringLiteral("/"));
            if (!(r.Out + r.Err).contains("NT_STATUS_INTERNAL_ERROR"))
                return;
        }
        if (TClock::now() > deadline) {
            Stop();
            throw failed(QStringLiteral("antwortet nicht"));
        }
        std::this_thread::sleep_for(20ms);
    }
}

void TSambaDc::Stop()
{
    if (m_stdin >= 0) {
        close(m_stdin);
        m_stdin = -1;
    }
    if (m_pid == 0)
        return;
    EndChild(m_pid, kStopBound);
    m_pid = 0;
}

QByteArray TSambaDc::Search(const QString& base, const QString& filter, const QStringList& attrs) const
{
    const TToolResult r = RunProgram(
        QStringLiteral("ldapsearch"),
        QStringList {QStringLiteral("-LLL"), QStringLiteral("-o"), QStringLiteral("ldif-wrap=no"), QStringLiteral("-x"),
                     QStringLiteral("-E"), QStringLiteral("pr=1000/noprompt"), QStringLiteral("-H"), LdapsUri(),
                     QStringLiteral("-D"), QStringLiteral("Administrator@") + m_options.Realm.toLower(),
                     QStringLiteral("-w"), AdminPassword(), QStringLiteral("-b"), base, filter}
            + attrs,
        QByteArray(), LdapEnvironment());
    return SearchOutput(r, base, filter);
}

int TSambaDc::Modify(const QByteArray& ldif) const
{
    const TToolResult r = RunProgram(QStringLiteral("ldapmodify"),
                                     {QStringLiteral("-x"), QStringLiteral("-H"), LdapsUri(), QStringLiteral("-D"),
                                      QStringLiteral("Administrator@") + m_options.Realm.toLower(),
                                      QStringLiteral("-w"), AdminPassword()},
                                     ldif, LdapEnvironment());
    // ldapmodify exits with the server's result code; past the LDAP codes it could not ask.
    constexpr int kLastResultCode = 0x7f;
    if (r.Exit < 0 || r.Exit > kLastResultCode)
        throw EVelmoraError(QStringLiteral("ldapmodify ist gescheitert (%1): %2").arg(r.Exit).arg(Text(r.Err)));
    return r.Exit;
}

QString TSambaDc::HostName() const
{
    return HostNameOf(m_address.section(QLatin1Char('.'), -1).toInt(), m_options.Realm);
}

void TSambaDc::UseHostName() const
{
    const QString hosts = m_dir.path() + QLatin1String("/hosts");
    Write(hosts, QStringLiteral("127.0.0.1\tlocalhost\n%1\t%2\n").arg(m_address, HostName()).toUtf8());
    // Private, so that the bind mount never reaches the machine's namespace; once per process, a
    // later DC's file mounted in place of an earlier one's.
    static const bool own
        = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    umount2("/etc/hosts", MNT_DETACH);
    if (!own || mount(QFile::encodeName(hosts).constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        throw EVelmoraError(
            QStringLiteral("/etc/hosts für %1: %2").arg(HostName(), QString::fromLocal8Bit(strerror(errno))));
}
