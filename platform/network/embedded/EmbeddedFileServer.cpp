// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded file servers: thin adapters from the volume and client controls to the store.
#include "platform/network/embedded/EmbeddedFileServer.h"

#include "platform/core/Errors.h"
#include "platform/network/controls/LocalRights.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <optional>
#include <unistd.h>

using namespace embedded;

namespace {

using TStore = std::shared_ptr<TEmbeddedVolumeStore>;

// ---- Session --------------------------------------------------------------------------------

class TConnections : public INWConnections
{
public:
    // Each connection item is one entry of this list, fixed at construction; later changes to the
    // store's volumes are not seen.
    explicit TConnections(QList<TVolume> volumes)
        : m_volumes(std::move(volumes))
    {
    }
    // One connection per volume, so the count here is volumes, while ServerOfConnection below
    // numbers distinct servers.
    int Count() override { return static_cast<int>(m_volumes.size()); }
    // Index is zero-based; anything outside 0 to Count()-1 throws ERangeError instead of returning
    // an empty item.
    TNWConnectionItem Item(int index) override
    {
        if (index < 0 || index >= m_volumes.size())
            throw ERangeError();
        return TNWConnectionItem {m_volumes[index].Prefix(), m_volumes[index].Name};
    }

private:
    QList<TVolume> m_volumes;
};

// ---- Volumes --------------------------------------------------------------------------------

class TRights : public TNWRightBits
{
public:
    // Binds one trustee at one place to the caller, so each bit change is attributed to the
    // logged-in user.
    TRights(TStore store, TObject caller, TLocation where, TObject trustee)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
        , m_where(std::move(where))
        , m_trustee(std::move(trustee))
    {
    }

private:
    // Every bit is its own store call. Setting several bits makes several separate
    // ChangeTrusteeRights calls, each checked and written on its own.
    void Set(quint16 bit, bool on) override { m_store->ChangeTrusteeRights(m_caller, m_where, m_trustee, bit, on); }
    TStore m_store;
    TObject m_caller;
    TLocation m_where;
    TObject m_trustee;
};

// A trustee already on the place's list. Rights() makes a new TRights each time, and each one
// writes straight through to the store.
class TTrustee : public INWTrustee
{
public:
    TTrustee(TStore store, TObject caller, TLocation where, TObject trustee)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
        , m_where(std::move(where))
        , m_trustee(std::move(trustee))
    {
    }
    std::unique_ptr<INWRights> Rights() override
    {
        return std::make_unique<TRights>(m_store, m_caller, m_where, m_trustee);
    }

private:
    TStore m_store;
    TObject m_caller;
    TLocation m_where;
    TObject m_trustee;
};

// The trustee list of one place. Names arrive as strings and go through the store's Principal
// before any store change, so dotted and full names are both accepted.
class TTrustees : public INWTrustees
{
public:
    TTrustees(TStore store, TObject caller, TLocation where)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
        , m_where(std::move(where))
    {
    }
    // The flags argument is ignored. The returned TTrustee is bound to the resolved object, not to
    // the name string, so later rights changes reach the same principal.
    std::unique_ptr<INWTrustee> Add(const QString& trusteeFullName, int /*flags*/) override
    {
        const TObject trustee = m_store->Principal(trusteeFullName);
        m_store->AddTrustee(m_caller, m_where, trustee);
        return std::make_unique<TTrustee>(m_store, m_caller, m_where, trustee);
    }
    // The name is resolved the same way as in Add, so a principal that cannot be resolved fails
    // before RemoveTrustee runs.
    void Remove(const QString& trusteeFullName) override
    {
        m_store->RemoveTrustee(m_caller, m_where, m_store->Principal(trusteeFullName));
    }

private:
    TStore m_store;
    TObject m_caller;
    TLocation m_where;
};

// The subfolders of one place. Remove names the child by its short name relative to m_where.
class TFolderChildren : public INWFolderChildren
{
public:
    TFolderChildren(TStore store, TObject caller, TLocation where)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
        , m_where(std::move(where))
    {
    }
    void Remove(const QString& name) override { m_store->RemoveFolder(m_caller, m_where, name); }

private:
    TStore m_store;
    TObject m_caller;
    TLocation m_where;
};

// Every getter calls FolderInfo again rather than caching it, so each value reflects the store at
// the moment of the call. Every setter passes m_caller so the store can refuse it.
class TFolderEntry : public INWFolderEntry
{
public:
    TFolderEntry(TStore store, TObject caller, TLocation where)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
        , m_where(std::move(where))
    {
    }
    QString Owner() override { return m_store->FolderInfo(m_where).Owner; }
    void SetOwner(const QString& ownerFullName) override
    {
        m_store->SetFolderOwner(m_caller, m_where, m_store->Principal(ownerFullName));
    }
    TDateTime CreationDate() override { return m_store->FolderInfo(m_where).Created; }
    std::unique_ptr<INWTrustees> Trustees() override { return std::make_unique<TTrustees>(m_store, m_caller, m_where); }
    bool DeleteInhibit() override { return m_store->FolderInfo(m_where).DeleteInhibit; }
    bool RenameInhibit() override { return m_store->FolderInfo(m_where).RenameInhibit; }
    void SetDeleteInhibit(bool on) override { m_store->SetDeleteInhibit(m_caller, m_where, on); }
    void SetRenameInhibit(bool on) override { m_store->SetRenameInhibit(m_caller, m_where, on); }
    int SpaceLimit() override { return m_store->FolderInfo(m_where).SpaceLimit; }
    void SetSpaceLimit(int kilobytes) override { m_store->SetSpaceLimit(m_caller, m_where, kilobytes); }
    std::unique_ptr<INWFolderChildren> Children() override
    {
        return std::make_unique<TFolderChildren>(m_store, m_caller, m_where);
    }

private:
    TStore m_store;
    TObject m_caller;
    TLocation m_where;
};

// Tracks the current volume as its prefix string. It starts at the store's first volume, and stays
// empty when the store lists none.
class TVolAdm : public INWVolAdm
{
public:
    TVolAdm(TStore store, TObject caller)
        : m_store(std::move(store))
        , m_caller(std::move(caller))
    {
        const QList<TVolume> volumes = m_store->Volumes();
        if (!volumes.isEmpty())
            m_fullName = volumes.first().Prefix();
    }
    QString FullName() const override { return m_fullName; }
    // Only a place with an empty Key is accepted as a volume. Anything Locate cannot place, or
    // places with a non-empty Key, is refused as a missing volume.
    void SetFullName(const QString& serverVolume) override
    {
        const auto where = m_store->Locate(serverVolume);
        if (!where || !where->Key.isEmpty())
            throw ERefusedError(QStringLiteral("Das Volume %1 existiert nicht").arg(serverVolume));
        m_fullName = where->Volume.Prefix();
    }
    // Two checks guard the path. Its volume prefix must equal the current one, ignoring letter
    // case, and its local folder must exist as a directory; files and missing folders are refused.
    std::unique_ptr<INWFolderEntry> FindEntry(const QString& path) override
    {
        const auto where = m_store->Locate(path);
        if (!where || where->Volume.Prefix().compare(m_fullName, Qt::CaseInsensitive) != 0)
            throw ERefusedError(QStringLiteral("Der Pfad %1 liegt nicht auf dem Volume %2").arg(path, m_fullName));
        if (!QFileInfo(where->LocalPath).isDir())
            throw ERefusedError(QStringLiteral("Der Ordner %1 existiert nicht").arg(path));
        return std::make_unique<TFolderEntry>(m_store, m_caller, *where);
    }

private:
    TStore m_store;
    TObject m_caller;
    QString m_fullName;
};

// ---- Client library -------------------------------------------------------------------------

// What a directory handle stands for: a place on a volume, or (connection 0) a local path.
struct THandle
{
    // Zero marks a local handle, which has no Volume and whose Path is a file-system path.
    TNWConnHandle Connection = 0;
    // Set only for handles on a network volume; the rights query uses it to choose between store
    // rights and LocalRights.
    std::optional<TVolume> Volume;
    // Backslash-joined path inside the volume, or the local path for connection 0; empty means the
    // volume root.
    QString Path;
};

// Connection numbers are 1-based positions in the list of distinct servers, in the order the store
// lists its volumes, ignoring letter case. For volumes SRV1/SYS, srv1/DATA and SRV2/SYS the
// servers are [SRV1, SRV2]. Connection 2 gives SRV2, while 0 and 3 give an empty string.
QString ServerOfConnection(TEmbeddedVolumeStore& store, TNWConnHandle connection)
{
    QStringList servers;
    for (const TVolume& v : store.Volumes())
        if (!servers.contains(v.Server, Qt::CaseInsensitive))
            servers.append(v.Server);
    if (connection == 0 || connection > static_cast<TNWConnHandle>(servers.size()))
        return {};
    return servers[static_cast<int>(connection) - 1];
}

// Counts up from 1 until ServerOfConnection runs out, so it returns 0 for a server that holds no
// volume. That 0 is the same value used for local paths.
TNWConnHandle ConnectionOfServer(TEmbeddedVolumeStore& store, const QString& server)
{
    for (TNWConnHandle c = 1;; ++c) {
        const QString s = ServerOfConnection(store, c);
        if (s.isEmpty())
            return 0;
        if (s.compare(server, Qt::CaseInsensitive) == 0)
            return c;
    }
}

class TClient : public INWClient
{
public:
    TClient(TStore store, QString loginName)
        : m_store(std::move(store))
        , m_loginName(std::move(loginName))
    {
    }

    // Three forms are recognised. A UNC path "\\SRV1\DATA\a" gives server SRV1, volume DATA and
    // dirPath "a". A colon after the second character names a volume object or server\volume.
    // Anything else, including a drive letter like "C:" whose colon sits at index 1, is returned
    // unchanged as a local path on connection 0.
    int NWParsePath(const QString& path, QString& server, TNWConnHandle& connection, QString& volume,
                    QString& dirPath) override
    {
        QString p = path;
        // Normalising separators lets "//SRV1/DATA/a" take the UNC branch and be split like its
        // backslash form.
        p.replace(QLatin1Char('/'), QLatin1Char('\\'));
        std::optional<TVolume> found;
        QString inside;
        if (p.startsWith(QLatin1String("\\\\"))) {
            const QStringList parts = PathParts(p);
            if (parts.isEmpty() || !m_store->HasServer(parts[0]))
                return kNoConnectionToServer;
            // A UNC path naming only a server, such as "\\SRV1", has no volume part and reports a
            // missing volume.
            found = parts.size() >= 2 ? m_store->FindVolume(parts[0], parts[1]) : std::nullopt;
            if (!found)
                return kVolumeDoesNotExist;
            inside = parts.mid(2).join(QLatin1Char('\\'));
        } else if (const int colon = p.indexOf(QLatin1Char(':')); colon > 1) {
            // "SRV1_DATA:folders" (volume object) or "SRV1\DATA:folders".
            const QString head = p.left(colon);
            const int sep = head.indexOf(QLatin1Char('\\'));
            found = sep < 0 ? m_store->FindVolumeObject(head) : m_store->FindVolume(head.left(sep), head.mid(sep + 1));
            if (!found)
                return kVolumeDoesNotExist;
            inside = PathParts(p.mid(colon + 1)).join(QLatin1Char('\\'));
        } else {
            server.clear();
            connection = 0;
            volume.clear();
            dirPath = path;
            return 0;
        }
        // The volume is reported by its object name (such as SRV1_DATA), not its short name, and
        // the connection is derived from the server so it agrees with ServerOfConnection.
        server = found->Server;
        connection = ConnectionOfServer(*m_store, found->Server);
        volume = found->ObjectName;
        dirPath = inside;
        return 0;
    }

    // The handle comes from one of three sources. A nonzero dirHandle extends an existing handle,
    // which must belong to the same connection. A nonzero connection opens a volume on that
    // connection's server. Connection 0 with no base leaves a handle with no volume.
    int NWAllocTemporaryDirectoryHandle(TNWConnHandle connection, TNWDirHandle dirHandle, const QString& path,
                                        TNWDirHandle& newDirHandle) override
    {
        THandle handle;
        handle.Connection = connection;
        if (dirHandle != 0) {
            const auto base = m_handles.find(dirHandle);
            if (base == m_handles.end() || base->Connection != connection)
                return kBadDirectoryHandle;
            handle = *base;
            // The base handle's volume and connection are copied, and only the path grows. For
            // example, base "HOME" plus "A" gives "HOME\A".
            handle.Path = handle.Path.isEmpty() ? path : handle.Path + QLatin1Char('\\') + path;
        } else if (connection != 0) {
            const QString server = ServerOfConnection(*m_store, connection);
            if (server.isEmpty())
                return kInvalidConnection;
            // The volume as "SRV1_DATA", "DATA" or "DATA:", optionally with a path after the colon.
            QString name = path;
            QString rest;
            if (const int colon = name.indexOf(QLatin1Char(':')); colon >= 0) {
                rest = name.mid(colon + 1);
                name = name.left(colon);
            }
            // A short name like "DATA" is tried on the connection's server first. Failing that, it
            // is tried as a volume object like "SRV1_DATA", which is dropped if it lives on a
            // different server than the connection's.
            handle.Volume = m_store->FindVolume(server, name);
            if (!handle.Volume) {
                handle.Volume = m_store->FindVolumeObject(name);
                if (handle.Volume && handle.Volume->Server.compare(server, Qt::CaseInsensitive) != 0)
                    handle.Volume.reset();
            }
            if (!handle.Volume)
                return kVolumeDoesNotExist;
            handle.Path = PathParts(rest).join(QLatin1Char('\\'));
        }
        // The lowest free number from 1 to 255 is taken, so a freed number is reused first. Handle
        // 0 is never handed out because it means "no base handle" above.
        for (int h = 1; h <= 255; ++h) {
            if (!m_handles.contains(static_cast<TNWDirHandle>(h))) {
                newDirHandle = static_cast<TNWDirHandle>(h);
                m_handles.insert(newDirHandle, handle);
                return 0;
            }
        }
        return kNoMoreDirectoryHandles;
    }

    int NWGetEffectiveRights(TNWConnHandle connection, TNWDirHandle dirHandle, const QString& path,
                             quint16& rights) override
    {
        const auto handle = m_handles.find(dirHandle);
        if (handle == m_handles.end() || handle->Connection != connection)
            return kBadDirectoryHandle;
        if (!handle->Volume) {
            // Local handles join with '/', and the result goes through the letter-case-insensitive
            // lookup below.
            const QString local = handle->Path.isEmpty() ? path : handle->Path + QLatin1Char('/') + path;
            const QFileInfo fi(ResolveLocalPath(local));
            if (!fi.exists())
                return kInvalidPath;
            rights = LocalRights(fi);
            return 0;
        }
        // Volume handles join with '\\', matching the form Place expects for paths inside a
        // volume.
        const QString inside = handle->Path.isEmpty() ? path : handle->Path + QLatin1Char('\\') + path;
        const TLocation where = m_store->Place(*handle->Volume, inside);
        if (!QFileInfo::exists(where.LocalPath))
            return kInvalidPath;
        // The login name is resolved again on every call. The rights are the store's effective
        // rights for the logged-in user at that place, and exist only for paths already present on
        // disk.
        rights = m_store->EffectiveRights(m_store->Principal(m_loginName), where);
        return 0;
    }

    // The handle must be passed with its own connection, or it stays allocated and
    // kBadDirectoryHandle is returned.
    int NWDeallocateDirectoryHandle(TNWConnHandle connection, TNWDirHandle dirHandle) override
    {
        const auto handle = m_handles.find(dirHandle);
        if (handle == m_handles.end() || handle->Connection != connection)
            return kBadDirectoryHandle;
        m_handles.erase(handle);
        return 0;
    }

private:
    // A local path that may arrive upper-cased: each part matched without regard to letter case.
    static QString ResolveLocalPath(const QString& path)
    {
        // An existing path, or any relative path, is returned unchanged. Only absolute paths that
        // do not exist as given are resolved part by part from the root.
        QString p = QDir::fromNativeSeparators(path);
        if (QFileInfo::exists(p) || !p.startsWith(QLatin1Char('/')))
            return p;
        return ResolveLocal(QStringLiteral("/"), p.split(QLatin1Char('/'), Qt::SkipEmptyParts)).mid(1);
    }

    TStore m_store;
    QString m_loginName;
    QMap<TNWDirHandle, THandle> m_handles;
};

} // namespace

// The login must name an object of class User; a group or container is refused here, so every
// later call has a user as caller. The volume list is read once and kept for the server's life.
TEmbeddedFileServer::TEmbeddedFileServer(std::shared_ptr<TEmbeddedVolumeStore> store, const QString& loginUser)
    : m_store(std::move(store))
{
    m_login = m_store->Principal(loginUser);
    if (m_login.ClassName != QLatin1String("User"))
        throw EVelmoraError(QStringLiteral("Anmeldung: %1 ist kein Benutzer").arg(m_login.FullName));
    m_volumes = m_store->Volumes();
}

std::unique_ptr<INWVolAdm> TEmbeddedFileServer::CreateVolAdm()
{
    return std::make_unique<TVolAdm>(m_store, m_login);
}

std::unique_ptr<INWClient> TEmbeddedFileServer::CreateClient()
{
    return std::make_unique<TClient>(m_store, m_login.FullName);
}

// Unlike FileServers and Locate, this asks the store for its volumes on every call rather than
// using the list kept at construction.
std::unique_ptr<INWConnections> TEmbeddedFileServer::Connections()
{
    return std::make_unique<TConnections>(m_store->Volumes());
}

// Volumes are grouped by server, ignoring letter case, and the first spelling seen names the
// server. Servers and each server's volume names are then sorted case-insensitively. SRV2/SYS,
// srv1/DATA and SRV1/SYS yield srv1 [DATA, SYS] and SRV2 [SYS].
QList<TFileServer> TEmbeddedFileServer::FileServers() const
{
    QList<TFileServer> servers;
    for (const TVolume& volume : m_volumes) {
        auto it = std::find_if(servers.begin(), servers.end(), [&](const TFileServer& server) {
            return server.Name.compare(volume.Server, Qt::CaseInsensitive) == 0;
        });
        if (it == servers.end())
            it = servers.insert(servers.end(), TFileServer {volume.Server, {}});
        it->Volumes.append(volume.Name);
    }
    auto byName = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    std::sort(servers.begin(), servers.end(),
              [&](const TFileServer& a, const TFileServer& b) { return byName(a.Name, b.Name); });
    for (TFileServer& server : servers)
        std::sort(server.Volumes.begin(), server.Volumes.end(), byName);
    return servers;
}

TLocation TEmbeddedFileServer::Locate(const QString& unc) const
{
    QString p = unc;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Both separators are accepted. For "\\SRV1\DATA\HOME\A" the parts are SRV1, DATA, HOME and A,
    // which places "HOME\A" on volume DATA of SRV1.
    const QStringList parts = PathParts(p);
    if (p.startsWith(QLatin1String("\\\\")) && parts.size() >= 2)
        for (const TVolume& volume : m_volumes)
            if (volume.Server.compare(parts[0], Qt::CaseInsensitive) == 0
                && volume.Name.compare(parts[1], Qt::CaseInsensitive) == 0)
                return m_store->Place(volume, parts.mid(2).join(QLatin1Char('\\')));
    // A drive-letter path, a bare server, or a server and volume not among the kept volumes all
    // end here.
    throw ERefusedError(QStringLiteral("Der Pfad %1 liegt auf keinem Volume des Netzes").arg(unc));
}

void TEmbeddedFileServer::ForceDirectories(const QString& unc)
{
    // The logged-in user is the caller, so the store may refuse folders the user has no right to
    // create.
    m_store->MakeFolder(m_login, Locate(unc));
}

std::optional<TFolderItem> TEmbeddedFileServer::FindItem(const QString& unc) const
{
    // These readers look only at the local folder that Locate finds; they take no rights into
    // account.
    return LocalFolderItem(Locate(unc).LocalPath);
}

QList<TFolderItem> TEmbeddedFileServer::ListFolder(const QString& unc) const
{
    return ListLocalFolder(Locate(unc).LocalPath, unc);
}

bool TEmbeddedFileServer::WalkTree(const QString& unc, const TWalkVisitor& visit, const TWalkStop& stop) const
{
    return WalkLocalTree(Locate(unc).LocalPath, unc, visit, stop);
}

std::optional<QString> TEmbeddedFileServer::LocalPath(const QString& unc) const
{
    return Locate(unc).LocalPath;
}

std::optional<QHash<QString, TSubfolderFacts>> TEmbeddedFileServer::SubfolderFacts(const QString& unc,
                                                                                   bool withLimits) const
{
    Q_UNUSED(withLimits); // in the folder rows read anyway
    // Here the store's Locate is used, not this class's, so a path it cannot place yields nullopt
    // instead of an exception.
    const auto where = m_store->Locate(unc);
    if (!where)
        return std::nullopt;
    QHash<QString, TSubfolderFacts> facts;
    // Each subfolder's short name maps to its owner, creation date and space limit, copied from
    // the store's folder information.
    const QHash<QString, embedded::TSubfolder> below = m_store->Subfolders(*where);
    for (auto it = below.cbegin(); it != below.cend(); ++it)
        facts.insert(it.key(), TSubfolderFacts {it->Info.Owner, it->Info.Created, it->Info.SpaceLimit});
    return facts;
}
