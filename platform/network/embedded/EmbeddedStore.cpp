// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/embedded/EmbeddedStore.h"

#include "platform/core/Errors.h"
#include "platform/network/controls/NWClient.h"
#include "platform/network/embedded/DirectoryRows.h"
#include "platform/network/embedded/LocalTree.h"
#include "platform/network/embedded/VolumeRows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace embedded {

namespace {

// A date of the description: ISO date or date-time.
TDateTime SeedDate(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return ToTDateTime(QDateTime::currentDateTime());
    const QString text = value.toString();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(8, 0));
    if (!dt.isValid())
        throw EVelmoraError(QStringLiteral("Netzbeschreibung: ungültiges Datum \"%1\"").arg(text));
    return ToTDateTime(dt);
}

QJsonObject ObjectOf(const QJsonValue& value, const QString& where)
{
    if (!value.isObject())
        throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1 muss ein JSON-Objekt sein").arg(where));
    return value.toObject();
}

quint16 EntryRightsOf(const QString& letters)
{
    quint16 bits = 0;
    const std::pair<char, quint16> map[]
        = {{'S', EntryRightSupervisor}, {'C', EntryRightCreate}, {'D', EntryRightDelete}, {'W', EntryRightWrite}};
    for (const auto& [letter, bit] : map)
        if (letters.contains(QLatin1Char(letter), Qt::CaseInsensitive))
            bits |= bit;
    return bits;
}

quint16 FolderRightsOf(const QString& letters)
{
    quint16 bits = 0;
    const std::pair<char, quint16> map[]
        = {{'S', NWRightSupervisor}, {'R', NWRightRead},   {'W', NWRightWrite},    {'C', NWRightCreate},
           {'E', NWRightErase},      {'M', NWRightModify}, {'F', NWRightFileScan}, {'A', NWRightAccessControl}};
    for (const auto& [letter, bit] : map)
        if (letters.contains(QLatin1Char(letter), Qt::CaseInsensitive))
            bits |= bit;
    return bits;
}

} // namespace

QString TextPosition(const QByteArray& text, qsizetype offset)
{
    const QByteArray before = text.left(std::clamp<qsizetype>(offset, 0, text.size()));
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return QStringLiteral("Zeile %1, Spalte %2")
        .arg(before.count('\n') + 1)
        .arg(QString::fromUtf8(before.mid(lineStart)).size() + 1);
}

namespace {

// Holds an exclusive lock on a folder while one process creates the network in it.
class TFolderLock
{
public:
    explicit TFolderLock(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            throw EVelmoraError(QStringLiteral("Ordner für das Netz %1 kann nicht geöffnet werden").arg(folder));
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~TFolderLock() { ::close(m_fd); }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

private:
    int m_fd;
};

void RemoveDatabaseFiles(const QString& file)
{
    const QFileInfo fi(file);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        RemoveMadeEntry(fi.path(), fi.fileName() + QLatin1String(suffix), TEntryKind::File);
}

// Temporaries of a creation whose process has ended (killed or crashed) are removed, when they
// are of the kind that creation makes; a link or anything else under such a name stays.
void RemoveStaleTemporaries(const QString& folder, const QString& prefix, TEntryKind kind)
{
    const QStringList names = QDir(folder).entryList(
        {prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const qint64 pid = name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong();
        if (!ProcessAlive(pid))
            RemoveMadeEntry(folder, name, kind);
    }
}
} // namespace

TEmbeddedStore::TEmbeddedStore(const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson,
                               std::shared_ptr<IPrincipalDirectory> principals)
    : TEmbeddedDirectoryStore(std::make_shared<TConnectionPool>(databaseFile), std::move(principals))
    , TEmbeddedVolumeStore(m_pool, QDir(volumesRoot).absolutePath(), *this)
{
    if (!QDir().mkpath(QFileInfo(databaseFile).absolutePath()))
        throw EVelmoraError(QStringLiteral("Ordner für das Netz %1 kann nicht angelegt werden").arg(databaseFile));
    if (!QFileInfo::exists(databaseFile)) {
        // Opening would leave an empty database behind, which a later start takes for a network.
        if (seedJson.isEmpty())
            throw EVelmoraError(
                QStringLiteral("Die Netzwerkdatenbank %1 gibt es nicht, und keine Netzbeschreibung ist angegeben")
                    .arg(databaseFile));
        CreateNetwork(QFileInfo(databaseFile).absoluteFilePath(), VolumesRoot(), seedJson, m_directory);
#ifdef __GLIBC__
        // Building a district's network passed hundreds of megabytes through the heap once; what
        // is free again goes back to the system rather than staying the process's for its life.
        malloc_trim(0);
#endif
    }
    if (!QDir().mkpath(VolumesRoot()))
        throw EVelmoraError(QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden").arg(VolumesRoot()));
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    auto q = db->Prepare("SELECT count(*) FROM sqlite_master WHERE name = 'meta'");
    q.Step();
    if (q.Int(0) == 0)
        throw EVelmoraError(QStringLiteral("Die Netzwerkdatenbank %1 enthält kein Netz").arg(databaseFile));
    Upgrade(*db);
    AdoptFolders(*db);
    tx.Commit();
    m_treeName = TreeName();
}

TEmbeddedStore::TEmbeddedStore(TBuildOnly, const QString& databaseFile, const QString& volumesRoot,
                               const QByteArray& seedJson, std::shared_ptr<IPrincipalDirectory> principals)
    : TEmbeddedDirectoryStore(std::make_shared<TConnectionPool>(databaseFile), std::move(principals))
    , TEmbeddedVolumeStore(m_pool, volumesRoot, *this)
{
    if (!QDir().mkpath(VolumesRoot()))
        throw EVelmoraError(QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden").arg(VolumesRoot()));
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    CreateSchema(*db);
    Seed(*db, seedJson);
    AdoptFolders(*db);
    tx.Commit();
}

void TEmbeddedStore::CreateNetwork(const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson,
                                   const std::shared_ptr<IPrincipalDirectory>& principals)
{
    const QFileInfo dbInfo(databaseFile);
    const QFileInfo volumesInfo(volumesRoot);
    // Two processes starting at once: the second waits here and then opens the first one's network.
    TFolderLock lock(dbInfo.absolutePath());
    if (dbInfo.exists())
        return;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString dbPrefix = QLatin1Char('.') + dbInfo.fileName() + QStringLiteral(".neu-");
    const QString volumesPrefix = QLatin1Char('.') + volumesInfo.fileName() + QStringLiteral(".neu-");
    RemoveStaleTemporaries(dbInfo.absolutePath(), dbPrefix, TEntryKind::File);
    RemoveStaleTemporaries(volumesInfo.absolutePath(), volumesPrefix, TEntryKind::Folder);
    // The temporaries are made here, exclusively and not through a link, so that what the clean-up
    // below removes is only what this process made.
    const QStringList sqliteCompanions {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    const QString tempDb
        = MakeFresh(dbInfo.absolutePath(), dbPrefix + pid, sqliteCompanions, [](const QByteArray& path) {
              const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
              return fd >= 0 && ::close(fd) == 0;
          });
    if (tempDb.isEmpty())
        throw EVelmoraError(QStringLiteral("Die Netzwerkdatenbank %1 kann nicht angelegt werden: %2")
                                .arg(databaseFile, qt_error_string(errno)));
    // Existing volumes are used in place (their folders may hold data); new ones are made aside
    // and renamed, which keeps the inodes their identity rows were recorded with.
    const bool volumesNew = !volumesInfo.exists();
    QString tempVolumes = volumesNew ? QString() : volumesRoot;
    bool volumesPlaced = false;
    try {
        if (volumesNew) {
            if (!QDir().mkpath(volumesInfo.absolutePath()))
                throw EVelmoraError(
                    QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden").arg(volumesRoot));
            tempVolumes = MakeFresh(volumesInfo.absolutePath(), volumesPrefix + pid, {},
                                    [](const QByteArray& path) { return ::mkdir(path.constData(), 0777) == 0; });
            if (tempVolumes.isEmpty())
                throw EVelmoraError(QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden: %2")
                                        .arg(volumesRoot, qt_error_string(errno)));
        }
        {
            TEmbeddedStore built(TBuildOnly {}, tempDb, tempVolumes, seedJson, principals);
        }
        if (volumesNew) {
            if (!RenameNoReplace(tempVolumes, volumesRoot))
                throw EVelmoraError(QStringLiteral("Der Ordner der Volumes %1 kann nicht angelegt werden: %2")
                                        .arg(volumesRoot, qt_error_string(errno)));
            volumesPlaced = true;
        }
        // The database comes last: whoever sees it finds the volumes in place.
        if (!RenameNoReplace(tempDb, databaseFile))
            throw EVelmoraError(QStringLiteral("Die Netzwerkdatenbank %1 kann nicht angelegt werden: %2")
                                    .arg(databaseFile, qt_error_string(errno)));
    } catch (...) {
        RemoveDatabaseFiles(tempDb);
        if (volumesNew && (volumesPlaced || !tempVolumes.isEmpty())) {
            const QFileInfo made(volumesPlaced ? volumesRoot : tempVolumes);
            RemoveMadeEntry(made.path(), made.fileName(), TEntryKind::Folder);
        }
        throw;
    }
}

void TEmbeddedStore::CreateSchema(TConnection& db)
{
    db.Exec(R"(
        CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
        CREATE TABLE objects(id INTEGER PRIMARY KEY, parent INTEGER REFERENCES objects(id),
            name TEXT NOT NULL, class TEXT NOT NULL, full_name TEXT NOT NULL, key TEXT NOT NULL UNIQUE);
        CREATE INDEX objects_parent ON objects(parent);
        CREATE TABLE attributes(object INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
            name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(object, name));
        -- One row per membership: the group's "Member" and the user's "Group Membership" at once.
        CREATE TABLE members(grp INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
            usr INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE, PRIMARY KEY(grp, usr));
        CREATE INDEX members_usr ON members(usr);
        CREATE TABLE volumes(object INTEGER PRIMARY KEY REFERENCES objects(id) ON DELETE CASCADE,
            server TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE, UNIQUE(server, name));
        CREATE TABLE folders(volume INTEGER NOT NULL REFERENCES volumes(object) ON DELETE CASCADE,
            path TEXT NOT NULL, owner INTEGER REFERENCES objects(id) ON DELETE SET NULL,
            created REAL NOT NULL, delete_inhibit INTEGER NOT NULL DEFAULT 0,
            rename_inhibit INTEGER NOT NULL DEFAULT 0, space_limit INTEGER NOT NULL DEFAULT 0,
            identity TEXT, PRIMARY KEY(volume, path));
        CREATE TABLE trustees(volume INTEGER NOT NULL REFERENCES volumes(object) ON DELETE CASCADE,
            path TEXT NOT NULL, trustee INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
            rights INTEGER NOT NULL, PRIMARY KEY(volume, path, trustee));
    )");
    Upgrade(db);
}

// Databases of earlier versions get what later ones added; the same statements complete a new one.
void TEmbeddedStore::Upgrade(TConnection& db)
{
    const auto hasColumn = [&](const char* table, const char* column) {
        auto q = db.Prepare((QByteArray("PRAGMA table_info(") + table + ")").constData());
        while (q.Step())
            if (q.Text(1) == QLatin1String(column))
                return true;
        return false;
    };
    if (!hasColumn("folders", "identity"))
        db.Exec("ALTER TABLE folders ADD COLUMN identity TEXT");
    if (!hasColumn("objects", "creator"))
        db.Exec("ALTER TABLE objects ADD COLUMN creator INTEGER REFERENCES objects(id) ON DELETE SET NULL");
    if (!hasColumn("folders", "creator"))
        db.Exec("ALTER TABLE folders ADD COLUMN creator INTEGER REFERENCES objects(id) ON DELETE SET NULL");
    // 0 while a new folder has the owner it was made with, before anyone chose one.
    if (!hasColumn("folders", "owner_chosen"))
        db.Exec("ALTER TABLE folders ADD COLUMN owner_chosen INTEGER NOT NULL DEFAULT 1");
    // The rights of an assignment that hold on its own folder only and do not reach the folders below.
    if (!hasColumn("trustees", "here_only"))
        db.Exec("ALTER TABLE trustees ADD COLUMN here_only INTEGER NOT NULL DEFAULT 0");
    db.Exec(R"(
        CREATE TABLE IF NOT EXISTS entry_trustees(object INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
            trustee INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE, rights INTEGER NOT NULL,
            PRIMARY KEY(object, trustee));
    )");
}

// Folder rows without an identity (from the description, or from before identities were kept)
// take the folder that is there now; rows of folders that are gone go.
namespace {

[[noreturn]] void DescriptionFault(const QString& entry, const QString& field, const QString& problem)
{
    throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1, Feld \"%2\": %3").arg(entry, field, problem));
}

// A step of building the network from its description, its fault told with the entry and the field
// it comes from.
template <typename TStep> auto Within(const QString& entry, const QString& field, const TStep& step)
{
    try {
        return step();
    } catch (const EVelmoraError& e) {
        DescriptionFault(entry, field, e.message());
    }
}

// A name that says nothing: read as a dotted name it would be the tree's root.
bool IsEmptyName(const QString& name)
{
    return name.trimmed().isEmpty()
        || (!name.contains(QLatin1Char('\\')) && name.split(QLatin1Char('.'), Qt::SkipEmptyParts).isEmpty());
}

// The description as its text, each value parsed only when it is needed: a district's description
// is tens of megabytes, and parsed whole it takes several times that. The large lists (a
// container's children, a volume's folders) are walked element by element, and what is parsed is
// let go again. Every byte is still parsed before anything is written (the check walks it all); a
// text that is not JSON is reported as a parse of the whole text reports it.
class TJsonText
{
public:
    // A value of the text as the range of its bytes.
    struct TSlice
    {
        qsizetype Begin = 0;
        qsizetype End = 0;
    };
    // An object with the members named as large left as slices.
    struct TObject
    {
        QJsonObject Small;
        QHash<QString, TSlice> Large;
        bool IsObject = false;
    };

    explicit TJsonText(const QByteArray& text)
        : m_text(text)
    {
        const qsizetype begin = SkipSpace(0);
        if (begin >= m_text.size() || (m_text.at(begin) != '{' && m_text.at(begin) != '['))
            Malformed();
        const qsizetype end = SkipValue(begin);
        if (SkipSpace(end) != m_text.size())
            Malformed();
        m_root = TSlice {begin, end};
    }

    TSlice Root() const { return m_root; }
    bool IsArray(TSlice value) const { return m_text.at(value.Begin) == '['; }

    QJsonValue Parse(TSlice value) const
    {
        QByteArray wrapped;
        wrapped.reserve(value.End - value.Begin + 2);
        wrapped.append('[').append(m_text.constData() + value.Begin, value.End - value.Begin).append(']');
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
        if (error.error != QJsonParseError::NoError)
            Malformed();
        return doc.array().at(0);
    }

    // An object's members, those named in large as slices; a value that is no object has none.
    TObject Object(TSlice value, std::initializer_list<const char*> large) const
    {
        TObject o;
        if (m_text.at(value.Begin) != '{')
            return o;
        o.IsObject = true;
        QList<std::pair<QString, TSlice>> members;
        bool anyLarge = false;
        qsizetype at = SkipSpace(value.Begin + 1);
        while (m_text.at(at) != '}') {
            if (m_text.at(at) != '"')
                Malformed();
            const qsizetype keyEnd = SkipValue(at);
            const QString key = Parse(TSlice {at, keyEnd}).toString();
            at = SkipSpace(keyEnd);
            if (m_text.at(at) != ':')
                Malformed();
            const qsizetype begin = SkipSpace(at + 1);
            const qsizetype end = SkipValue(begin);
            members.append({key, TSlice {begin, end}});
            for (const char* name : large)
                anyLarge = anyLarge || key == QLatin1String(name);
            at = Separator(end, '}');
        }
        if (!anyLarge) {
            o.Small = Parse(value).toObject();
            return o;
        }
        for (const auto& member : members) {
            const QString& key = member.first;
            const bool isLarge
                = std::any_of(large.begin(), large.end(), [&](const char* name) { return key == QLatin1String(name); });
            if (isLarge)
                o.Large.insert(key, member.second);
            else
                o.Small.insert(key, Parse(member.second));
        }
        return o;
    }

    // The elements of an array; none for a value that is no array.
    QList<TSlice> Elements(TSlice value) const
    {
        QList<TSlice> elements;
        if (!IsArray(value))
            return elements;
        qsizetype at = SkipSpace(value.Begin + 1);
        while (m_text.at(at) != ']') {
            const qsizetype end = SkipValue(at);
            elements.append(TSlice {at, end});
            at = Separator(end, ']');
        }
        return elements;
    }

private:
    [[noreturn]] void Malformed() const
    {
        QJsonParseError error;
        QJsonDocument::fromJson(m_text, &error);
        if (error.error != QJsonParseError::NoError)
            throw EVelmoraError(QStringLiteral("Die Netzbeschreibung ist fehlerhaft (%1): %2")
                                    .arg(TextPosition(m_text, error.offset), error.errorString()));
        throw EVelmoraError(QStringLiteral("Die Netzbeschreibung ist fehlerhaft"));
    }

    qsizetype SkipSpace(qsizetype at) const
    {
        while (at < m_text.size()
               && (m_text.at(at) == ' ' || m_text.at(at) == '\t' || m_text.at(at) == '\n' || m_text.at(at) == '\r'))
            ++at;
        return at;
    }

    // After a member or element: the next one's start, or the closing bracket's place.
    qsizetype Separator(qsizetype end, char close) const
    {
        qsizetype at = SkipSpace(end);
        if (at < m_text.size() && m_text.at(at) == ',') {
            at = SkipSpace(at + 1);
            if (at >= m_text.size() || m_text.at(at) == close)
                Malformed();
            return at;
        }
        if (at >= m_text.size() || m_text.at(at) != close)
            Malformed();
        return at;
    }

    // The end of the value starting at `at`: strings and brackets are followed, the rest is left
    // to the parser of the value.
    qsizetype SkipValue(qsizetype at) const
    {
        if (at >= m_text.size())
            Malformed();
        int depth = 0;
        for (qsizetype i = at; i < m_text.size(); ++i) {
            const char c = m_text.at(i);
            if (c == '"') {
                for (++i; i < m_text.size() && m_text.at(i) != '"'; ++i)
                    if (m_text.at(i) == '\\')
                        ++i;
                if (i >= m_text.size())
                    Malformed();
                if (depth == 0)
                    return i + 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) {
                    if (i == at)
                        Malformed();
                    return i;
                }
                if (--depth == 0)
                    return i + 1;
            } else if (depth == 0 && (c == ',' || c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                if (i == at)
                    Malformed();
                return i;
            }
        }
        if (depth != 0)
            Malformed();
        return m_text.size();
    }

    const QByteArray& m_text;
    TSlice m_root;
};

// The description is checked whole before anything is written: a fault leaves no half-made
// network, and no name from it can place a file outside the volumes root.
class TDescriptionCheck
{
public:
    TDescriptionCheck(const TJsonText& text, const QString& tree)
        : m_text(text)
        , m_tree(QStringLiteral("NDS:\\\\") + tree)
    {
    }

    void Document(const TJsonText::TObject& root)
    {
        const QString entry = QStringLiteral("das Dokument");
        const QList<TJsonText::TSlice> objects = LargeArrayOf(root, "objects", entry);
        for (qsizetype i = 0; i < objects.size(); ++i)
            Object(objects.at(i), m_tree, i);
        const QList<TJsonText::TSlice> servers = LargeArrayOf(root, "servers", entry);
        for (qsizetype i = 0; i < servers.size(); ++i)
            Server(servers.at(i), i);
    }

private:
    [[noreturn]] static void Fault(const QString& entry, const QString& field, const QString& problem)
    {
        DescriptionFault(entry, field, problem);
    }

    static void Name(const QString& name, const QString& entry, const QString& field)
    {
        if (IsEmptyName(name))
            Fault(entry, field, QStringLiteral("ein leerer Name \"%1\" ist nicht erlaubt").arg(name));
    }

    // A text naming a directory object, when present.
    static void NameOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        if (o.contains(QLatin1String(field)))
            Name(TextOf(o, field, entry), entry, QLatin1String(field));
    }

    [[noreturn]] static void NotAnObject(const QString& entry)
    {
        throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1 muss ein JSON-Objekt sein").arg(entry));
    }

    static QString JsonText(const QJsonValue& value)
    {
        const QByteArray json = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
        const QString text = QString::fromUtf8(json.mid(1, json.size() - 2));
        return text.size() > 60 ? text.left(57) + QStringLiteral("...") : text;
    }

    static QString Expected(const char* what, const QJsonValue& value)
    {
        return QStringLiteral("muss %1 sein, nicht %2").arg(QLatin1String(what), JsonText(value));
    }

    static QJsonArray ArrayOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        const QJsonValue value = o.value(QLatin1String(field));
        if (value.isUndefined())
            return {};
        if (!value.isArray())
            Fault(entry, QLatin1String(field), Expected("eine Liste", value));
        return value.toArray();
    }

    // The elements of a list left unparsed, as ArrayOf.
    QList<TJsonText::TSlice> LargeArrayOf(const TJsonText::TObject& o, const char* field, const QString& entry) const
    {
        const auto slice = o.Large.constFind(QLatin1String(field));
        if (slice == o.Large.cend())
            return {};
        if (!m_text.IsArray(*slice))
            Fault(entry, QLatin1String(field), Expected("eine Liste", m_text.Parse(*slice)));
        return m_text.Elements(*slice);
    }

    static QJsonObject MapOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        const QJsonValue value = o.value(QLatin1String(field));
        if (value.isUndefined())
            return {};
        if (!value.isObject())
            Fault(entry, QLatin1String(field), Expected("ein JSON-Objekt", value));
        return value.toObject();
    }

    static QString TextOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        const QJsonValue value = o.value(QLatin1String(field));
        if (value.isUndefined())
            return {};
        if (!value.isString())
            Fault(entry, QLatin1String(field), Expected("ein Text", value));
        return value.toString();
    }

    // Each key a name, each value a selection of the letters.
    static void Rights(const QJsonObject& o, const char* field, const QString& entry, const QString& letters)
    {
        const QJsonObject rights = MapOf(o, field, entry);
        for (auto it = rights.begin(); it != rights.end(); ++it) {
            if (!it.value().isString())
                Fault(entry, QLatin1String(field),
                      QStringLiteral("die Rechte von %1 %2").arg(it.key(), Expected("ein Text", it.value())));
            for (const QChar c : it.value().toString())
                if (!letters.contains(c.toUpper()))
                    Fault(
                        entry, QLatin1String(field),
                        QStringLiteral("unbekanntes Recht \"%1\" für %2 (erlaubt: %3)").arg(c).arg(it.key(), letters));
            Name(it.key(), entry, QLatin1String(field));
        }
    }

    // A server or volume name becomes part of a folder name below the volumes root.
    static QString FolderNameFault(const QString& name)
    {
        if (name.trimmed().isEmpty())
            return QStringLiteral("der Name ist leer");
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return QStringLiteral("der Name \"%1\" ist nicht erlaubt").arg(name);
        for (const QChar c : {QChar(u'\\'), QChar(u'/'), QChar(u':'), QChar(0)})
            if (name.contains(c))
                return QStringLiteral("der Name \"%1\" enthält \"%2\"")
                    .arg(name, c.isNull() ? QStringLiteral("\\0") : QString(c));
        return {};
    }

    // A path inside a volume; file: it must name a file.
    static QString PathFault(const QString& path, bool file)
    {
        if (path.contains(QChar(0)))
            return QStringLiteral("der Pfad \"%1\" enthält ein Nullzeichen").arg(path);
        static const QRegularExpression absolute(QStringLiteral("^([/\\\\]|[A-Za-z]:)"));
        if (absolute.match(path).hasMatch())
            return QStringLiteral("der Pfad \"%1\" ist absolut").arg(path);
        const QStringList parts = PathParts(path);
        for (const QString& part : parts)
            if (part == QLatin1String(".") || part == QLatin1String(".."))
                return QStringLiteral("der Pfad \"%1\" enthält \"%2\"").arg(path, part);
        if (file && (parts.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
            return QStringLiteral("der Pfad \"%1\" nennt keine Datei").arg(path);
        return {};
    }

    void Object(TJsonText::TSlice value, const QString& parent, qsizetype index)
    {
        const QString place = QStringLiteral("Eintrag %1 unter %2").arg(index + 1).arg(parent);
        const TJsonText::TObject lazy = m_text.Object(value, {"children"});
        if (!lazy.IsObject)
            NotAnObject(place);
        const QJsonObject& o = lazy.Small;
        if (!o.value(QLatin1String("name")).isString())
            Fault(place, QStringLiteral("name"), Expected("ein Text", o.value(QLatin1String("name"))));
        if (o.value(QLatin1String("name")).toString().trimmed().isEmpty())
            Fault(place, QStringLiteral("name"), QStringLiteral("der Name ist leer"));
        const QString entry = parent + QLatin1Char('\\') + o.value(QLatin1String("name")).toString();
        if (!o.value(QLatin1String("class")).isString())
            Fault(entry, QStringLiteral("class"), Expected("ein Text", o.value(QLatin1String("class"))));
        const QJsonObject attributes = MapOf(o, "attributes", entry);
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            if (!it.value().isString())
                Fault(entry, it.key(), Expected("ein Text", it.value()));
            if (it.key().compare(QLatin1String("Owner"), Qt::CaseInsensitive) == 0)
                Name(it.value().toString(), entry, it.key());
        }
        for (const QJsonValue& member : ArrayOf(o, "members", entry)) {
            if (!member.isString())
                Fault(entry, QStringLiteral("members"), Expected("ein Name", member));
            Name(member.toString(), entry, QStringLiteral("members"));
        }
        Rights(o, "entryTrustees", entry, QStringLiteral("SCDW"));
        const QList<TJsonText::TSlice> children = LargeArrayOf(lazy, "children", entry);
        for (qsizetype i = 0; i < children.size(); ++i)
            Object(children.at(i), entry, i);
    }

    void Server(TJsonText::TSlice value, qsizetype index)
    {
        const QString place = QStringLiteral("Server %1").arg(index + 1);
        const TJsonText::TObject lazy = m_text.Object(value, {"volumes"});
        if (!lazy.IsObject)
            NotAnObject(place);
        const QJsonObject& s = lazy.Small;
        if (!s.value(QLatin1String("name")).isString())
            Fault(place, QStringLiteral("name"), Expected("ein Text", s.value(QLatin1String("name"))));
        const QString name = s.value(QLatin1String("name")).toString();
        if (const QString fault = FolderNameFault(name); !fault.isEmpty())
            Fault(place, QStringLiteral("name"), fault);
        const QString entry = QStringLiteral("Server ") + name;
        NameOf(s, "context", entry);
        const QList<TJsonText::TSlice> volumes = LargeArrayOf(lazy, "volumes", entry);
        for (qsizetype i = 0; i < volumes.size(); ++i)
            Volume(volumes.at(i), name, i);
    }

    void Volume(TJsonText::TSlice value, const QString& server, qsizetype index)
    {
        const QString place = QStringLiteral("Volume %1 auf Server %2").arg(index + 1).arg(server);
        const TJsonText::TObject lazy = m_text.Object(value, {"folders"});
        if (!lazy.IsObject)
            NotAnObject(place);
        const QJsonObject& v = lazy.Small;
        if (!v.value(QLatin1String("name")).isString())
            Fault(place, QStringLiteral("name"), Expected("ein Text", v.value(QLatin1String("name"))));
        const QString name = v.value(QLatin1String("name")).toString();
        if (const QString fault = FolderNameFault(name); !fault.isEmpty())
            Fault(place, QStringLiteral("name"), fault);
        const QString prefix = QStringLiteral("\\\\") + server + QLatin1Char('\\') + name;
        const QList<TJsonText::TSlice> folders = LargeArrayOf(lazy, "folders", QStringLiteral("Volume ") + prefix);
        for (qsizetype i = 0; i < folders.size(); ++i)
            Folder(m_text.Parse(folders.at(i)), prefix, i);
    }

    void Folder(const QJsonValue& value, const QString& prefix, qsizetype index)
    {
        const QString place = QStringLiteral("Ordner %1 auf %2").arg(index + 1).arg(prefix);
        if (!value.isObject())
            NotAnObject(place);
        const QJsonObject f = value.toObject();
        const QString path = TextOf(f, "path", place);
        if (const QString fault = PathFault(path, false); !fault.isEmpty())
            Fault(place, QStringLiteral("path"), fault);
        QString entry = QStringLiteral("Ordner ") + prefix;
        if (!path.isEmpty())
            entry += QLatin1Char('\\') + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
        NameOf(f, "owner", entry);
        const QJsonValue created = f.value(QLatin1String("created"));
        if (!created.isUndefined() && !created.isNull()) {
            if (!created.isString())
                Fault(entry, QStringLiteral("created"), Expected("ein Datum als Text", created));
            if (!QDateTime::fromString(created.toString(), Qt::ISODate).isValid()
                && !QDate::fromString(created.toString(), Qt::ISODate).isValid())
                Fault(entry, QStringLiteral("created"), QStringLiteral("ungültiges Datum %1").arg(JsonText(created)));
        }
        QString flags = TextOf(f, "flags", entry).toUpper();
        for (const char* marker : {"+DI", "-DI", "+RI", "-RI"})
            flags.remove(QLatin1String(marker));
        flags.remove(QLatin1Char(','));
        if (!flags.trimmed().isEmpty())
            Fault(entry, QStringLiteral("flags"),
                  QStringLiteral("unbekannte Angabe %1 (erlaubt: +DI -DI +RI -RI)")
                      .arg(JsonText(f.value(QLatin1String("flags")))));
        const QJsonValue limit = f.value(QLatin1String("spaceLimit"));
        if (!limit.isUndefined()) {
            const double kilobytes = limit.toDouble(-1);
            if (!limit.isDouble() || kilobytes < 0 || kilobytes > std::numeric_limits<int>::max()
                || kilobytes != std::floor(kilobytes))
                Fault(entry, QStringLiteral("spaceLimit"),
                      Expected("eine ganze Zahl von Kilobyte von 0 bis 2147483647", limit));
        }
        Rights(f, "trustees", entry, QStringLiteral("SRWCEMFA"));
        Rights(f, "thisFolderOnly", entry, QStringLiteral("SRWCEMFA"));
        const QJsonObject files = MapOf(f, "files", entry);
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (const QString fault = PathFault(it.key(), true); !fault.isEmpty())
                Fault(entry, QStringLiteral("files"), fault);
            if (!it.value().isString())
                Fault(entry, QStringLiteral("files"),
                      QStringLiteral("der Inhalt von %1 %2").arg(it.key(), Expected("ein Text", it.value())));
        }
    }

    const TJsonText& m_text;
    QString m_tree;
};

} // namespace

void TEmbeddedStore::Seed(TConnection& db, const QByteArray& json)
{
    const TJsonText text(json);
    const TJsonText::TObject document = text.Object(text.Root(), {"objects", "servers"});
    const QJsonObject& root = document.Small;
    const QString tree = root.value(QLatin1String("tree")).toString();
    if (tree.isEmpty() || tree.contains(QLatin1Char('\\')))
        throw EVelmoraError(QStringLiteral("Netzbeschreibung: \"tree\" fehlt oder ist ungültig"));
    TDescriptionCheck(text, tree).Document(document);
    const auto largeList = [&](const TJsonText::TObject& o, const char* field) {
        const auto slice = o.Large.constFind(QLatin1String(field));
        return slice == o.Large.cend() ? QList<TJsonText::TSlice>() : text.Elements(*slice);
    };
    const QList<TJsonText::TSlice> objects = largeList(document, "objects");
    const QString rootName = QStringLiteral("NDS:\\\\") + tree;
    // Owners and trustees name principals by full name: the description and the directory must
    // speak of the same tree. Without a directory the description is the whole directory.
    if (m_directory && !m_directory->Lookup(rootName))
        DescriptionFault(QStringLiteral("das Dokument"), QStringLiteral("tree"),
                         QStringLiteral("der Baum %1 ist nicht der Baum des Verzeichnisservers").arg(tree));
    if (!m_directory && objects.isEmpty())
        DescriptionFault(QStringLiteral("das Dokument"), QStringLiteral("objects"),
                         QStringLiteral("fehlt: ohne Verzeichnisserver (\"directory\": \"ldap\") nennt die "
                                        "Netzbeschreibung selbst die Benutzer, Gruppen und Container, die ihre "
                                        "Ordner verwenden"));
    db.Prepare("INSERT INTO meta(key, value) VALUES('tree', ?)").Bind(1, tree).Run();
    db.Prepare("INSERT INTO objects(parent, name, class, full_name, key) VALUES(NULL, ?, ?, ?, ?)")
        .Bind(1, tree)
        .Bind(2, kTree)
        .Bind(3, rootName)
        .Bind(4, KeyOf(rootName))
        .Run();
    const TObject treeObject {db.LastInsertId(), rootName, tree, kTree};
    m_treeName = tree;

    // Names may point forward: members and name attributes are written after all objects exist.
    // Each object's entry is read again then rather than kept.
    QList<std::pair<TObject, TJsonText::TSlice>> deferred;
    std::function<void(const TObject&, const QList<TJsonText::TSlice>&)> addChildren
        = [&](const TObject& parent, const QList<TJsonText::TSlice>& children) {
              for (const TJsonText::TSlice& value : children) {
                  const TJsonText::TObject lazy = text.Object(value, {"children"});
                  const QJsonObject& o = lazy.Small;
                  const QString name = o.value(QLatin1String("name")).toString();
                  const QString entry = parent.FullName + QLatin1Char('\\') + name;
                  const QString className = Within(entry, QStringLiteral("class"), [&] {
                      return ClassSpelling(o.value(QLatin1String("class")).toString());
                  });
                  const TObject child = Within(entry, QStringLiteral("name"),
                                               [&] { return InsertObject(db, parent, name, className); });
                  deferred.append({child, value});
                  addChildren(child, largeList(lazy, "children"));
              }
          };
    addChildren(treeObject, objects);

    // A name the description does not list is the directory's, when there is one.
    auto resolve = [&](const QString& name) {
        const QString full = name.contains(QLatin1Char('\\')) ? name : [&] {
            QString dotted = rootName;
            const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                dotted += QLatin1Char('\\') + *it;
            return dotted;
        }();
        if (const auto listed = FindIn(db, full))
            return *listed;
        if (!m_directory)
            return GetIn(db, full); // refuses the unknown name
        const auto found = m_directory->Lookup(full);
        if (!found)
            throw ERefusedError(
                QStringLiteral("Das Objekt %1 existiert weder in der Netzbeschreibung noch im Verzeichnis").arg(full));
        return RecordPrincipal(db, found->first, found->second);
    };

    for (const auto& entry : deferred) {
        // Named, not bound: lambdas below capture it, which clang 14 does not allow for a binding.
        const TObject& object = entry.first;
        const QJsonObject o = text.Object(entry.second, {"children"}).Small;
        const QJsonObject attributes = o.value(QLatin1String("attributes")).toObject();
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            const QString name
                = Within(object.FullName, it.key(), [&] { return CanonicalAttribute(object, it.key()); });
            const QString value = IsNameAttribute(name)
                ? Within(object.FullName, it.key(), [&] { return resolve(it.value().toString()).FullName; })
                : it.value().toString();
            db.Prepare("INSERT INTO attributes(object, name, value) VALUES(?, ?, ?)")
                .Bind(1, object.Id)
                .Bind(2, name)
                .Bind(3, value)
                .Run();
        }
        for (const QJsonValue& member : o.value(QLatin1String("members")).toArray()) {
            const TObject user = Within(object.FullName, QStringLiteral("members"), [&] {
                const TObject found = resolve(member.toString());
                if (object.ClassName != kGroup || found.ClassName != kUser)
                    throw EVelmoraError(
                        QStringLiteral("%1 kann nicht Mitglied von %2 sein").arg(found.FullName, object.FullName));
                return found;
            });
            db.Prepare("INSERT OR IGNORE INTO members(grp, usr) VALUES(?, ?)")
                .Bind(1, object.Id)
                .Bind(2, user.Id)
                .Run();
        }
        const QJsonObject entryTrustees = o.value(QLatin1String("entryTrustees")).toObject();
        for (auto it = entryTrustees.begin(); it != entryTrustees.end(); ++it)
            db.Prepare("INSERT OR REPLACE INTO entry_trustees(object, trustee, rights) VALUES(?, ?, ?)")
                .Bind(1, object.Id)
                .Bind(2, Within(object.FullName, QStringLiteral("entryTrustees"), [&] { return resolve(it.key()).Id; }))
                .Bind(3, static_cast<qint64>(EntryRightsOf(it.value().toString())))
                .Run();
    }

    for (const TJsonText::TSlice& serverValue : largeList(document, "servers")) {
        const TJsonText::TObject server = text.Object(serverValue, {"volumes"});
        const QJsonObject& s = server.Small;
        const QString serverName = s.value(QLatin1String("name")).toString();
        const QString serverEntry = QStringLiteral("Server ") + serverName;
        const TObject context = Within(serverEntry, QStringLiteral("context"),
                                       [&] { return resolve(s.value(QLatin1String("context")).toString()); });
        Within(serverEntry, QStringLiteral("name"), [&] { InsertObject(db, context, serverName, kServer); });
        for (const TJsonText::TSlice& volumeValue : largeList(server, "volumes")) {
            const TJsonText::TObject volumeEntry = text.Object(volumeValue, {"folders"});
            const QJsonObject& v = volumeEntry.Small;
            TVolume volume;
            volume.Server = serverName;
            volume.Name = v.value(QLatin1String("name")).toString();
            if (volume.Name.isEmpty() || volume.Name.contains(QLatin1Char('\\')))
                throw EVelmoraError(QStringLiteral("Netzbeschreibung: ungültiger Volume-Name auf %1").arg(serverName));
            volume.ObjectName = serverName + QLatin1Char('_') + volume.Name;
            Within(QStringLiteral("Volume \\\\%1\\%2").arg(serverName, volume.Name), QStringLiteral("name"), [&] {
                volume.Id = InsertObject(db, context, volume.ObjectName, kVolume).Id;
                db.Prepare("INSERT INTO volumes(object, server, name) VALUES(?, ?, ?)")
                    .Bind(1, volume.Id)
                    .Bind(2, volume.Server)
                    .Bind(3, volume.Name)
                    .Run();
            });
            volume.LocalRoot = QDir(VolumesRoot()).absoluteFilePath(volume.ObjectName);
            const bool rootIsNew = !QFileInfo::exists(volume.LocalRoot);
            if (!QDir().mkpath(volume.LocalRoot))
                throw EVelmoraError(QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(volume.LocalRoot));
            // Folders are placed part by part, each resolved once: a folder this description
            // made holds only names it put there, so its new children need no look at the disk
            // (which would read the growing projects folder again for every project).
            QHash<QString, QString> placed {{QString(), volume.LocalRoot}}; // case-folded path -> local
            QSet<QString> madeHere;
            if (rootIsNew)
                madeHere.insert(volume.LocalRoot);
            const auto placeFolder = [&](const QStringList& parts) {
                QString local = volume.LocalRoot;
                QString folded;
                for (const QString& part : parts) {
                    folded += QLatin1Char('\\') + part.toCaseFolded();
                    const auto known = placed.constFind(folded);
                    if (known != placed.constEnd()) {
                        local = *known;
                        continue;
                    }
                    const bool parentMadeHere = madeHere.contains(local);
                    local = parentMadeHere ? local + QLatin1Char('/') + part : ResolveLocal(local, {part});
                    if (parentMadeHere || !QFileInfo(local).isDir()) {
                        if (!QDir().mkdir(local) && !QFileInfo(local).isDir())
                            throw EVelmoraError(QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(local));
                        madeHere.insert(local);
                    }
                    placed.insert(folded, local);
                }
                return local;
            };
            for (const TJsonText::TSlice& folderValue : largeList(volumeEntry, "folders")) {
                const QJsonObject f = ObjectOf(text.Parse(folderValue), QStringLiteral("ein Ordner"));
                const QStringList parts = PathParts(f.value(QLatin1String("path")).toString());
                for (const QString& part : parts)
                    if (part == QLatin1String(".") || part == QLatin1String(".."))
                        throw EVelmoraError(QStringLiteral("Ungültiger Pfadbestandteil \"%1\"").arg(part));
                const TLocation where {volume, JoinKey(parts), parts.join(QLatin1Char('\\')), placeFolder(parts)};
                const QString folderEntry = QStringLiteral("Ordner ") + Shown(where);
                const QString flags = f.value(QLatin1String("flags")).toString().toUpper();
                const QString owner = f.value(QLatin1String("owner")).toString();
                auto q = db.Prepare("INSERT OR REPLACE INTO folders(volume, path, owner, created, delete_inhibit, "
                                    "rename_inhibit, space_limit, identity) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
                q.Bind(1, volume.Id).Bind(2, where.Key);
                if (owner.isEmpty())
                    q.BindNull(3);
                else
                    q.Bind(3, Within(folderEntry, QStringLiteral("owner"), [&] { return resolve(owner).Id; }));
                q.Bind(4, SeedDate(f.value(QLatin1String("created"))))
                    .Bind(5, flags.contains(QLatin1String("+DI")) ? 1 : 0)
                    .Bind(6, flags.contains(QLatin1String("+RI")) ? 1 : 0)
                    .Bind(7, f.value(QLatin1String("spaceLimit")).toInt(0))
                    .Bind(8, FolderIdentity(where.LocalPath))
                    .Run();
                // Rights named in both lists reach the folders below.
                QHash<qint64, std::pair<quint16, quint16>> assigned; // trustee -> rights, here only
                const QJsonObject hereOnly = f.value(QLatin1String("thisFolderOnly")).toObject();
                for (auto it = hereOnly.begin(); it != hereOnly.end(); ++it) {
                    const quint16 bits = FolderRightsOf(it.value().toString());
                    auto& [rights, here] = assigned[Within(folderEntry, QStringLiteral("thisFolderOnly"),
                                                           [&] { return resolve(it.key()).Id; })];
                    rights |= bits;
                    here |= bits;
                }
                const QJsonObject trustees = f.value(QLatin1String("trustees")).toObject();
                for (auto it = trustees.begin(); it != trustees.end(); ++it) {
                    const quint16 bits = FolderRightsOf(it.value().toString());
                    auto& [rights, here] = assigned[Within(folderEntry, QStringLiteral("trustees"),
                                                           [&] { return resolve(it.key()).Id; })];
                    rights |= bits;
                    here &= ~bits;
                }
                for (auto it = assigned.cbegin(); it != assigned.cend(); ++it)
                    db.Prepare("INSERT OR REPLACE INTO trustees(volume, path, trustee, rights, here_only) "
                               "VALUES(?, ?, ?, ?, ?)")
                        .Bind(1, volume.Id)
                        .Bind(2, where.Key)
                        .Bind(3, it.key())
                        .Bind(4, static_cast<qint64>(it->first))
                        .Bind(5, static_cast<qint64>(it->second))
                        .Run();
                const QJsonObject files = f.value(QLatin1String("files")).toObject();
                // Plain writes: a network is whole once its database commits, and a crash before
                // that leaves nothing to keep.
                if (!files.isEmpty())
                    madeHere.remove(where.LocalPath);
                for (auto it = files.begin(); it != files.end(); ++it) {
                    const QString file = where.LocalPath + QLatin1Char('/') + it.key();
                    const QString folder = QFileInfo(file).absolutePath();
                    QDir().mkpath(folder);
                    madeHere.remove(folder);
                    // Volumes used in place may hold a link under the name: it is not written through.
                    QFile out;
                    const int fd = ::open(QFile::encodeName(file).constData(),
                                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
                    const QByteArray data = it.value().toString().toUtf8();
                    if (fd < 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
                        || out.write(data) != data.size())
                        throw EVelmoraError(QStringLiteral("Datei %1 kann nicht geschrieben werden").arg(file));
                }
            }
        }
    }
}

} // namespace embedded
