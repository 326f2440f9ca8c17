// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/smb/SmbFileServer.h"

#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"
#include "platform/network/controls/LocalRights.h"
#include "platform/network/smb/NtRights.h"
#include "platform/network/smb/SmbListingAhead.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QSet>
#include <algorithm>

namespace {

using TShared = TSmbFileServer::TShared;

// The space restriction of a project folder: a file in it (kilobytes as text) whose own DACL lets
// only those who may change the folder's permissions (S, A) write it; the readers leave it out.
const QString kLimitFile = QStringLiteral(".velmora-speicherplatz");

QString Normalized(const QString& unc)
{
    QString p = unc;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (p.endsWith(QLatin1Char('\\')) && p.size() > 2)
        p.chop(1);
    return p;
}

QStringList Parts(const QString& unc)
{
    return Normalized(unc).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// The configured volume a UNC path lies on and the path inside it ("a\b"); nullopt when none.
std::optional<std::pair<QString, QString>> VolumeOf(const TSmbConfig& config, const QString& unc)
{
    const QStringList parts = Parts(unc);
    if (!Normalized(unc).startsWith(QLatin1String("\\\\")) || parts.size() < 2)
        return std::nullopt;
    for (auto it = config.Volumes.cbegin(); it != config.Volumes.cend(); ++it) {
        const QStringList volume = Parts(it.key());
        if (volume.size() == 2 && volume[0].compare(parts[0], Qt::CaseInsensitive) == 0
            && volume[1].compare(parts[1], Qt::CaseInsensitive) == 0)
            return std::pair {it.key(), parts.mid(2).join(QLatin1Char('\\'))};
    }
    return std::nullopt;
}

std::pair<QString, QString> PlaceOf(const TSmbConfig& config, const QString& unc)
{
    const auto volume = VolumeOf(config, unc);
    if (!volume)
        throw ERefusedError(QStringLiteral("Der Pfad %1 liegt auf keinem Laufwerk der Dateiserver").arg(unc));
    return {volume->first,
            TSmbClient::Url(config.Volumes.value(volume->first),
                            QString(volume->second).replace(QLatin1Char('\\'), QLatin1Char('/')))};
}

TFolderItem Item(const TSmbEntry& entry)
{
    return TFolderItem {entry.Name, entry.Folder, qint64(entry.Size),
                        entry.Modified.isValid() ? entry.Modified.toMSecsSinceEpoch() : 0};
}

QByteArray SidOf(TShared& shared, const QString& fullName)
{
    const QByteArray sid = shared.Directory ? shared.Directory->Sid(fullName) : QByteArray();
    if (sid.isEmpty())
        throw ERefusedError(
            QStringLiteral("%1 hat im Verzeichnis keine Sicherheitskennung (SID): Rechte auf dem Dateiserver "
                           "bekommen nur Benutzer und Gruppen, kein Container")
                .arg(fullName));
    return sid;
}

TAcl DaclOf(TShared& shared, const QString& url)
{
    const TSecurityDescriptor sd = shared.Controls->ReadSecurity(url);
    return sd.Dacl.value_or(TAcl {});
}

// The DACL as change() makes it from the one read, written only where it changes: one read of the
// security descriptor and at most one write.
template <typename TChange> void ChangeDacl(TShared& shared, const QString& url, TChange change)
{
    TSecurityDescriptor sd = shared.Controls->ReadSecurity(url);
    const TAcl now = sd.Dacl.value_or(TAcl {});
    TAcl wanted = change(now);
    if (wanted == now)
        return;
    sd.Dacl = std::move(wanted);
    shared.Controls->WriteSecurity(url, sd);
}

// What lets a holder write or remove a file: write and append data, DELETE, WRITE_DAC, WRITE_OWNER,
// GENERIC_ALL, GENERIC_WRITE.
constexpr quint32 kNtChangesFile
    = 0x00000002 | 0x00000004 | kNtDelete | 0x00040000 | 0x00080000 | 0x10000000 | 0x40000000;

// Whether none but the folder's managers (S or A there) may change or remove the limit file, as
// SetLimit leaves it. A file a member made herself (she may add files) inherits the group's rights
// and counts for nothing.
bool LimitProtected(const TAcl& file, const TAcl& folder)
{
    QList<QByteArray> managers;
    for (const TAce& ace : folder.Aces)
        if (ace.Type == TAce::Allowed && !(ace.Flags & TAce::InheritOnly)
            && (RightsFromNtMask(ace.Mask) & NWRightAccessControl))
            managers.append(ace.Sid);
    return std::all_of(file.Aces.begin(), file.Aces.end(), [&managers](const TAce& ace) {
        return ace.Type != TAce::Allowed || (ace.Flags & TAce::InheritOnly) || !(ace.Mask & kNtChangesFile)
            || managers.contains(ace.Sid);
    });
}

int LimitOf(TShared& shared, const QString& folderUrl)
{
    const QString url = TSmbClient::Url(folderUrl, kLimitFile);
    const std::optional<QByteArray> text = shared.Controls->ReadFile(url);
    if (!text || !LimitProtected(DaclOf(shared, url), DaclOf(shared, folderUrl)))
        return 0;
    return text->trimmed().toInt();
}

// The limit file's DACL from its folder's: each allow entry that the folder grants read-only
// unless it includes changing permissions, explicit and not inherited; denies left out.
TAcl LimitDacl(const TAcl& folder)
{
    TAcl dacl;
    dacl.Revision = folder.Revision;
    for (TAce ace : folder.Aces) {
        if (ace.Type != TAce::Allowed || (ace.Flags & TAce::InheritOnly))
            continue;
        if (!(RightsFromNtMask(ace.Mask) & NWRightAccessControl))
            ace.Mask = NtMaskFromRights(NWRightRead) & ace.Mask;
        ace.Flags = 0;
        if (ace.Mask != 0)
            dacl.Aces.append(ace);
    }
    return dacl;
}

void SetLimit(TShared& shared, const QString& folderUrl, int kilobytes)
{
    const QString url = TSmbClient::Url(folderUrl, kLimitFile);
    if (kilobytes == 0) {
        if (shared.Controls->Stat(url))
            shared.Controls->Unlink(url);
        return;
    }
    const TAcl folder = DaclOf(shared, folderUrl);
    // A file someone else made in its place is replaced, not written into: its DACL is not hers to set.
    if (shared.Controls->Stat(url) && !LimitProtected(DaclOf(shared, url), folder))
        shared.Controls->Unlink(url);
    shared.Controls->WriteFile(url, QByteArray::number(kilobytes) + '\n');
    shared.Controls->WriteDacl(url, LimitDacl(folder));
}

class TRights : public TNWRightBits
{
public:
    TRights(std::shared_ptr<TShared> shared, QString url, QByteArray sid)
        : m_shared(std::move(shared))
        , m_url(std::move(url))
        , m_sid(std::move(sid))
    {
    }

    // One read and at most one write of the folder's security descriptor for all eight.
    void SetAll(quint16 rights) override
    {
        Change([rights](quint16) { return rights; });
    }

private:
    void Set(quint16 bit, bool on) override
    {
        Change([bit, on](quint16 now) { return quint16(on ? now | bit : now & ~bit); });
    }

    // A trustee just added has no entry yet; an entry with no letters is one with no rights.
    template <typename TWanted> void Change(TWanted wantedOf)
    {
        ChangeDacl(*m_shared, m_url, [&](const TAcl& dacl) {
            const quint16 now = TrusteeRights(dacl, m_sid);
            const quint16 wanted = wantedOf(now);
            return wanted == now ? dacl : WithTrustee(dacl, m_sid, wanted);
        });
    }

    std::shared_ptr<TShared> m_shared;
    QString m_url;
    QByteArray m_sid;
};

class TTrustee : public INWTrustee
{
public:
    TTrustee(std::shared_ptr<TShared> shared, QString url, QByteArray sid)
        : m_shared(std::move(shared))
        , m_url(std::move(url))
        , m_sid(std::move(sid))
    {
    }
    std::unique_ptr<INWRights> Rights() override { return std::make_unique<TRights>(m_shared, m_url, m_sid); }

private:
    std::shared_ptr<TShared> m_shared;
    QString m_url;
    QByteArray m_sid;
};

class TTrustees : public INWTrustees
{
public:
    TTrustees(std::shared_ptr<TShared> shared, QString url)
        : m_shared(std::move(shared))
        , m_url(std::move(url))
    {
    }
    // NT has no entry without rights: the ACE is written with the first right set.
    std::unique_ptr<INWTrustee> Add(const QString& trusteeFullName, int flags) override
    {
        Q_UNUSED(flags);
        return std::make_unique<TTrustee>(m_shared, m_url, SidOf(*m_shared, trusteeFullName));
    }
    void Remove(const QString& trusteeFullName) override
    {
        const QByteArray sid = SidOf(*m_shared, trusteeFullName);
        ChangeDacl(*m_shared, m_url, [&](const TAcl& dacl) {
            TAcl without = WithTrustee(dacl, sid, 0);
            if (TrusteeRights(dacl, sid) == 0 && without == dacl)
                throw ERefusedError(QStringLiteral("%1 ist kein Trustee von %2").arg(trusteeFullName, m_url));
            return without;
        });
    }

private:
    std::shared_ptr<TShared> m_shared;
    QString m_url;
};

class TChildren : public INWFolderChildren
{
public:
    TChildren(std::shared_ptr<TShared> shared, QString path, QString url)
        : m_shared(std::move(shared))
        , m_path(std::move(path))
        , m_url(std::move(url))
    {
    }
    // The server's rmdir: it refuses a folder with entries or a deny of DELETE. The limit file goes
    // first from a folder holding nothing else and comes back when the folder stays; a folder with
    // entries keeps it untouched (written again, it would belong to this user).
    void Remove(const QString& name) override
    {
        const QString url = TSmbClient::Url(m_url, name);
        bool onlyLimit = false;
        try {
            const QList<TSmbEntry> entries = m_shared->Controls->List(url);
            onlyLimit = std::all_of(entries.begin(), entries.end(),
                                    [](const TSmbEntry& entry) { return entry.Name == kLimitFile; });
        } catch (const ERefusedError&) {
            // Not hers to list: the server's rmdir decides.
        }
        // A limit file that counts for nothing goes too, and does not come back.
        const int limit = onlyLimit ? LimitOf(*m_shared, url) : 0;
        if (onlyLimit)
            SetLimit(*m_shared, url, 0);
        try {
            try {
                m_shared->Controls->Rmdir(url);
            } catch (const ESmbNotEmpty&) {
                if (!MayDelete(url))
                    throw ERefusedError(AccessDeniedText(QStringLiteral("das Löschen von"), url));
                throw;
            }
        } catch (const ERefusedError& e) {
            if (limit > 0)
                SetLimit(*m_shared, url, limit);
            // The folder as the user named it, not the share's address.
            throw ERefusedError(QString(e.message()).replace(url, Normalized(m_path) + QLatin1Char('\\') + name));
        } catch (...) {
            if (limit > 0)
                SetLimit(*m_shared, url, limit);
            throw;
        }
    }

private:
    // Whether the user's token may delete the folder: DELETE on it or "delete child" on its parent,
    // read from the descriptors she may read. Without her SIDs the server's answer stands.
    bool MayDelete(const QString& url) const
    {
        const QList<QByteArray> sids = m_shared->Directory ? m_shared->Directory->LoginSids() : QList<QByteArray>();
        const auto granted = [&](const QString& of) -> quint32 {
            try {
                return GrantedNtMask(m_shared->Controls->ReadSecurity(of), sids);
            } catch (const ERefusedError&) {
                return 0;
            }
        };
        return sids.isEmpty() || (granted(url) & kNtDelete) || (granted(m_url) & kNtDeleteChild);
    }

    std::shared_ptr<TShared> m_shared;
    QString m_path;
    QString m_url;
};

class TFolderEntry : public INWFolderEntry
{
public:
    TFolderEntry(std::shared_ptr<TShared> shared, QString path, QString url, QDateTime modified)
        : m_shared(std::move(shared))
        , m_path(std::move(path))
        , m_url(std::move(url))
        , m_modified(std::move(modified))
    {
    }
    QString Owner() override
    {
        const QByteArray sid = m_shared->Controls->ReadSecurity(m_url).Owner;
        const QString name = m_shared->Directory ? m_shared->Directory->NameOfSid(sid) : QString();
        // An owner the directory does not hold (BUILTIN\Administrators, a local account): her SID.
        return name.isEmpty() ? SidToString(sid) : name;
    }
    void SetOwner(const QString& ownerFullName) override
    {
        try {
            m_shared->Controls->WriteOwner(m_url, SidOf(*m_shared, ownerFullName));
        } catch (const ESmbOwnerRefused&) {
            // The folder as the user named it and the person by name, not the share's address and a SID.
            throw ESmbOwnerRefused(OwnerRefusedText(m_path, ownerFullName.section(QLatin1Char('\\'), -1)));
        }
    }
    // The server's birth time; where it keeps none or the user may not list the folder's parent,
    // the last change is the nearest it tells.
    TDateTime CreationDate() override
    {
        QDateTime created;
        try {
            created = m_shared->Controls->Created(m_url);
        } catch (const ERefusedError&) {
        }
        return ToTDateTime((created.isValid() ? created : m_modified).toLocalTime());
    }
    std::unique_ptr<INWTrustees> Trustees() override { return std::make_unique<TTrustees>(m_shared, m_url); }
    bool DeleteInhibit() override { return HasInhibit(DaclOf(*m_shared, m_url), TInhibit::Delete); }
    bool RenameInhibit() override { return HasInhibit(DaclOf(*m_shared, m_url), TInhibit::Rename); }
    void SetDeleteInhibit(bool on) override { SetInhibit(TInhibit::Delete, on); }
    void SetRenameInhibit(bool on) override { SetInhibit(TInhibit::Rename, on); }
    int SpaceLimit() override { return LimitOf(*m_shared, m_url); }
    void SetSpaceLimit(int kilobytes) override
    {
        if (kilobytes < 0)
            throw EVelmoraError(QStringLiteral("Ungültige Speicherplatzbeschränkung %1 KB").arg(kilobytes));
        SetLimit(*m_shared, m_url, kilobytes);
    }
    std::unique_ptr<INWFolderChildren> Children() override
    {
        return std::make_unique<TChildren>(m_shared, m_path, m_url);
    }

private:
    void SetInhibit(TInhibit which, bool on)
    {
        ChangeDacl(*m_shared, m_url, [&](const TAcl& dacl) {
            return HasInhibit(dacl, which) == on ? dacl : WithInhibit(dacl, which, on);
        });
    }

    std::shared_ptr<TShared> m_shared;
    QString m_path; // as the caller named it
    QString m_url;
    QDateTime m_modified;
};

class TVolAdm : public INWVolAdm
{
public:
    explicit TVolAdm(std::shared_ptr<TShared> shared)
        : m_shared(std::move(shared))
        , m_fullName(m_shared->Config.Volumes.isEmpty() ? QString() : m_shared->Config.Volumes.firstKey())
    {
    }
    QString FullName() const override { return m_fullName; }
    void SetFullName(const QString& serverVolume) override
    {
        const auto volume = VolumeOf(m_shared->Config, serverVolume);
        if (!volume || !volume->second.isEmpty())
            throw ERefusedError(QStringLiteral("Das Laufwerk %1 gibt es nicht").arg(serverVolume));
        m_fullName = volume->first;
    }
    std::unique_ptr<INWFolderEntry> FindEntry(const QString& path) override
    {
        const auto [volume, url] = PlaceOf(m_shared->Config, path);
        if (volume != m_fullName)
            throw ERefusedError(QStringLiteral("%1 liegt nicht auf dem Laufwerk %2").arg(path, m_fullName));
        const std::optional<TSmbEntry> entry = m_shared->Controls->Stat(url);
        if (!entry || !entry->Folder)
            throw ERefusedError(QStringLiteral("Den Ordner %1 gibt es nicht").arg(path));
        return std::make_unique<TFolderEntry>(m_shared, path, url, entry->Modified);
    }

private:
    std::shared_ptr<TShared> m_shared;
    QString m_fullName;
};

class TConnections : public INWConnections
{
public:
    explicit TConnections(QStringList volumes)
        : m_volumes(std::move(volumes))
    {
    }
    int Count() override { return int(m_volumes.size()); }
    TNWConnectionItem Item(int index) override
    {
        if (index < 0 || index >= m_volumes.size())
            throw ERangeError();
        return {m_volumes[index], Parts(m_volumes[index]).value(1)};
    }

private:
    QStringList m_volumes;
};

// Connections are numbered by server (1-based, in the order the configuration lists them), volume
// objects are "SERVER_VOLUME" as on the other file servers; effective rights are what the folder's
// DACL grants the user's token.
class TClient : public INWClient
{
public:
    explicit TClient(std::shared_ptr<TShared> shared)
        : m_shared(std::move(shared))
    {
        for (const QString& volume : m_shared->Config.Volumes.keys()) {
            const QString server = Parts(volume).value(0).toUpper();
            if (!m_servers.contains(server))
                m_servers.append(server);
        }
    }

    int NWParsePath(const QString& path, QString& server, TNWConnHandle& connection, QString& volume,
                    QString& dirPath) override
    {
        const QString p = Normalized(path);
        if (!p.startsWith(QLatin1String("\\\\"))) {
            server.clear();
            connection = 0;
            volume.clear();
            dirPath = path;
            return 0;
        }
        const QStringList parts = Parts(p);
        if (parts.isEmpty() || !m_servers.contains(parts[0].toUpper()))
            return kNoConnectionToServer;
        const auto found = VolumeOf(m_shared->Config, p);
        if (!found)
            return kVolumeDoesNotExist;
        server = Parts(found->first)[0];
        connection = TNWConnHandle(m_servers.indexOf(server.toUpper()) + 1);
        volume = server + QLatin1Char('_') + Parts(found->first)[1];
        dirPath = found->second;
        return 0;
    }

    int NWAllocTemporaryDirectoryHandle(TNWConnHandle connection, TNWDirHandle dirHandle, const QString& path,
                                        TNWDirHandle& newDirHandle) override
    {
        QString unc;
        if (dirHandle != 0) {
            const auto base = m_handles.find(dirHandle);
            if (base == m_handles.end() || base->first != connection)
                return kBadDirectoryHandle;
            unc = base->second + QLatin1Char('\\') + path;
        } else if (connection == 0) {
            // A path of the workstation (the program's folder), as NWParsePath leaves it.
            unc = path;
        } else {
            if (int(connection) > m_servers.size())
                return kInvalidConnection;
            const QString server = m_servers[int(connection) - 1];
            QString name = path;
            QString rest;
            if (const int colon = name.indexOf(QLatin1Char(':')); colon >= 0) {
                rest = name.mid(colon + 1);
                name = name.left(colon);
            }
            if (name.startsWith(server + QLatin1Char('_'), Qt::CaseInsensitive))
                name = name.mid(server.size() + 1);
            unc = QStringLiteral("\\\\%1\\%2").arg(server, name);
            if (!VolumeOf(m_shared->Config, unc))
                return kVolumeDoesNotExist;
            if (!Parts(rest).isEmpty())
                unc += QLatin1Char('\\') + Parts(rest).join(QLatin1Char('\\'));
        }
        for (int h = 1; h <= 255; ++h)
            if (!m_handles.contains(TNWDirHandle(h))) {
                newDirHandle = TNWDirHandle(h);
                m_handles.insert(newDirHandle, {connection, unc});
                return 0;
            }
        return kNoMoreDirectoryHandles;
    }

    int NWGetEffectiveRights(TNWConnHandle connection, TNWDirHandle dirHandle, const QString& path,
                             quint16& rights) override
    {
        const auto handle = m_handles.find(dirHandle);
        if (handle == m_handles.end() || handle->first != connection)
            return kBadDirectoryHandle;
        if (connection == 0) {
            const QString local = LocalPath(handle->second.isEmpty() ? path : handle->second + QLatin1Char('/') + path);
            if (local.isEmpty())
                return kInvalidPath;
            rights = LocalRights(QFileInfo(local));
            return 0;
        }
        const QString unc = path.isEmpty() ? handle->second : handle->second + QLatin1Char('\\') + path;
        const auto volume = VolumeOf(m_shared->Config, unc);
        if (!volume)
            return kInvalidPath;
        const QString url = PlaceOf(m_shared->Config, unc).second;
        if (!m_shared->Controls->Stat(url))
            return kInvalidPath;
        const QList<QByteArray> sids = m_shared->Directory ? m_shared->Directory->LoginSids() : QList<QByteArray>();
        // Without the user's SIDs nothing can be told: no rights, never more than the server grants.
        rights = 0;
        if (sids.isEmpty())
            return 0;
        try {
            TSecurityDescriptor sd = m_shared->Controls->ReadSecurity(url);
            // Delete and Rename Inhibit are the folder's flags, shown as such, not a want of E: as
            // on a NetWare server the letters stand beside them (the delete lifts them first).
            if (sd.Dacl)
                sd.Dacl = WithInhibit(WithInhibit(*sd.Dacl, TInhibit::Delete, false), TInhibit::Rename, false);
            rights = RightsFromNtMask(GrantedNtMask(sd, sids));
        } catch (const ERefusedError&) {
            // Not even READ_CONTROL: the folder's rights are none of hers.
        }
        return 0;
    }

    int NWDeallocateDirectoryHandle(TNWConnHandle connection, TNWDirHandle dirHandle) override
    {
        const auto handle = m_handles.find(dirHandle);
        if (handle == m_handles.end() || handle->first != connection)
            return kBadDirectoryHandle;
        m_handles.erase(handle);
        return 0;
    }

private:
    // The local path spelled as on disk: TNDK upper-cases the paths it asks about.
    static QString LocalPath(const QString& path)
    {
        const QString p = QDir::fromNativeSeparators(path);
        if (QFileInfo::exists(p) || !p.startsWith(QLatin1Char('/')))
            return QFileInfo::exists(p) ? p : QString();
        QString current = QStringLiteral("/");
        for (const QString& part : p.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QStringList names = QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            const auto match = std::find_if(names.begin(), names.end(), [&part](const QString& name) {
                return name.compare(part, Qt::CaseInsensitive) == 0;
            });
            if (match == names.end())
                return QString();
            current = QDir(current).filePath(*match);
        }
        return current;
    }

    std::shared_ptr<TShared> m_shared;
    QStringList m_servers; // upper case
    QMap<TNWDirHandle, std::pair<TNWConnHandle, QString>> m_handles;
};

} // namespace

TSmbConfig ReadSmbConfig(const QJsonObject& config, const QString& configFile)
{
    const QJsonObject volumes
        = config.value(QLatin1String("smb")).toObject().value(QLatin1String("volumes")).toObject();
    if (volumes.isEmpty())
        throw EVelmoraError(
            QStringLiteral("Client-Konfiguration %1: \"smb\" braucht \"volumes\": {\"\\\\\\\\SERVER\\\\VOLUME\": "
                           "\"smb://host/freigabe\"}")
                .arg(configFile));
    TSmbConfig result;
    for (auto it = volumes.begin(); it != volumes.end(); ++it) {
        const QStringList parts = Parts(it.key());
        QString url = it.value().toString();
        while (url.endsWith(QLatin1Char('/')))
            url.chop(1);
        if (!Normalized(it.key()).startsWith(QLatin1String("\\\\")) || parts.size() != 2
            || !url.startsWith(QLatin1String("smb://"), Qt::CaseInsensitive) || url.size() <= 6)
            throw EVelmoraError(QStringLiteral("Client-Konfiguration %1: \"smb\", \"volumes\": %2 -> %3 ist kein "
                                               "Laufwerk \\\\SERVER\\VOLUME mit einer Freigabe smb://host/freigabe")
                                    .arg(configFile, it.key(), it.value().toString()));
        result.Volumes.insert(QStringLiteral("\\\\%1\\%2").arg(parts[0], parts[1]), url);
    }
    return result;
}

TSmbFileServer::TSmbFileServer(TSmbConfig config, const TSmbLogin& login,
                               std::shared_ptr<IPrincipalDirectory> directory)
    : m_shared(std::make_shared<TShared>())
{
    m_shared->Config = std::move(config);
    m_shared->Directory = std::move(directory);
    m_shared->Controls = std::make_unique<TSmbClient>(login);
    m_shared->Readers = std::make_unique<TSmbClient>(login);
    for (int i = 0; i < (TSmbClient::Concurrent() ? kWalkHelpers : 0); ++i)
        m_shared->WalkHelpers.push_back(std::make_unique<TSmbClient>(login));
}

std::unique_ptr<INWVolAdm> TSmbFileServer::CreateVolAdm()
{
    return std::make_unique<TVolAdm>(m_shared);
}

std::unique_ptr<INWClient> TSmbFileServer::CreateClient()
{
    return std::make_unique<TClient>(m_shared);
}

std::unique_ptr<INWConnections> TSmbFileServer::Connections()
{
    return std::make_unique<TConnections>(m_shared->Config.Volumes.keys());
}

QList<TFileServer> TSmbFileServer::FileServers() const
{
    QMap<QString, TFileServer> servers; // by upper-case name
    for (const QString& volume : m_shared->Config.Volumes.keys()) {
        const QStringList parts = Parts(volume);
        TFileServer& server = servers[parts[0].toUpper()];
        server.Name = parts[0];
        server.Volumes.append(parts[1]);
    }
    return servers.values();
}

std::pair<QString, QString> TSmbFileServer::Place(const QString& unc) const
{
    return PlaceOf(m_shared->Config, unc);
}

void TSmbFileServer::ForceDirectories(const QString& unc)
{
    const auto volume = VolumeOf(m_shared->Config, unc);
    if (!volume)
        throw ERefusedError(QStringLiteral("Der Pfad %1 liegt auf keinem Laufwerk der Dateiserver").arg(unc));
    QString url = m_shared->Config.Volumes.value(volume->first);
    for (const QString& part : volume->second.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        url = TSmbClient::Url(url, part);
        const std::optional<TSmbEntry> entry = m_shared->Controls->Stat(url);
        if (entry && entry->Folder)
            continue;
        if (entry)
            throw ERefusedError(QStringLiteral("%1 ist eine Datei, kein Ordner").arg(url));
        m_shared->Controls->Mkdir(url);
    }
}

std::optional<TFolderItem> TSmbFileServer::FindItem(const QString& unc) const
{
    const std::optional<TSmbEntry> entry = m_shared->Readers->Stat(UrlOf(unc));
    if (!entry)
        return std::nullopt;
    TFolderItem item = Item(*entry);
    item.Name = Parts(unc).value(Parts(unc).size() - 1);
    return item;
}

QList<TFolderItem> TSmbFileServer::ListFolder(const QString& unc) const
{
    QList<TFolderItem> items;
    for (const TSmbEntry& entry : m_shared->Readers->List(UrlOf(unc)))
        if (entry.Name != kLimitFile)
            items.append(Item(entry));
    return items;
}

std::optional<QHash<QString, TSubfolderFacts>> TSmbFileServer::SubfolderFacts(const QString& unc, bool withLimits) const
{
    if (!VolumeOf(m_shared->Config, unc))
        return std::nullopt;
    const QString url = UrlOf(unc);
    QHash<QString, TSubfolderFacts> facts;
    QSet<QString> leftOut;
    for (const TSmbEntry& entry : m_shared->Controls->List(url)) {
        if (!entry.Folder)
            continue;
        const QString key = entry.Name.toUpper();
        if (facts.contains(key))
            leftOut.insert(key);
        int limit = 0;
        try {
            // The limit file and two security descriptors per folder: only when asked.
            if (withLimits)
                limit = LimitOf(*m_shared, TSmbClient::Url(url, entry.Name));
        } catch (const ERefusedError&) {
            // Left to the folder's own look-up, which says what is refused.
            leftOut.insert(key);
            continue;
        }
        // As the folder's own entry answers: the birth time, else the last change.
        const QDateTime created = entry.Created.isValid() ? entry.Created : entry.Modified;
        facts.insert(key, TSubfolderFacts {QString(), ToTDateTime(created.toLocalTime()), limit});
    }
    for (const QString& key : leftOut)
        facts.remove(key);
    return facts;
}

bool TSmbFileServer::WalkTree(const QString& unc, const TWalkVisitor& visit, const TWalkStop& stop) const
{
    // Depth first, one listing per folder, the subfolders listed ahead; a folder that cannot be
    // listed is passed over.
    struct TLevel
    {
        QList<TSmbEntry> Entries;
        QString Url;
        qsizetype Next = 0;
    };
    if (stop && stop())
        return false;
    std::vector<TSmbClient*> helpers;
    for (const auto& client : m_shared->WalkHelpers)
        helpers.push_back(client.get());
    TSmbListingAhead ahead(*m_shared->Readers, helpers);
    QList<TLevel> stack;
    const auto enter = [&](const QString& url) {
        TLevel level {ahead.Take(url), url, 0};
        QStringList subfolders;
        for (const TSmbEntry& entry : std::as_const(level.Entries))
            if (entry.Folder)
                subfolders.append(TSmbClient::Url(url, entry.Name));
        ahead.Offer(subfolders);
        stack.append(std::move(level));
    };
    enter(UrlOf(unc));
    while (!stack.isEmpty()) {
        TLevel& level = stack.last();
        if (level.Next >= level.Entries.size()) {
            stack.removeLast();
            continue;
        }
        const TSmbEntry entry = level.Entries.at(level.Next++);
        if (entry.Name == kLimitFile)
            continue;
        const QByteArray name = entry.Name.toUtf8();
        TWalkItem item;
        item.Name = std::string_view(name.constData(), size_t(name.size()));
        item.IsFolder = entry.Folder;
        item.Size = entry.Folder ? 0 : qint64(entry.Size);
        item.ModifiedMs = entry.Folder || !entry.Modified.isValid() ? 0 : entry.Modified.toMSecsSinceEpoch();
        item.Depth = int(stack.size()) - 1;
        const bool entered = visit(item);
        if (!entry.Folder)
            continue;
        const QString url = TSmbClient::Url(level.Url, entry.Name);
        if (!entered) {
            ahead.Drop(url);
            continue;
        }
        if (stop && stop())
            return false;
        try {
            enter(url);
        } catch (const ERefusedError&) {
        }
    }
    return true;
}
