// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Slapd.h"

#include "platform/core/Errors.h"
#include "platform/network/ldap/Ldif.h"
#include "tests/support/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Launch waits up to kStartBound for slapd to answer on both its socket and its TCP port, polling
// every 10 ms; Stop gives EndChild kStopBound to end it.
constexpr auto kStartBound = 30s;
constexpr auto kStopBound = 10s;

// The folder holding slapd's loadable modules (back_mdb, memberof, refint).
QString ModuleDir()
{
    // The first folder that holds a memberof module, as .la or .so, is used. If none does, the
    // result is empty: Available() then reports false, and @MODULEPATH@ in the template is
    // replaced with nothing.
    for (const char* dir :
         {"/usr/lib/ldap", "/usr/lib/x86_64-linux-gnu/ldap", "/usr/local/libexec/openldap", "/usr/libexec/openldap"})
        if (QFileInfo::exists(QLatin1String(dir) + QLatin1String("/memberof.la"))
            || QFileInfo::exists(QLatin1String(dir) + QLatin1String("/memberof.so")))
            return QLatin1String(dir);
    return QString();
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

bool TcpPortAnswers(int port)
{
    return TcpAnswers(QStringLiteral("127.0.0.1"), port);
}

// Whether the process itself listens on the loopback port: another test's slapd may have taken a
// port between its choice and our bind, and would then answer in our slapd's place.
bool ListensOn(pid_t pid, int port)
{
    QSet<QByteArray> inodes;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return true; // no way to tell: trust the answer
    const QByteArray local = QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st ... inode (field 9); st 0A is LISTEN.
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A")
            inodes.insert(fields[9]);
    }
    // Each entry in /proc/<pid>/fd is a link. A socket's link reads "socket:[<inode>]", so
    // endsWith matches the inode collected above.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        // "socket:[inode]", which Qt resolves against the folder of the link.
        const QByteArray target = QFile::encodeName(QFile::symLinkTarget(fds + QLatin1Char('/') + fd));
        for (const QByteArray& inode : inodes)
            if (target.endsWith("socket:[" + inode + "]"))
                return true;
    }
    return false;
}

// A loopback port nobody listens on at the moment.
int FreePort()
{
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads it back. The
    // socket is closed before slapd binds, so the port is free only at this moment; the
    // constructor retries on a new port when it is lost.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            close(fd);
        throw EVelmoraError(QStringLiteral("Kein freier TCP-Port für slapd"));
    }
    close(fd);
    return ntohs(address.sin_port);
}

const QString& PasswordHash()
{
    // slappasswd runs once per process, and every TSlapd seeds its users with the same hash of
    // Password(). If it throws, the static stays uninitialised and the next call runs slappasswd
    // again.
    static const QString hash = [] {
        const TToolResult r = RunProgram(QStringLiteral("slappasswd"), {QStringLiteral("-s"), TSlapd::Password()});
        if (r.Exit != 0)
            throw EVelmoraError(QStringLiteral("slappasswd: %1").arg(QString::fromLocal8Bit(r.Err)));
        return QString::fromLatin1(r.Out).trimmed();
    }();
    return hash;
}

// A value inside a double-quoted slapd.conf argument.
QString ConfQuoted(QString value)
{
    // Backslashes are doubled first, so the backslashes added before quotes are not doubled again.
    // For example, a"b\c becomes a\"b\\c.
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return value;
}


} // namespace

// The order is fixed: fill in the config template, write it with the seed LDIF, load the seed
// offline with slapadd into db, then start slapd. slapadd needs the finished slapd.conf and an
// empty db folder.
TSlapd::TSlapd(const QByteArray& descriptionJson, const TSlapdOptions& options)
    : m_options(options)
    , m_description(descriptionJson)
    // Below /tmp, not TMPDIR: the socket's path must stay short (sun_path).
    , m_dir(QStringLiteral("/tmp/vslapd-XXXXXX"))
{
    if (!m_dir.isValid())
        throw EVelmoraError(QStringLiteral("Temporärer Ordner für slapd: %1").arg(m_dir.errorString()));
    m_tree = QJsonDocument::fromJson(descriptionJson).object().value(QLatin1String("tree")).toString();
    const TLdapSchema schema = TLdapSchema::Defaults();
    const QByteArray ldif = DescriptionToLdif(descriptionJson, m_options.Base, schema, PasswordHash());

    QFile templateFile(QStringLiteral(VELMORA_SLAPD_TEMPLATE));
    if (!templateFile.open(QIODevice::ReadOnly))
        throw EVelmoraError(QStringLiteral("%1 kann nicht gelesen werden").arg(templateFile.fileName()));
    QString conf = QString::fromUtf8(templateFile.readAll());
    // Without an ExternalUser, each authz-regexp line is removed together with at most one
    // indented continuation line. Otherwise only the DN placeholder is filled in.
    if (m_options.ExternalUser.isEmpty())
        conf.remove(QRegularExpression(QStringLiteral("^authz-regexp .*\\n(?:[ \\t]+.*\\n)?"),
                                       QRegularExpression::MultilineOption));
    else
        conf.replace(QLatin1String("@EXTERNAL_DN@"),
                     ConfQuoted(DescriptionDn(descriptionJson, m_options.Base, schema, m_options.ExternalUser)));
    // Hex only: nothing to quote in the file, nothing to escape on ldapsearch's command line.
    for (int i = 0; i < 4; ++i)
        m_rootPassword += QString::number(QRandomGenerator::system()->generate(), 16);
    const QString folder = m_dir.path();
    conf.replace(QLatin1String("@EXTERNAL_UID@"), QString::number(getuid()))
        .replace(QLatin1String("@BASE@"), ConfQuoted(m_options.Base))
        .replace(QLatin1String("@DBDIR@"), folder + QLatin1String("/db"))
        .replace(QLatin1String("@RUNDIR@"), folder)
        .replace(QLatin1String("@SIZELIMIT@"), QString::number(m_options.SizeLimit))
        .replace(QLatin1String("@MODULEPATH@"), ModuleDir())
        .replace(QLatin1String("@SCHEMADIR@"), QStringLiteral("/etc/ldap/schema"))
        .replace(QLatin1String("@ROOTPW@"), m_rootPassword);
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            throw EVelmoraError(QStringLiteral("%1 kann nicht geschrieben werden").arg(file.fileName()));
    };
    write(QStringLiteral("slapd.conf"), conf.toUtf8());
    write(QStringLiteral("seed.ldif"), ldif);
    // mkdir fails if db already exists, so slapadd always starts from an empty database.
    if (!QDir(folder).mkdir(QStringLiteral("db")))
        throw EVelmoraError(QStringLiteral("Ordner %1/db kann nicht angelegt werden").arg(folder));

    // -q skips slapadd's consistency checks to load faster. A failure reports both of its output
    // streams.
    const TToolResult added
        = RunProgram(QStringLiteral("slapadd"),
                     {QStringLiteral("-q"), QStringLiteral("-f"), folder + QLatin1String("/slapd.conf"),
                      QStringLiteral("-l"), folder + QLatin1String("/seed.ldif")});
    if (added.Exit != 0)
        throw EVelmoraError(QStringLiteral("slapadd ist gescheitert (%1): %2 %3")
                                .arg(added.Exit)
                                .arg(Text(added.Out), Text(added.Err)));

    // The port is free when chosen, but may be taken before slapd binds it: try another then.
    for (int attempt = 1;; ++attempt) {
        // Each attempt picks a fresh port. The first two failures of Launch are swallowed, and the
        // third is rethrown to the caller.
        m_port = FreePort();
        try {
            Launch();
            return;
        } catch (const EVelmoraError&) {
            if (attempt == 3)
                throw;
        }
    }
}

TSlapd::~TSlapd()
{
    Stop();
}

// Checks the tools, a module folder and the inetorgperson schema, which the template's @SCHEMADIR@
// points to; all must be present.
bool TSlapd::Available()
{
    for (const char* tool : {"slapd", "slapadd", "slappasswd", "ldapsearch"})
        if (FindTool(QLatin1String(tool)).isEmpty())
            return false;
    return !ModuleDir().isEmpty() && QFileInfo::exists(QStringLiteral("/etc/ldap/schema/inetorgperson.schema"));
}

// The socket path is percent-encoded, so its slashes become %2F inside the ldapi URI.
QString TSlapd::LdapiUri() const
{
    return QStringLiteral("ldapi://")
        + QString::fromLatin1(QUrl::toPercentEncoding(m_dir.path() + QLatin1String("/ldapi")));
}

QString TSlapd::TcpUri() const
{
    return QStringLiteral("ldap://127.0.0.1:%1").arg(m_port);
}

QString TSlapd::Password()
{
    return QStringLiteral("Velmora-Test-1");
}

QString TSlapd::Dn(const QString& name) const
{
    return DescriptionDn(m_description, m_options.Base, TLdapSchema::Defaults(), name);
}

// Does nothing while slapd runs. After Stop it reuses the same database, port and root password.
void TSlapd::Start()
{
    if (m_pid == 0)
        Launch();
}

void TSlapd::Launch()
{
    const QString folder = m_dir.path();
    const QString socket = folder + QLatin1String("/ldapi");
    const QString slapd = FindTool(QStringLiteral("slapd"));
    if (slapd.isEmpty())
        throw EVelmoraError(QStringLiteral("slapd ist nicht installiert"));
    const QString logName = folder + QLatin1String("/slapd.log");
    // "-d 0" keeps slapd in the foreground as our child, with its output in slapd.log, which
    // failed() reads back into the error.
    m_pid = StartChild({slapd, QStringLiteral("-f"), folder + QLatin1String("/slapd.conf"), QStringLiteral("-h"),
                        LdapiUri() + QLatin1Char(' ') + TcpUri(), QStringLiteral("-d"), QStringLiteral("0")},
                       logName);

    const auto failed = [&](const QString& why) {
        QFile file(logName);
        file.open(QIODevice::ReadOnly);
        return EVelmoraError(QStringLiteral("slapd %1: %2").arg(why, Text(file.readAll())));
    };
    const auto deadline = TClock::now() + kStartBound;
    for (;;) {
        int status = 0;
        // A slapd that exits during startup, for example because of a bad config or a port that is
        // already taken, is reported with its exit status.
        if (ChildEnded(m_pid, &status)) {
            m_pid = 0;
            throw failed(QStringLiteral("hat sich beendet (Status %1)").arg(status));
        }
        // Answers on both endpoints are not enough. The TCP answer must come from our own pid,
        // because another test's slapd may hold the port.
        if (UnixSocketAnswers(socket) && TcpPortAnswers(m_port)) {
            if (ListensOn(m_pid, m_port))
                return;
            // Stop before throwing, so that the constructor's retry starts its own slapd on a new
            // port and does not leave this one running.
            Stop();
            throw failed(QStringLiteral("findet den Port %1 belegt").arg(m_port));
        }
        if (TClock::now() > deadline) {
            Stop();
            throw failed(QStringLiteral("antwortet nicht"));
        }
        std::this_thread::sleep_for(10ms);
    }
}

void TSlapd::Stop()
{
    // Safe to call twice: after the first call m_pid is 0. The destructor depends on this after an
    // explicit Stop.
    if (m_pid == 0)
        return;
    EndChild(m_pid, kStopBound);
    m_pid = 0;
}

QByteArray TSlapd::Search(const QString& base, const QString& filter, const QStringList& attrs) const
{
    // Searches over ldapi as the root DN cn=Manager, so ACLs and size limits for ordinary users
    // don't apply. ldif-wrap=no keeps each value on one line, which Values relies on. SearchOutput
    // interprets the result.
    const TToolResult r
        = RunProgram(QStringLiteral("ldapsearch"),
                     QStringList {QStringLiteral("-LLL"), QStringLiteral("-o"), QStringLiteral("ldif-wrap=no"),
                                  QStringLiteral("-x"), QStringLiteral("-H"), LdapiUri(), QStringLiteral("-D"),
                                  QStringLiteral("cn=Manager,") + m_options.Base, QStringLiteral("-w"), m_rootPassword,
                                  QStringLiteral("-b"), base, filter}
                         + attrs);
    return SearchOutput(r, base, filter);
}

void TSlapd::Modify(const QByteArray& ldif) const
{
    const TToolResult r = RunProgram(QStringLiteral("ldapmodify"),
                                     {QStringLiteral("-x"), QStringLiteral("-H"), LdapiUri(), QStringLiteral("-D"),
                                      QStringLiteral("cn=Manager,") + m_options.Base, QStringLiteral("-w"),
                                      m_rootPassword},
                                     ldif);
    // Unlike TSambaDc::Modify, any non-zero LDAP result code throws here instead of being
    // returned.
    if (r.Exit != 0)
        throw EVelmoraError(QStringLiteral("ldapmodify ist gescheitert (%1): %2").arg(r.Exit).arg(Text(r.Err)));
}

QStringList TSlapd::Values(const QByteArray& ldif, const QString& attribute)
{
    QStringList values;
    const QByteArray wanted = attribute.toUtf8().toLower();
    for (const QByteArray& line : ldif.split('\n')) {
        // Attribute names are compared case-insensitively. Lines with no colon, or a colon at the
        // start, are skipped. A "::" separator marks a base64 value, which is decoded before the
        // UTF-8 conversion.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).toLower() != wanted)
            continue;
        if (line.mid(colon + 1).startsWith(':'))
            values.append(QString::fromUtf8(QByteArray::fromBase64(line.mid(colon + 2).trimmed())));
        else
            values.append(QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    return values;
}

int TSlapd::RunTool(const QString& program, const QStringList& args, QByteArray* out, QByteArray* err)
{
    // Either output pointer may be null to discard that stream. The exit code is returned as is.
    const TToolResult r = RunProgram(program, args);
    if (out)
        *out = r.Out;
    if (err)
        *err = r.Err;
    return r.Exit;
}

TLdapConfig TSlapd::Config(const QString& dottedUser) const
{
    TLdapConfig config;
    // The config points at the TCP URI with a simple bind as the dotted user, no StartTLS and
    // plain text allowed, because this slapd serves no TLS.
    config.Uri = TcpUri();
    config.Base = m_options.Base;
    config.Tree = m_tree;
    config.Bind = TLdapConfig::TBind::Simple;
    config.User = dottedUser;
    config.StartTls = false;
    config.AllowUnencrypted = true;
    return config;
}
