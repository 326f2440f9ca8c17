// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/smb/SmbClient.h"

#include "platform/core/Errors.h"

#include <QUrl>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <libsmbclient.h>
#include <limits>
#include <pthread.h>
#include <sys/stat.h>

// libsmbclient keeps process-wide state in talloc pools, and with thread functions a stack frame
// per thread in libsamba-util, that live until the process ends; a ticket login leaves Kerberos'
// GSSAPI credentials to the libraries' own caches at times. Under LeakSanitizer (the tests'
// sanitizer builds) that is no leak of ours, in any program using it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libtalloc.so\nleak:libsmbclient.so\nleak:libsamba-util.so\nleak:gss_acquire_cred_from\n"
           "leak:libkrb5.so\n";
}
#endif

namespace {

constexpr auto kSecurityAttribute = "system.nt_sec_desc.*";
constexpr auto kOwnerAttribute = "system.nt_sec_desc.owner";
constexpr int kFileAttributeDirectory = 0x10;

void CopyField(char* out, int size, const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    const int n = qMin(int(bytes.size()), size - 1);
    std::memcpy(out, bytes.constData(), size_t(n));
    out[n] = '\0';
}

[[noreturn]] void Fail(const QString& url, int error, const QString& action)
{
    switch (error) {
    case EACCES:
    case EPERM:
        throw ERefusedError(AccessDeniedText(action, url));
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
        throw ERefusedError(QStringLiteral("%1 gibt es auf dem Dateiserver nicht (%2)").arg(url, action));
    case EEXIST:
        throw ERefusedError(QStringLiteral("%1 gibt es auf dem Dateiserver schon").arg(url));
    case ENOTEMPTY:
        throw ESmbNotEmpty(QStringLiteral("%1 ist nicht leer und wird nicht gelöscht").arg(url));
    case EINVAL:
        throw ERefusedError(QStringLiteral("Der Dateiserver lehnt %1 %2 ab: ungültige Angabe").arg(action, url));
    default:
        throw EVelmoraError(QStringLiteral("Dateiserver nicht erreichbar (%1 %2): %3")
                                .arg(action, url, QString::fromLocal8Bit(std::strerror(error))));
    }
}

bool IsAddress(const QString& host)
{
    unsigned char address[sizeof(in6_addr)];
    const QByteArray text = host.toLatin1();
    return inet_pton(AF_INET, text.constData(), address) == 1 || inet_pton(AF_INET6, text.constData(), address) == 1;
}

// Without a password the login is the Kerberos ticket, which Samba's client offers only to a server
// named by its name.
QString TicketLoginFailedText(const QString& user, const QString& host)
{
    if (IsAddress(host))
        return QStringLiteral("Die Anmeldung als %1 am Dateiserver %2 ist ohne Kennwort nicht möglich: ein "
                              "Kerberos-Ticket gilt nur für einen Server, der mit seinem Namen angegeben ist, nicht "
                              "mit seiner Adresse (Client-Konfiguration, \"smb\", \"volumes\")")
            .arg(user, host);
    return QStringLiteral("Die Anmeldung als %1 am Dateiserver %2 ist ohne Kennwort nicht möglich: es gibt kein "
                          "gültiges Kerberos-Ticket (Anmeldung am Rechner oder kinit), oder der Server nimmt es nicht "
                          "an")
        .arg(user, host);
}

// A connection the server closed since the last request (a restart, an idle timeout) fails the next
// one with one of these before it reaches the server; libsmbclient connects anew for the one after.
bool ConnectionLost(int error)
{
    return error == ECONNABORTED || error == ECONNRESET || error == EPIPE || error == ENOTCONN;
}

bool Failed(int result)
{
    return result < 0;
}

bool Failed(const SMBCFILE* result)
{
    return result == nullptr;
}

// The request, asked once more on a new connection where the cached one was found closed.
template <typename TCall> auto Request(TCall call) -> decltype(call())
{
    const auto result = call();
    return Failed(result) && ConnectionLost(errno) ? call() : result;
}

QDateTime FromTimespec(const timespec& ts)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000, Qt::UTC);
}

// libsmbclient keeps its talloc stack frames and some global state per thread only once it has
// been given thread functions (smbc_thread_posix(), or smbc_thread_impl() with the functions
// below); without them, calls on two contexts from two threads free each other's frames and
// abort. Debian's libsmbclient exports neither, but its libsamba-util takes the same functions
// through smb_thread_set_functions(), which smbc_thread_impl() passes them to.
struct TSmbThreadFunctions
{
    int (*CreateMutex)(const char*, void**, const char*);
    void (*DestroyMutex)(void*, const char*);
    int (*LockMutex)(void*, int, const char*);
    int (*CreateTls)(const char*, void**, const char*);
    void (*DestroyTls)(void**, const char*);
    int (*SetTls)(void*, const void*, const char*);
    void* (*GetTls)(void*, const char*);
};
constexpr int kThreadLock = 1; // else unlock

const TSmbThreadFunctions kPosixThreads {
    [](const char*, void** lock, const char*) {
        auto* mutex = new pthread_mutex_t;
        pthread_mutex_init(mutex, nullptr);
        *lock = mutex;
        return 0;
    },
    [](void* lock, const char*) {
        pthread_mutex_destroy(static_cast<pthread_mutex_t*>(lock));
        delete static_cast<pthread_mutex_t*>(lock);
    },
    [](void* lock, int type, const char*) {
        auto* mutex = static_cast<pthread_mutex_t*>(lock);
        return type == kThreadLock ? pthread_mutex_lock(mutex) : pthread_mutex_unlock(mutex);
    },
    [](const char*, void** key, const char*) {
        auto* k = new pthread_key_t;
        const int error = pthread_key_create(k, nullptr);
        if (error != 0) {
            delete k;
            return error;
        }
        *key = k;
        return 0;
    },
    [](void** key, const char*) {
        pthread_key_delete(*static_cast<pthread_key_t*>(*key));
        delete static_cast<pthread_key_t*>(*key);
        *key = nullptr;
    },
    // Asked before the first thread's key is made: no key, no value.
    [](void* key, const void* value, const char*) {
        return key ? pthread_setspecific(*static_cast<pthread_key_t*>(key), value) : EINVAL;
    },
    [](void* key, const char*) { return key ? pthread_getspecific(*static_cast<pthread_key_t*>(key)) : nullptr; },
};

// Before the first context: libsmbclient's own call where it has one, else libsamba-util's.
bool InstallThreadFunctions()
{
    if (auto* posix = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "smbc_thread_posix"))) {
        posix();
        return true;
    }
    auto* set = reinterpret_cast<int (*)(const TSmbThreadFunctions*)>(dlsym(RTLD_DEFAULT, "smb_thread_set_functions"));
    return set && set(&kPosixThreads) == 0;
}

std::mutex& ProcessLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

bool TSmbClient::Concurrent()
{
    static const bool installed = InstallThreadFunctions();
    return installed;
}

// Worded as the other file servers and the directory word a missing right.
QString AccessDeniedText(const QString& action, const QString& url)
{
    return QStringLiteral("Zugriff verweigert: der Dateiserver erlaubt %1 %2 nicht (keine Berechtigung oder "
                          "falsches Kennwort)")
        .arg(action, url);
}

struct TSmbClient::TContext
{
    TSmbLogin Login;
    SMBCCTX* Ctx = nullptr;

    // The failure of a call on url. A login without a password that the server did not take at all
    // (the list of its shares is refused as well) is said as such: the ticket is missing or is of no
    // use towards a server named by its address.
    [[noreturn]] void Fail(const QString& url, int error, const QString& action)
    {
        if (Login.Kerberos && Login.Password.isEmpty() && (error == EACCES || error == EPERM || error == EINVAL)) {
            const QString host = QUrl(url).host();
            if (!ServerTakesLogin(host))
                throw EVelmoraError(TicketLoginFailedText(Login.User, host));
        }
        ::Fail(url, error, action);
    }

    bool ServerTakesLogin(const QString& host)
    {
        SMBCFILE* shares = smbc_getFunctionOpendir(Ctx)(Ctx, (QStringLiteral("smb://") + host).toUtf8().constData());
        if (shares)
            smbc_getFunctionClosedir(Ctx)(Ctx, shares);
        return shares != nullptr;
    }

    static void Auth(SMBCCTX* c, const char*, const char*, char* workgroup, int workgroupSize, char* user, int userSize,
                     char* password, int passwordSize)
    {
        const auto* self = static_cast<const TContext*>(smbc_getOptionUserData(c));
        if (!self->Login.Domain.isEmpty())
            CopyField(workgroup, workgroupSize, self->Login.Domain);
        CopyField(user, userSize, self->Login.User);
        CopyField(password, passwordSize, self->Login.Password);
    }
};

TSmbClient::TSmbClient(const TSmbLogin& login)
    : m_lock(Concurrent() ? m_ownLock : ProcessLock())
    , m_context(std::make_unique<TContext>())
{
    m_context->Login = login;
    SMBCCTX* ctx = smbc_new_context();
    if (!ctx)
        throw EVelmoraError(QStringLiteral("libsmbclient kann nicht angelegt werden"));
    smbc_setDebug(ctx, 0);
    smbc_setOptionUserData(ctx, m_context.get());
    smbc_setFunctionAuthDataWithContext(ctx, &TContext::Auth);
    smbc_setOptionUseKerberos(ctx, login.Kerberos);
    smbc_setOptionUseCCache(ctx, login.Kerberos);
    smbc_setOptionFallbackAfterKerberos(ctx, !login.Password.isEmpty());
    // Never the anonymous login in place of the user's.
    smbc_setOptionNoAutoAnonymousLogin(ctx, true);
    if (!smbc_init_context(ctx)) {
        const int error = errno;
        smbc_free_context(ctx, 1);
        throw EVelmoraError(QStringLiteral("libsmbclient kann nicht gestartet werden: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    m_context->Ctx = ctx;
}

TSmbClient::~TSmbClient()
{
    smbc_free_context(m_context->Ctx, 1);
}

QString TSmbClient::Url(const QString& base, const QString& relative)
{
    QString url = base;
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    for (const QString& segment : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        url += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return url;
}

void TSmbClient::Mkdir(const QString& url)
{
    std::lock_guard lock(m_lock);
    if (Request([&] { return smbc_getFunctionMkdir(m_context->Ctx)(m_context->Ctx, url.toUtf8().constData(), 0777); })
        < 0)
        m_context->Fail(url, errno, QStringLiteral("das Anlegen von"));
}

void TSmbClient::Rmdir(const QString& url)
{
    std::lock_guard lock(m_lock);
    if (Request([&] { return smbc_getFunctionRmdir(m_context->Ctx)(m_context->Ctx, url.toUtf8().constData()); }) < 0)
        m_context->Fail(url, errno, QStringLiteral("das Löschen von"));
}

std::optional<TSmbEntry> TSmbClient::Stat(const QString& url)
{
    std::lock_guard lock(m_lock);
    struct stat st
    {
    };
    if (Request([&] { return smbc_getFunctionStat(m_context->Ctx)(m_context->Ctx, url.toUtf8().constData(), &st); })
        < 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        m_context->Fail(url, error, QStringLiteral("das Lesen von"));
    }
    TSmbEntry entry;
    entry.Name = url.section(QLatin1Char('/'), -1);
    entry.Folder = S_ISDIR(st.st_mode);
    entry.Size = entry.Folder ? 0 : quint64(st.st_size);
    entry.Modified = FromTimespec(st.st_mtim);
    return entry;
}

QDateTime TSmbClient::Created(const QString& url)
{
    // From the parent's listing: libsmbclient's stat has no birth time, and its
    // "system.dos_attr.CREATE_TIME" answers with the write time.
    const qsizetype cut = url.lastIndexOf(QLatin1Char('/'));
    const QString name = QUrl::fromPercentEncoding(url.mid(cut + 1).toUtf8());
    for (const TSmbEntry& entry : List(url.left(cut)))
        if (entry.Name == name)
            return entry.Created;
    return QDateTime();
}

QList<TSmbEntry> TSmbClient::List(const QString& url)
{
    std::lock_guard lock(m_lock);
    SMBCCTX* ctx = m_context->Ctx;
    SMBCFILE* dir = Request([&] { return smbc_getFunctionOpendir(ctx)(ctx, url.toUtf8().constData()); });
    if (!dir)
        m_context->Fail(url, errno, QStringLiteral("das Auflisten von"));
    QList<TSmbEntry> entries;
    // Not readdirplus2: its struct stat costs a lookup of the cached server, with the login's
    // credentials made anew, for every entry (most of a scan's time on the client).
    while (const libsmb_file_info* info = smbc_getFunctionReaddirPlus(ctx)(ctx, dir)) {
        if (qstrcmp(info->name, ".") == 0 || qstrcmp(info->name, "..") == 0)
            continue;
        TSmbEntry entry;
        entry.Name = QString::fromUtf8(info->name);
        entry.Folder = (info->attrs & kFileAttributeDirectory) != 0;
        entry.Size = entry.Folder ? 0 : info->size;
        entry.Modified = FromTimespec(info->mtime_ts);
        if (info->btime_ts.tv_sec > 0)
            entry.Created = FromTimespec(info->btime_ts);
        entries.append(entry);
    }
    smbc_getFunctionClosedir(ctx)(ctx, dir);
    return entries;
}

std::optional<QByteArray> TSmbClient::ReadFile(const QString& url)
{
    std::lock_guard lock(m_lock);
    SMBCCTX* ctx = m_context->Ctx;
    SMBCFILE* file = Request([&] { return smbc_getFunctionOpen(ctx)(ctx, url.toUtf8().constData(), O_RDONLY, 0); });
    if (!file) {
        if (errno == ENOENT)
            return std::nullopt;
        m_context->Fail(url, errno, QStringLiteral("das Lesen von"));
    }
    QByteArray data;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = smbc_getFunctionRead(ctx)(ctx, file, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    const int error = errno;
    smbc_getFunctionClose(ctx)(ctx, file);
    if (n < 0)
        m_context->Fail(url, error, QStringLiteral("das Lesen von"));
    return data;
}

void TSmbClient::WriteFile(const QString& url, const QByteArray& data)
{
    std::lock_guard lock(m_lock);
    SMBCCTX* ctx = m_context->Ctx;
    SMBCFILE* file = Request(
        [&] { return smbc_getFunctionOpen(ctx)(ctx, url.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666); });
    if (!file)
        m_context->Fail(url, errno, QStringLiteral("das Schreiben von"));
    const ssize_t n = smbc_getFunctionWrite(ctx)(ctx, file, data.constData(), size_t(data.size()));
    const int error = errno;
    if (smbc_getFunctionClose(ctx)(ctx, file) < 0 || n != data.size())
        m_context->Fail(url, n < 0 ? error : EIO, QStringLiteral("das Schreiben von"));
}

void TSmbClient::Unlink(const QString& url)
{
    std::lock_guard lock(m_lock);
    if (Request([&] { return smbc_getFunctionUnlink(m_context->Ctx)(m_context->Ctx, url.toUtf8().constData()); }) < 0)
        m_context->Fail(url, errno, QStringLiteral("das Löschen von"));
}

TSecurityDescriptor TSmbClient::ReadSecurity(const QString& url)
{
    std::lock_guard lock(m_lock);
    SMBCCTX* ctx = m_context->Ctx;
    // Returns 0 with the text in the buffer, or fails with ERANGE when the buffer is too small.
    QByteArray buffer(16 * 1024, '\0');
    for (;;) {
        if (Request([&] {
                return smbc_getFunctionGetxattr(ctx)(ctx, url.toUtf8().constData(), kSecurityAttribute, buffer.data(),
                                                     size_t(buffer.size() - 1));
            })
            >= 0)
            return SecurityFromSmbText(QByteArray(buffer.constData(), qstrnlen(buffer.constData(), buffer.size())));
        if (errno != ERANGE)
            m_context->Fail(url, errno, QStringLiteral("das Lesen der Rechte von"));
        if (buffer.size() >= 4 * 1024 * 1024)
            throw EVelmoraError(QStringLiteral("Die Rechte von %1 sind zu groß").arg(url));
        buffer = QByteArray(buffer.size() * 4, '\0');
    }
}

void TSmbClient::WriteDacl(const QString& url, const TAcl& dacl)
{
    TSecurityDescriptor sd = ReadSecurity(url);
    sd.Dacl = dacl;
    WriteSecurity(url, sd);
}

void TSmbClient::WriteSecurity(const QString& url, const TSecurityDescriptor& read)
{
    TSecurityDescriptor sd;
    sd.Owner = read.Owner;
    sd.Group = read.Group;
    sd.Dacl = read.Dacl;
    const QByteArray text = SecurityToSmbText(sd);
    std::lock_guard lock(m_lock);
    SMBCCTX* ctx = m_context->Ctx;
    if (smbc_getFunctionSetxattr(ctx)(ctx, url.toUtf8().constData(), kSecurityAttribute, text.constData(),
                                      size_t(text.size()), 0)
        < 0)
        m_context->Fail(url, errno ? errno : EACCES, QStringLiteral("das Setzen der Rechte von"));
}

QString OwnerRefusedText(const QString& folder, const QString& owner)
{
    return QStringLiteral(
               "Zugriff verweigert: der Dateiserver lässt den Besitzer von %1 nicht auf %2 setzen: dafür braucht die "
               "Anmeldung das Recht, Besitz zu übernehmen oder wiederherzustellen (SeRestorePrivilege)")
        .arg(folder, owner);
}

void TSmbClient::WriteOwner(const QString& url, const QByteArray& sid)
{
    const QByteArray text = SidToString(sid).toLatin1();
    std::lock_guard lock(m_lock);
    SMBCCTX* ctx = m_context->Ctx;
    if (Request([&] {
            return smbc_getFunctionSetxattr(ctx)(ctx, url.toUtf8().constData(), kOwnerAttribute, text.constData(),
                                                 size_t(text.size()), 0);
        })
        < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM || error == 0)
            throw ESmbOwnerRefused(OwnerRefusedText(url, SidToString(sid)));
        m_context->Fail(url, error, QStringLiteral("das Setzen des Besitzers von"));
    }
}

TSecurityDescriptor SecurityFromSmbText(const QByteArray& text)
{
    const auto invalid = [&](const QString& why) {
        return EVelmoraError(
            QStringLiteral("Ungültige Rechteangabe vom Dateiserver (%1): %2").arg(why, QString::fromUtf8(text)));
    };
    TSecurityDescriptor sd;
    TAcl dacl;
    dacl.Revision = 2;
    for (const QByteArray& field : text.trimmed().split(',')) {
        const qsizetype colon = field.indexOf(':');
        if (colon < 0)
            throw invalid(QStringLiteral("Feld ohne Doppelpunkt"));
        const QByteArray key = field.left(colon).toUpper();
        const QByteArray value = field.mid(colon + 1);
        if (key == "REVISION" || key == "CONTROL")
            continue;
        if (key == "OWNER")
            sd.Owner = SidFromString(QString::fromLatin1(value));
        else if (key == "GROUP")
            sd.Group = SidFromString(QString::fromLatin1(value));
        else if (key == "ACL") {
            // SID:type/flags/mask; the SID has no colon.
            const qsizetype at = value.lastIndexOf(':');
            const QList<QByteArray> parts = value.mid(at + 1).split('/');
            if (at < 0 || parts.size() != 3)
                throw invalid(QStringLiteral("Eintrag %1").arg(QString::fromLatin1(value)));
            bool okType = false, okFlags = false, okMask = false;
            TAce ace;
            ace.Sid = SidFromString(QString::fromLatin1(value.left(at)));
            ace.Type = quint8(parts[0].toUInt(&okType, 0));
            ace.Flags = quint8(parts[1].toUInt(&okFlags, 0));
            // Hex as libsmbclient shows it, or the signed decimal we write.
            const qint64 mask = parts[2].toLongLong(&okMask, 0);
            okMask = okMask && mask >= std::numeric_limits<qint32>::min() && mask <= qint64(UINT32_MAX);
            ace.Mask = quint32(mask);
            if (!okType || !okFlags || !okMask)
                throw invalid(QStringLiteral("Eintrag %1").arg(QString::fromLatin1(value)));
            dacl.Aces.append(ace);
        } else
            throw invalid(QStringLiteral("unbekanntes Feld %1").arg(QString::fromLatin1(key)));
    }
    // libsmbclient shows an empty DACL and none alike, as no entries: read as empty, which grants
    // nothing, the safe reading.
    sd.Dacl = dacl;
    return sd;
}

QByteArray SecurityToSmbText(const TSecurityDescriptor& sd)
{
    QByteArray text = "REVISION:1";
    if (!sd.Owner.isEmpty())
        text += ",OWNER:" + SidToString(sd.Owner).toLatin1();
    if (!sd.Group.isEmpty())
        text += ",GROUP:" + SidToString(sd.Group).toLatin1();
    if (sd.Dacl)
        for (const TAce& ace : sd.Dacl->Aces)
            // All decimal: libsmbclient reads "%d/%d/%d" (a "0x" mask would be read as 0).
            text += ",ACL:" + SidToString(ace.Sid).toLatin1() + ':' + QByteArray::number(ace.Type) + '/'
                + QByteArray::number(ace.Flags) + '/' + QByteArray::number(qint32(ace.Mask));
    return text;
}
