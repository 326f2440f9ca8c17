// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/embedded/EmbeddedStore.h"

#include "platform/core/Errors.h"
#include "platform/network/controls/NWClient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>

namespace embedded {

namespace {

const QString kTree = QStringLiteral("Tree");
const QString kOrganization = QStringLiteral("Organization");
const QString kUnit = QStringLiteral("Organizational Unit");
const QString kUser = QStringLiteral("User");
const QString kGroup = QStringLiteral("Group");
const QString kServer = QStringLiteral("NCP Server");
const QString kVolume = QStringLiteral("Volume");

constexpr quint16 kAllRights = NWRightRead | NWRightWrite | NWRightCreate | NWRightErase | NWRightAccessControl
    | NWRightFileScan | NWRightModify | NWRightSupervisor;

// The attributes each class may hold; the first spelling is the directory's own.
QStringList AttributesOf(const QString& className)
{
    if (className == kUser)
        return {QStringLiteral("Surname"),
                QStringLiteral("Given Name"),
                QStringLiteral("Full Name"),
                QStringLiteral("Description"),
                QStringLiteral("Title"),
                QStringLiteral("Telephone Number"),
                QStringLiteral("Internet EMail Address")};
    if (className == kGroup)
        return {QStringLiteral("Owner"), QStringLiteral("Description"), QStringLiteral("Full Name")};
    if (className == kOrganization || className == kUnit)
        return {QStringLiteral("Description"), QStringLiteral("L"), QStringLiteral("Telephone Number")};
    if (className == kServer || className == kVolume)
        return {QStringLiteral("Description")};
    return {};
}

// Attributes whose values name directory objects: stored in the named object's own spelling.
bool IsNameAttribute(const QString& attribute)
{
    return attribute == QLatin1String("Owner");
}

QString KeyOf(const QString& fullName)
{
    QString key = fullName.toUpper();
    if (key.endsWith(QLatin1String("\\[ROOT]")))
        key.chop(7);
    while (key.endsWith(QLatin1Char('\\')) && !key.endsWith(QLatin1String(":\\\\")))
        key.chop(1);
    return key;
}

QString ClassSpelling(const QString& className)
{
    for (const QString& known : {kTree, kOrganization, kUnit, kUser, kGroup, kServer, kVolume})
        if (known.compare(className, Qt::CaseInsensitive) == 0)
            return known;
    throw EVelmoraError(QStringLiteral("Unbekannte Objektklasse \"%1\"").arg(className));
}

TObject ReadObject(TStatement& q)
{
    return TObject {q.Int(0), q.Text(1), q.Text(2), q.Text(3)};
}

std::optional<TObject> FindIn(TConnection& db, const QString& fullName)
{
    auto q = db.Prepare("SELECT id, full_name, name, class FROM objects WHERE key = ?");
    q.Bind(1, KeyOf(fullName));
    if (!q.Step())
        return std::nullopt;
    return ReadObject(q);
}

TObject GetIn(TConnection& db, const QString& fullName)
{
    auto found = FindIn(db, fullName);
    if (!found)
        throw EVelmoraError(QStringLiteral("Das Objekt %1 existiert nicht").arg(fullName));
    return *found;
}

TObject InsertObject(TConnection& db, const TObject& parent, const QString& name, const QString& className)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('\\')))
        throw EVelmoraError(QStringLiteral("Ungültiger Objektname \"%1\"").arg(name));
    if (!TEmbeddedStore::IsContainerClass(parent.ClassName))
        throw EVelmoraError(QStringLiteral("%1 ist kein Container").arg(parent.FullName));
    const QString fullName = parent.FullName + QLatin1Char('\\') + name;
    if (FindIn(db, fullName))
        throw EVelmoraError(QStringLiteral("Das Objekt %1 existiert bereits").arg(fullName));
    auto q = db.Prepare("INSERT INTO objects(parent, name, class, full_name, key) VALUES(?, ?, ?, ?, ?)");
    q.Bind(1, parent.Id).Bind(2, name).Bind(3, className).Bind(4, fullName).Bind(5, KeyOf(fullName));
    q.Run();
    return TObject {db.LastInsertId(), fullName, name, className};
}

QList<TObject> ObjectsOf(TStatement& q)
{
    QList<TObject> result;
    while (q.Step())
        result.append(ReadObject(q));
    return result;
}

QString CanonicalAttribute(const TObject& object, const QString& attribute)
{
    for (const QString& known : AttributesOf(object.ClassName))
        if (known.compare(attribute, Qt::CaseInsensitive) == 0)
            return known;
    throw EVelmoraError(QStringLiteral("Die Klasse %1 von %2 hat kein Attribut \"%3\"")
                            .arg(object.ClassName, object.FullName, attribute));
}

QString JoinKey(const QStringList& parts)
{
    return parts.join(QLatin1Char('\\')).toUpper();
}

TVolume ReadVolume(TStatement& q, const QString& volumesRoot)
{
    TVolume v;
    v.Id = q.Int(0);
    v.Server = q.Text(1);
    v.Name = q.Text(2);
    v.ObjectName = q.Text(3);
    v.LocalRoot = QDir(volumesRoot).absoluteFilePath(v.ObjectName);
    return v;
}

constexpr const char* kVolumeSelect = "SELECT v.object, v.server, v.name, o.name FROM volumes v "
                                      "JOIN objects o ON o.id = v.object ";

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

} // namespace

QStringList PathParts(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return p.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString ResolveLocal(const QString& root, const QStringList& parts)
{
    QString current = root;
    bool exists = QFileInfo(root).isDir();
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            throw EVelmoraError(QStringLiteral("Ungültiger Pfadbestandteil \"%1\"").arg(part));
        QString match = part;
        if (exists) {
            const QStringList names
                = QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            if (!names.contains(part)) {
                auto it = std::find_if(names.begin(), names.end(),
                                       [&](const QString& n) { return n.compare(part, Qt::CaseInsensitive) == 0; });
                if (it != names.end())
                    match = *it;
            }
        }
        current += QLatin1Char('/') + match;
        exists = exists && QFileInfo(current).isDir();
    }
    return current;
}

TEmbeddedStore::TEmbeddedStore(const QString& databaseFile, const QString& volumesRoot, const QByteArray& seedJson)
    : m_volumesRoot(QDir(volumesRoot).absolutePath())
    , m_pool(databaseFile)
{
    if (!QDir().mkpath(QFileInfo(databaseFile).absolutePath()) || !QDir().mkpath(m_volumesRoot))
        throw EVelmoraError(QStringLiteral("Ordner für das Netz %1 kann nicht angelegt werden").arg(databaseFile));
    auto db = m_pool.Acquire();
    // Two processes starting at once: the write lock lets only one of them create the network.
    TTransaction tx(*db, TTransaction::Write);
    auto q = db->Prepare("SELECT count(*) FROM sqlite_master WHERE name = 'meta'");
    q.Step();
    if (q.Int(0) == 0) {
        if (seedJson.isEmpty())
            throw EVelmoraError(QStringLiteral("Die Netzwerkdatenbank %1 enthält kein Netz").arg(databaseFile));
        CreateSchema(*db);
        Seed(*db, seedJson);
    }
    tx.Commit();
    m_treeName = TreeName();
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
            PRIMARY KEY(volume, path));
        CREATE TABLE trustees(volume INTEGER NOT NULL REFERENCES volumes(object) ON DELETE CASCADE,
            path TEXT NOT NULL, trustee INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
            rights INTEGER NOT NULL, PRIMARY KEY(volume, path, trustee));
    )");
}

void TEmbeddedStore::Seed(TConnection& db, const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw EVelmoraError(
            QStringLiteral("Netzbeschreibung: %1 bei Zeichen %2").arg(error.errorString()).arg(error.offset));
    const QJsonObject root = ObjectOf(doc.object(), QStringLiteral("das Dokument"));
    const QString tree = root.value(QLatin1String("tree")).toString();
    if (tree.isEmpty() || tree.contains(QLatin1Char('\\')))
        throw EVelmoraError(QStringLiteral("Netzbeschreibung: \"tree\" fehlt oder ist ungültig"));
    db.Prepare("INSERT INTO meta(key, value) VALUES('tree', ?)").Bind(1, tree).Run();
    const QString rootName = QStringLiteral("NDS:\\\\") + tree;
    db.Prepare("INSERT INTO objects(parent, name, class, full_name, key) VALUES(NULL, ?, ?, ?, ?)")
        .Bind(1, tree)
        .Bind(2, kTree)
        .Bind(3, rootName)
        .Bind(4, KeyOf(rootName))
        .Run();
    const TObject treeObject {db.LastInsertId(), rootName, tree, kTree};
    m_treeName = tree;

    // Names may point forward: members and name attributes are written after all objects exist.
    QList<std::pair<TObject, QJsonObject>> deferred;
    std::function<void(const TObject&, const QJsonArray&)> addChildren
        = [&](const TObject& parent, const QJsonArray& children) {
              for (const QJsonValue& value : children) {
                  const QJsonObject o = ObjectOf(value, QStringLiteral("ein Eintrag unter %1").arg(parent.FullName));
                  const TObject child = InsertObject(db, parent, o.value(QLatin1String("name")).toString(),
                                                     ClassSpelling(o.value(QLatin1String("class")).toString()));
                  deferred.append({child, o});
                  addChildren(child, o.value(QLatin1String("children")).toArray());
              }
          };
    addChildren(treeObject, root.value(QLatin1String("objects")).toArray());

    auto resolve = [&](const QString& name) {
        return GetIn(
            db, name.contains(QLatin1Char('\\')) ? name : [&] {
                QString full = rootName;
                const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
                for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                    full += QLatin1Char('\\') + *it;
                return full;
            }());
    };

    for (const auto& [object, o] : deferred) {
        const QJsonObject attributes = o.value(QLatin1String("attributes")).toObject();
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            const QString name = CanonicalAttribute(object, it.key());
            const QString value
                = IsNameAttribute(name) ? resolve(it.value().toString()).FullName : it.value().toString();
            db.Prepare("INSERT INTO attributes(object, name, value) VALUES(?, ?, ?)")
                .Bind(1, object.Id)
                .Bind(2, name)
                .Bind(3, value)
                .Run();
        }
        for (const QJsonValue& member : o.value(QLatin1String("members")).toArray()) {
            const TObject user = resolve(member.toString());
            if (object.ClassName != kGroup || user.ClassName != kUser)
                throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1 kann nicht Mitglied von %2 sein")
                                        .arg(user.FullName, object.FullName));
            db.Prepare("INSERT OR IGNORE INTO members(grp, usr) VALUES(?, ?)")
                .Bind(1, object.Id)
                .Bind(2, user.Id)
                .Run();
        }
    }

    for (const QJsonValue& serverValue : root.value(QLatin1String("servers")).toArray()) {
        const QJsonObject s = ObjectOf(serverValue, QStringLiteral("ein Server"));
        const QString serverName = s.value(QLatin1String("name")).toString();
        const TObject context = resolve(s.value(QLatin1String("context")).toString());
        InsertObject(db, context, serverName, kServer);
        for (const QJsonValue& volumeValue : s.value(QLatin1String("volumes")).toArray()) {
            const QJsonObject v = ObjectOf(volumeValue, QStringLiteral("ein Volume"));
            TVolume volume;
            volume.Server = serverName;
            volume.Name = v.value(QLatin1String("name")).toString();
            if (volume.Name.isEmpty() || volume.Name.contains(QLatin1Char('\\')))
                throw EVelmoraError(QStringLiteral("Netzbeschreibung: ungültiger Volume-Name auf %1").arg(serverName));
            volume.ObjectName = serverName + QLatin1Char('_') + volume.Name;
            volume.Id = InsertObject(db, context, volume.ObjectName, kVolume).Id;
            volume.LocalRoot = QDir(m_volumesRoot).absoluteFilePath(volume.ObjectName);
            db.Prepare("INSERT INTO volumes(object, server, name) VALUES(?, ?, ?)")
                .Bind(1, volume.Id)
                .Bind(2, volume.Server)
                .Bind(3, volume.Name)
                .Run();
            if (!QDir().mkpath(volume.LocalRoot))
                throw EVelmoraError(QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(volume.LocalRoot));
            for (const QJsonValue& folderValue : v.value(QLatin1String("folders")).toArray()) {
                const QJsonObject f = ObjectOf(folderValue, QStringLiteral("ein Ordner"));
                const TLocation where = Place(volume, f.value(QLatin1String("path")).toString());
                if (!QDir().mkpath(where.LocalPath))
                    throw EVelmoraError(QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(where.LocalPath));
                const QString flags = f.value(QLatin1String("flags")).toString().toUpper();
                const QString owner = f.value(QLatin1String("owner")).toString();
                auto q = db.Prepare("INSERT OR REPLACE INTO folders(volume, path, owner, created, delete_inhibit, "
                                    "rename_inhibit, space_limit) VALUES(?, ?, ?, ?, ?, ?, ?)");
                q.Bind(1, volume.Id).Bind(2, where.Key);
                if (owner.isEmpty())
                    q.BindNull(3);
                else
                    q.Bind(3, resolve(owner).Id);
                q.Bind(4, SeedDate(f.value(QLatin1String("created"))))
                    .Bind(5, flags.contains(QLatin1String("+DI")) ? 1 : 0)
                    .Bind(6, flags.contains(QLatin1String("+RI")) ? 1 : 0)
                    .Bind(7, f.value(QLatin1String("spaceLimit")).toInt(0))
                    .Run();
                const QJsonObject trustees = f.value(QLatin1String("trustees")).toObject();
                for (auto it = trustees.begin(); it != trustees.end(); ++it) {
                    quint16 bits = 0;
                    const QString letters = it.value().toString().toUpper();
                    const std::pair<char, quint16> map[]
                        = {{'S', NWRightSupervisor}, {'R', NWRightRead},         {'W', NWRightWrite},
                           {'C', NWRightCreate},     {'E', NWRightErase},        {'M', NWRightModify},
                           {'F', NWRightFileScan},   {'A', NWRightAccessControl}};
                    for (const auto& [letter, bit] : map)
                        if (letters.contains(QLatin1Char(letter)))
                            bits |= bit;
                    db.Prepare("INSERT OR REPLACE INTO trustees(volume, path, trustee, rights) VALUES(?, ?, ?, ?)")
                        .Bind(1, volume.Id)
                        .Bind(2, where.Key)
                        .Bind(3, resolve(it.key()).Id)
                        .Bind(4, static_cast<qint64>(bits))
                        .Run();
                }
                const QJsonObject files = f.value(QLatin1String("files")).toObject();
                for (auto it = files.begin(); it != files.end(); ++it) {
                    const QString file = where.LocalPath + QLatin1Char('/') + it.key();
                    QDir().mkpath(QFileInfo(file).absolutePath());
                    QSaveFile out(file);
                    if (!out.open(QIODevice::WriteOnly) || out.write(it.value().toString().toUtf8()) < 0
                        || !out.commit())
                        throw EVelmoraError(QStringLiteral("Datei %1 kann nicht geschrieben werden").arg(file));
                }
            }
        }
    }
}

QString TEmbeddedStore::TreeName()
{
    if (!m_treeName.isEmpty())
        return m_treeName;
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT value FROM meta WHERE key = 'tree'");
    if (!q.Step())
        throw EVelmoraError(QStringLiteral("Die Netzwerkdatenbank %1 nennt keinen Baum").arg(m_pool.FileName()));
    return q.Text(0);
}

TObject TEmbeddedStore::Resolve(const QString& name)
{
    if (name.contains(QLatin1Char('\\')))
        return Get(name);
    QString full = TreeRoot();
    const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        full += QLatin1Char('\\') + *it;
    return Get(full);
}

std::optional<TObject> TEmbeddedStore::Find(const QString& fullName)
{
    auto db = m_pool.Acquire();
    return FindIn(*db, fullName);
}

TObject TEmbeddedStore::Get(const QString& fullName)
{
    auto db = m_pool.Acquire();
    return GetIn(*db, fullName);
}

bool TEmbeddedStore::IsContainerClass(const QString& className)
{
    return className == kTree || className == kOrganization || className == kUnit;
}

QList<TObject> TEmbeddedStore::Children(const TObject& container, const QStringList& classes)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT id, full_name, name, class FROM objects WHERE parent = ? ORDER BY key");
    q.Bind(1, container.Id);
    QList<TObject> result;
    for (const TObject& o : ObjectsOf(q)) {
        const bool passes = classes.isEmpty() || std::any_of(classes.begin(), classes.end(), [&](const QString& c) {
                                return c.trimmed().compare(o.ClassName, Qt::CaseInsensitive) == 0;
                            });
        if (passes)
            result.append(o);
    }
    return result;
}

void TEmbeddedStore::Validate(TConnection& db, const TObject& object)
{
    auto q = db.Prepare("SELECT 1 FROM objects WHERE id = ?");
    q.Bind(1, object.Id);
    if (!q.Step())
        throw EVelmoraError(QStringLiteral("Das Objekt %1 existiert nicht mehr").arg(object.FullName));
}

std::optional<QString> TEmbeddedStore::Attribute(const TObject& object, const QString& attribute)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Read);
    Validate(*db, object);
    // Attributes the directory derives from the object itself.
    if (attribute.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0)
        return object.ShortName;
    if (attribute.compare(QLatin1String("Object Class"), Qt::CaseInsensitive) == 0)
        return object.ClassName;
    if (attribute.compare(QLatin1String("Member"), Qt::CaseInsensitive) == 0
        || attribute.compare(QLatin1String("Group Membership"), Qt::CaseInsensitive) == 0) {
        const QList<TObject> related = object.ClassName == kGroup ? Members(object)
            : object.ClassName == kUser                           ? GroupsOf(object)
                                                                  : QList<TObject>();
        if (related.isEmpty())
            return std::nullopt;
        return related.first().FullName;
    }
    auto q = db->Prepare("SELECT value FROM attributes WHERE object = ? AND name = ? COLLATE NOCASE");
    q.Bind(1, object.Id).Bind(2, attribute);
    if (!q.Step())
        return std::nullopt;
    return q.Text(0);
}

void TEmbeddedStore::SetAttributes(const TObject& object, const QList<std::pair<QString, QString>>& values)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, object);
    for (const auto& [attribute, value] : values) {
        const QString name = CanonicalAttribute(object, attribute);
        QString stored = value;
        if (IsNameAttribute(name) && !value.isEmpty())
            stored = GetIn(*db, value).FullName;
        if (stored.isEmpty()) {
            db->Prepare("DELETE FROM attributes WHERE object = ? AND name = ?").Bind(1, object.Id).Bind(2, name).Run();
            continue;
        }
        db->Prepare("INSERT OR REPLACE INTO attributes(object, name, value) VALUES(?, ?, ?)")
            .Bind(1, object.Id)
            .Bind(2, name)
            .Bind(3, stored)
            .Run();
    }
    tx.Commit();
}

void TEmbeddedStore::RemoveChild(const TObject& parent, const QString& shortName)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    const auto child = FindIn(*db, parent.FullName + QLatin1Char('\\') + shortName);
    if (!child)
        throw EVelmoraError(QStringLiteral("Das Objekt %1 existiert nicht in %2").arg(shortName, parent.FullName));
    auto q = db->Prepare("SELECT count(*) FROM objects WHERE parent = ?");
    q.Bind(1, child->Id);
    q.Step();
    if (q.Int(0) > 0)
        throw EVelmoraError(
            QStringLiteral("Das Objekt %1 enthält noch Objekte und kann nicht gelöscht werden").arg(child->FullName));
    auto v = db->Prepare("SELECT 1 FROM volumes WHERE object = ?");
    v.Bind(1, child->Id);
    if (v.Step())
        throw EVelmoraError(QStringLiteral("Das Volume %1 kann nicht gelöscht werden").arg(child->FullName));
    // Values that name the object go with it, as the directory's reference check does.
    db->Prepare("DELETE FROM attributes WHERE name = 'Owner' AND value = ?").Bind(1, child->FullName).Run();
    db->Prepare("DELETE FROM objects WHERE id = ?").Bind(1, child->Id).Run();
    tx.Commit();
}

TObject TEmbeddedStore::CreateGroup(const QString& fullName)
{
    const int cut = fullName.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0)
        throw EVelmoraError(QStringLiteral("Ungültiger Gruppenname %1").arg(fullName));
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    const TObject parent = GetIn(*db, fullName.left(cut));
    const TObject group = InsertObject(*db, parent, fullName.mid(cut + 1), kGroup);
    tx.Commit();
    return group;
}

QList<TObject> TEmbeddedStore::Members(const TObject& group)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT o.id, o.full_name, o.name, o.class FROM members m JOIN objects o ON o.id = m.usr "
                         "WHERE m.grp = ? ORDER BY o.key");
    q.Bind(1, group.Id);
    return ObjectsOf(q);
}

QList<TObject> TEmbeddedStore::GroupsOf(const TObject& user)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT o.id, o.full_name, o.name, o.class FROM members m JOIN objects o ON o.id = m.grp "
                         "WHERE m.usr = ? ORDER BY o.key");
    q.Bind(1, user.Id);
    return ObjectsOf(q);
}

void TEmbeddedStore::AddMember(const TObject& group, const TObject& user)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, group);
    Validate(*db, user);
    if (group.ClassName != kGroup)
        throw EVelmoraError(QStringLiteral("%1 ist keine Gruppe").arg(group.FullName));
    auto q = db->Prepare("INSERT OR IGNORE INTO members(grp, usr) VALUES(?, ?)");
    q.Bind(1, group.Id).Bind(2, user.Id).Run();
    if (db->Changes() == 0)
        throw EVelmoraError(QStringLiteral("%1 ist bereits Mitglied der Gruppe %2").arg(user.FullName, group.FullName));
    tx.Commit();
}

void TEmbeddedStore::RemoveMember(const TObject& group, const TObject& user)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, group);
    db->Prepare("DELETE FROM members WHERE grp = ? AND usr = ?").Bind(1, group.Id).Bind(2, user.Id).Run();
    if (db->Changes() == 0)
        throw EVelmoraError(QStringLiteral("%1 ist kein Mitglied der Gruppe %2").arg(user.FullName, group.FullName));
    tx.Commit();
}

QList<TVolume> TEmbeddedStore::Volumes()
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare((QByteArray(kVolumeSelect) + "ORDER BY v.object").constData());
    QList<TVolume> result;
    while (q.Step())
        result.append(ReadVolume(q, m_volumesRoot));
    return result;
}

std::optional<TVolume> TEmbeddedStore::FindVolume(const QString& server, const QString& volume)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare((QByteArray(kVolumeSelect) + "WHERE v.server = ? AND v.name = ?").constData());
    q.Bind(1, server).Bind(2, volume);
    if (!q.Step())
        return std::nullopt;
    return ReadVolume(q, m_volumesRoot);
}

std::optional<TVolume> TEmbeddedStore::FindVolumeObject(const QString& objectName)
{
    for (const TVolume& v : Volumes())
        if (v.ObjectName.compare(objectName, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

bool TEmbeddedStore::HasServer(const QString& server)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT 1 FROM objects WHERE class = 'NCP Server' AND name = ? COLLATE NOCASE");
    q.Bind(1, server);
    return q.Step();
}

std::optional<TLocation> TEmbeddedStore::Locate(const QString& unc)
{
    QString p = unc;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!p.startsWith(QLatin1String("\\\\")))
        return std::nullopt;
    const QStringList parts = PathParts(p);
    if (parts.size() < 2)
        return std::nullopt;
    const auto volume = FindVolume(parts[0], parts[1]);
    if (!volume)
        return std::nullopt;
    return Place(*volume, parts.mid(2).join(QLatin1Char('\\')));
}

TLocation TEmbeddedStore::Place(const TVolume& volume, const QString& pathInVolume)
{
    const QStringList parts = PathParts(pathInVolume);
    return TLocation {volume, JoinKey(parts), parts.join(QLatin1Char('\\')), ResolveLocal(volume.LocalRoot, parts)};
}

TFolderInfo TEmbeddedStore::FolderInfo(const TLocation& where)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT o.full_name, f.created, f.delete_inhibit, f.rename_inhibit, f.space_limit "
                         "FROM folders f LEFT JOIN objects o ON o.id = f.owner WHERE f.volume = ? AND f.path = ?");
    q.Bind(1, where.Volume.Id).Bind(2, where.Key);
    TFolderInfo info;
    if (q.Step()) {
        info.Owner = q.Text(0);
        info.Created = q.Real(1);
        info.DeleteInhibit = q.Int(2) != 0;
        info.RenameInhibit = q.Int(3) != 0;
        info.SpaceLimit = static_cast<int>(q.Int(4));
    } else {
        // Made outside the network (by a plain file-system call): the file system's date.
        const QFileInfo fi(where.LocalPath);
        info.Created = ToTDateTime(fi.birthTime().isValid() ? fi.birthTime() : fi.lastModified());
    }
    return info;
}

qint64 TEmbeddedStore::EnsureFolderRow(TConnection& db, const TLocation& where)
{
    if (!QFileInfo::exists(where.LocalPath))
        throw EVelmoraError(QStringLiteral("Der Ordner %1\\%2 existiert nicht").arg(where.Volume.Prefix(), where.Key));
    const QFileInfo fi(where.LocalPath);
    const QDateTime born = fi.birthTime().isValid() ? fi.birthTime() : fi.lastModified();
    db.Prepare("INSERT OR IGNORE INTO folders(volume, path, owner, created) VALUES(?, ?, NULL, ?)")
        .Bind(1, where.Volume.Id)
        .Bind(2, where.Key)
        .Bind(3, ToTDateTime(born))
        .Run();
    return where.Volume.Id;
}

void TEmbeddedStore::SetFolderOwner(const TLocation& where, const TObject& owner)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, owner);
    EnsureFolderRow(*db, where);
    db->Prepare("UPDATE folders SET owner = ? WHERE volume = ? AND path = ?")
        .Bind(1, owner.Id)
        .Bind(2, where.Volume.Id)
        .Bind(3, where.Key)
        .Run();
    tx.Commit();
}

void TEmbeddedStore::SetFolderValue(const TLocation& where, const char* sql, qint64 value)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    EnsureFolderRow(*db, where);
    db->Prepare(sql).Bind(1, value).Bind(2, where.Volume.Id).Bind(3, where.Key).Run();
    tx.Commit();
}

void TEmbeddedStore::SetDeleteInhibit(const TLocation& where, bool on)
{
    SetFolderValue(where, "UPDATE folders SET delete_inhibit = ? WHERE volume = ? AND path = ?", on ? 1 : 0);
}

void TEmbeddedStore::SetRenameInhibit(const TLocation& where, bool on)
{
    SetFolderValue(where, "UPDATE folders SET rename_inhibit = ? WHERE volume = ? AND path = ?", on ? 1 : 0);
}

void TEmbeddedStore::SetSpaceLimit(const TLocation& where, int kilobytes)
{
    if (kilobytes < 0)
        throw EVelmoraError(QStringLiteral("Ungültige Platzbeschränkung %1 KB für %2\\%3")
                                .arg(kilobytes)
                                .arg(where.Volume.Prefix(), where.Key));
    SetFolderValue(where, "UPDATE folders SET space_limit = ? WHERE volume = ? AND path = ?", kilobytes);
}

void TEmbeddedStore::AddTrustee(const TLocation& where, const TObject& trustee)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    Validate(*db, trustee);
    EnsureFolderRow(*db, where);
    db->Prepare("INSERT OR IGNORE INTO trustees(volume, path, trustee, rights) VALUES(?, ?, ?, 0)")
        .Bind(1, where.Volume.Id)
        .Bind(2, where.Key)
        .Bind(3, trustee.Id)
        .Run();
    tx.Commit();
}

void TEmbeddedStore::RemoveTrustee(const TLocation& where, const TObject& trustee)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    db->Prepare("DELETE FROM trustees WHERE volume = ? AND path = ? AND trustee = ?")
        .Bind(1, where.Volume.Id)
        .Bind(2, where.Key)
        .Bind(3, trustee.Id)
        .Run();
    if (db->Changes() == 0)
        throw EVelmoraError(
            QStringLiteral("%1 ist kein Trustee von %2\\%3").arg(trustee.FullName, where.Volume.Prefix(), where.Key));
    tx.Commit();
}

void TEmbeddedStore::ChangeTrusteeRights(const TLocation& where, const TObject& trustee, quint16 bits, bool on)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    auto q = on ? db->Prepare("UPDATE trustees SET rights = rights | ? WHERE volume = ? AND path = ? AND trustee = ?")
                : db->Prepare("UPDATE trustees SET rights = rights & ~? WHERE volume = ? AND path = ? AND trustee = ?");
    q.Bind(1, static_cast<qint64>(bits)).Bind(2, where.Volume.Id).Bind(3, where.Key).Bind(4, trustee.Id).Run();
    if (db->Changes() == 0)
        throw EVelmoraError(
            QStringLiteral("%1 ist kein Trustee von %2\\%3").arg(trustee.FullName, where.Volume.Prefix(), where.Key));
    tx.Commit();
}

std::optional<quint16> TEmbeddedStore::TrusteeRights(const TLocation& where, const TObject& trustee)
{
    auto db = m_pool.Acquire();
    auto q = db->Prepare("SELECT rights FROM trustees WHERE volume = ? AND path = ? AND trustee = ?");
    q.Bind(1, where.Volume.Id).Bind(2, where.Key).Bind(3, trustee.Id);
    if (!q.Step())
        return std::nullopt;
    return static_cast<quint16>(q.Int(0));
}

void TEmbeddedStore::RemoveFolder(const TLocation& parent, const QString& name)
{
    const QStringList nameParts = PathParts(name);
    if (nameParts.size() != 1)
        throw EVelmoraError(QStringLiteral("Ungültiger Ordnername \"%1\"").arg(name));
    const TLocation where = Place(parent.Volume, parent.Key + QLatin1Char('\\') + nameParts.first());
    const QString shown = where.Volume.Prefix() + QLatin1Char('\\') + where.Key;
    const QFileInfo fi(where.LocalPath);
    if (!fi.exists())
        throw EVelmoraError(QStringLiteral("Der Ordner %1 existiert nicht").arg(shown));
    if (!fi.isDir())
        throw EVelmoraError(QStringLiteral("%1 ist kein Ordner").arg(shown));
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    auto q = db->Prepare("SELECT delete_inhibit FROM folders WHERE volume = ? AND path = ?");
    q.Bind(1, where.Volume.Id).Bind(2, where.Key);
    if (q.Step() && q.Int(0) != 0)
        throw EVelmoraError(QStringLiteral("Der Ordner %1 ist gegen Löschen geschützt (Delete Inhibit)").arg(shown));
    if (!QDir(where.LocalPath).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        throw EVelmoraError(QStringLiteral("Der Ordner %1 ist nicht leer und kann nicht gelöscht werden").arg(shown));
    // rmdir refuses a folder that filled up meanwhile: no file is ever removed.
    if (!QDir().rmdir(where.LocalPath))
        throw EVelmoraError(QStringLiteral("Der Ordner %1 kann nicht gelöscht werden").arg(shown));
    const QString below = where.Key + QLatin1Char('\\');
    for (const char* sql : {"DELETE FROM folders WHERE volume = ? AND (path = ? OR substr(path, 1, length(?)) = ?)",
                            "DELETE FROM trustees WHERE volume = ? AND (path = ? OR substr(path, 1, length(?)) = ?)"})
        db->Prepare(sql).Bind(1, where.Volume.Id).Bind(2, where.Key).Bind(3, below).Bind(4, below).Run();
    tx.Commit();
}

void TEmbeddedStore::MakeFolder(const TLocation& where, const TObject& owner)
{
    const QStringList parts = PathParts(where.Path);
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Write);
    for (int i = 1; i <= parts.size(); ++i) {
        const TLocation step = Place(where.Volume, parts.mid(0, i).join(QLatin1Char('\\')));
        if (QFileInfo(step.LocalPath).isDir())
            continue;
        if (!QDir().mkdir(step.LocalPath))
            throw EVelmoraError(
                QStringLiteral("Der Ordner %1\\%2 kann nicht angelegt werden").arg(where.Volume.Prefix(), step.Key));
        db->Prepare("INSERT OR REPLACE INTO folders(volume, path, owner, created) VALUES(?, ?, ?, ?)")
            .Bind(1, step.Volume.Id)
            .Bind(2, step.Key)
            .Bind(3, owner.Id)
            .Bind(4, ToTDateTime(QDateTime::currentDateTime()))
            .Run();
    }
    tx.Commit();
}

quint16 TEmbeddedStore::EffectiveRights(const TObject& user, const TLocation& where)
{
    auto db = m_pool.Acquire();
    TTransaction tx(*db, TTransaction::Read);
    // The trustees the user is counted as: itself, its groups and every container above it.
    QList<qint64> trustees {user.Id};
    {
        auto q = db->Prepare("SELECT grp FROM members WHERE usr = ?");
        q.Bind(1, user.Id);
        while (q.Step())
            trustees.append(q.Int(0));
        auto p = db->Prepare("SELECT parent FROM objects WHERE id = ?");
        qint64 id = user.Id;
        for (;;) {
            p.Reset();
            p.Bind(1, id);
            if (!p.Step() || p.IsNull(0))
                break;
            id = p.Int(0);
            trustees.append(id);
        }
    }
    // The folder and its ancestors, nearest first.
    QStringList paths;
    QStringList parts = PathParts(where.Key);
    for (;;) {
        paths.append(parts.join(QLatin1Char('\\')));
        if (parts.isEmpty())
            break;
        parts.removeLast();
    }
    quint16 rights = 0;
    auto q = db->Prepare("SELECT rights FROM trustees WHERE volume = ? AND path = ? AND trustee = ?");
    for (qint64 trustee : trustees) {
        for (const QString& path : paths) {
            q.Reset();
            q.Bind(1, where.Volume.Id).Bind(2, path).Bind(3, trustee);
            if (q.Step()) {
                rights |= static_cast<quint16>(q.Int(0));
                break;
            }
        }
    }
    if (rights & NWRightSupervisor)
        rights = kAllRights;
    return rights;
}

} // namespace embedded
