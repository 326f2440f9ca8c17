// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/embedded/EmbeddedDirectoryStore.h"

#include "platform/core/Errors.h"
#include "platform/network/controls/DottedNames.h"

#include "platform/network/embedded/NetworkDescription.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace embedded {

namespace {

// The class names below are the exact spellings stored in the objects table's class column.
// Comparisons elsewhere use == and are case-sensitive, so stored classes must come from these
// constants; ClassSpelling maps description input onto them.
const QString kTree = QStringLiteral("Tree");
const QString kOrganization = QStringLiteral("Organization");
const QString kUnit = QStringLiteral("Organizational Unit");
const QString kUser = QStringLiteral("User");
const QString kGroup = QStringLiteral("Group");
const QString kServer = QStringLiteral("NCP Server");
const QString kVolume = QStringLiteral("Volume");

// The attributes each class may hold; the first spelling is the directory's own.
QStringList AttributesOf(const QString& className)
{
    // Canonical attribute names per class. CanonicalAttribute matches against this list
    // case-insensitively and returns the spelling given here, so the list decides what may be
    // stored. Tree and unknown classes get an empty list, so every attribute is refused for them.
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

// TObject is built by position as {Id, FullName, ShortName, ClassName}, so every SELECT that feeds
// this must return id, full_name, name, class in that order.
TObject ReadObject(TStatement& q)
{
    return TObject {q.Int(0), q.Text(1), q.Text(2), q.Text(3)};
}

// Drains the statement; an empty result gives an empty list.
QList<TObject> ObjectsOf(TStatement& q)
{
    QList<TObject> result;
    while (q.Step())
        result.append(ReadObject(q));
    return result;
}

// Turns a letter string from the description into rights bits. Letters match case-insensitively
// anywhere in the string, and other characters are ignored. Example: "cw" gives EntryRightCreate |
// EntryRightWrite, and "" gives 0.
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

// Attributes whose values name directory objects: stored in the named object's own spelling.
bool IsNameAttribute(const QString& attribute)
{
    return attribute == QLatin1String("Owner");
}

// Builds the lookup key for a full name: it is case-folded, and a trailing "\[ROOT]" and trailing
// backslashes are removed. Example: "nds:\\Acme\Staff\" becomes "NDS:\\ACME\STAFF". The objects
// table holds the key as a unique column, so two spellings that differ only in case are one
// object.
QString KeyOf(const QString& fullName)
{
    QString key = fullName.toUpper();
    // The chop count is the length of the suffix "\[ROOT]": a backslash plus six characters.
    if (key.endsWith(QLatin1String("\\[ROOT]")))
        key.chop(7);
    // The loop stops at ":\\", so a bare root prefix such as "NDS:\\" is not cut down to "NDS:".
    while (key.endsWith(QLatin1Char('\\')) && !key.endsWith(QLatin1String(":\\\\")))
        key.chop(1);
    return key;
}

// Matches case-insensitively against the known classes and returns the stored spelling, so "user"
// becomes "User". Unknown classes throw.
QString ClassSpelling(const QString& className)
{
    for (const QString& known : {kTree, kOrganization, kUnit, kUser, kGroup, kServer, kVolume})
        if (known.compare(className, Qt::CaseInsensitive) == 0)
            return known;
    throw EVelmoraError(QStringLiteral("Unbekannte Objektklasse \"%1\"").arg(className));
}

// Looks up by key rather than full_name, so case and trailing separators in the request do not
// matter.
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
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht").arg(fullName));
    return *found;
}

// Refuses blank names and names containing a backslash, because the backslash separates levels in
// the full name. The parent must be a container. The duplicate check goes through the key, so
// "Bob" and "BOB" under one parent collide.
TObject InsertObject(TConnection& db, const TObject& parent, const QString& name, const QString& className)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('\\')))
        throw ERefusedError(QStringLiteral("Ungültiger Objektname \"%1\"").arg(name));
    if (!TEmbeddedDirectoryStore::IsContainerClass(parent.ClassName))
        throw ERefusedError(QStringLiteral("%1 ist kein Container").arg(parent.FullName));
    const QString fullName = parent.FullName + QLatin1Char('\\') + name;
    if (FindIn(db, fullName))
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert bereits").arg(fullName));
    auto q = db.Prepare("INSERT INTO objects(parent, name, class, full_name, key) VALUES(?, ?, ?, ?, ?)");
    q.Bind(1, parent.Id).Bind(2, name).Bind(3, className).Bind(4, fullName).Bind(5, KeyOf(fullName));
    q.Run();
    // LastInsertId is read right after Run on the same connection, so it is this row's id.
    return TObject {db.LastInsertId(), fullName, name, className};
}

// The row of a directory's object as the volume side names it (a principal), made on first use;
// spelling and class as the directory gives them.
TObject RecordPrincipal(TConnection& db, const QString& spelling, const QString& className)
{
    // Principal rows have no parent. They stand for names the directory server knows, and later
    // calls find them again by key.
    if (auto known = FindIn(db, spelling)) {
        // A name used again for an object of another class is another principal.
        if (known->ClassName == className)
            return *known;
        // The old row is deleted rather than reused, so the new class does not take over its id.
        // Rows that reference it go with it wherever the schema declares ON DELETE CASCADE.
        db.Prepare("DELETE FROM objects WHERE id = ?").Bind(1, known->Id).Run();
    }
    auto q = db.Prepare("INSERT INTO objects(parent, name, class, full_name, key) VALUES(NULL, ?, ?, ?, ?)");
    // The short name is the text after the last backslash. With no backslash, lastIndexOf gives -1
    // and mid(0) keeps the whole spelling.
    const QString shortName = spelling.mid(spelling.lastIndexOf(QLatin1Char('\\')) + 1);
    q.Bind(1, shortName).Bind(2, className).Bind(3, spelling).Bind(4, KeyOf(spelling)).Run();
    return TObject {db.LastInsertId(), spelling, shortName, className};
}

// Example: "description" on a User returns "Description", while "Owner" on a User throws because
// only Group lists it.
QString CanonicalAttribute(const TObject& object, const QString& attribute)
{
    for (const QString& known : AttributesOf(object.ClassName))
        if (known.compare(attribute, Qt::CaseInsensitive) == 0)
            return known;
    throw EVelmoraError(QStringLiteral("Die Klasse %1 von %2 hat kein Attribut \"%3\"")
                            .arg(object.ClassName, object.FullName, attribute));
}

} // namespace

// The principals pointer may be null. In that case the store's own objects are the whole
// directory; see Principal and EquivalentIds.
TEmbeddedDirectoryStore::TEmbeddedDirectoryStore(std::shared_ptr<TConnectionPool> pool,
                                                 std::shared_ptr<IPrincipalDirectory> principals)
    : m_pool(std::move(pool))
    , m_directory(std::move(principals))
{
}

// SeedObjects sets m_treeName. Until then the meta table is read on every call, and a database
// without a 'tree' row throws.
QString TEmbeddedDirectoryStore::TreeName()
{
    if (!m_treeName.isEmpty())
        return m_treeName;
    auto db = m_pool->Acquire();
    auto q = db->Prepare("SELECT value FROM meta WHERE key = 'tree'");
    if (!q.Step())
        throw EVelmoraError(QStringLiteral("Die Netzwerkdatenbank %1 nennt keinen Baum").arg(m_pool->FileName()));
    return q.Text(0);
}

TObject TEmbeddedDirectoryStore::Resolve(const QString& name)
{
    // Converts the dotted name relative to the tree root and resolves it among stored objects
    // only, throwing if it is absent.
    return Get(FullNameOfDotted(TreeRoot(), name));
}

void TEmbeddedDirectoryStore::SetPrincipalDirectory(std::shared_ptr<IPrincipalDirectory> directory)
{
    m_directory = std::move(directory);
}

// With a directory server, the name is checked there and recorded locally on demand. Without one,
// it must already be a stored object.
TObject TEmbeddedDirectoryStore::Principal(const QString& name)
{
    if (!m_directory)
        return Resolve(name);
    const QString full = FullNameOfDotted(TreeRoot(), name);
    // Asked before the transaction: no write lock is held over a question to the server.
    const auto found = m_directory->Lookup(full);
    if (!found)
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht").arg(full));
    auto db = m_pool->Acquire();
    // The write transaction covers RecordPrincipal's possible delete and insert, so both commit
    // together or not at all.
    TTransaction tx(*db, TTransaction::Write);
    const TObject made = RecordPrincipal(*db, found->first, found->second);
    tx.Commit();
    return made;
}

std::optional<TObject> TEmbeddedDirectoryStore::Find(const QString& fullName)
{
    auto db = m_pool->Acquire();
    return FindIn(*db, fullName);
}

TObject TEmbeddedDirectoryStore::Get(const QString& fullName)
{
    auto db = m_pool->Acquire();
    return GetIn(*db, fullName);
}

bool TEmbeddedDirectoryStore::IsContainerClass(const QString& className)
{
    return className == kTree || className == kOrganization || className == kUnit;
}

// Filtering happens after the query. An empty class list keeps every child; otherwise each class
// is trimmed and compared case-insensitively, so " group" matches "Group". Results keep the key
// order of the query.
QList<TObject> TEmbeddedDirectoryStore::Children(const TObject& container, const QStringList& classes)
{
    auto db = m_pool->Acquire();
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

// Catches a TObject whose row was deleted after it was read. Callers run this inside their own
// transaction, so the answer holds for the rest of it.
void TEmbeddedDirectoryStore::RequirePrincipal(TConnection& db, const TObject& object)
{
    auto q = db.Prepare("SELECT 1 FROM objects WHERE id = ?");
    q.Bind(1, object.Id);
    if (!q.Step())
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht mehr").arg(object.FullName));
}

// Checks existence under a read transaction, then answers the derived attributes before looking at
// stored ones.
std::optional<QString> TEmbeddedDirectoryStore::Attribute(const TObject& object, const QString& attribute)
{
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Read);
    RequirePrincipal(*db, object);
    // Attributes the directory derives from the object itself.
    if (attribute.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0)
        return object.ShortName;
    if (attribute.compare(QLatin1String("Object Class"), Qt::CaseInsensitive) == 0)
        return object.ClassName;
    if (attribute.compare(QLatin1String("Member"), Qt::CaseInsensitive) == 0
        || attribute.compare(QLatin1String("Group Membership"), Qt::CaseInsensitive) == 0) {
        // "Member" and "Group Membership" both choose the relation by the object's class, not by
        // the attribute asked: a group lists its users, a user lists its groups. Only the first
        // related object in key order is returned, and other classes get nothing.
        const QList<TObject> related = object.ClassName == kGroup ? Members(object)
            : object.ClassName == kUser                           ? GroupsOf(object)
                                                                  : QList<TObject>();
        if (related.isEmpty())
            return std::nullopt;
        return related.first().FullName;
    }
    // The attribute name matches case-insensitively, so "description" finds the stored
    // "Description".
    auto q = db->Prepare("SELECT value FROM attributes WHERE object = ? AND name = ? COLLATE NOCASE");
    q.Bind(1, object.Id).Bind(2, attribute);
    if (!q.Step())
        return std::nullopt;
    return q.Text(0);
}

// Maps full name to value for direct children of the given class. The class comparison is exact,
// the attribute name case-insensitive, and children without the attribute are absent from the
// hash.
QHash<QString, QString> TEmbeddedDirectoryStore::ChildAttributes(const TObject& container, const QString& className,
                                                                 const QString& attribute)
{
    auto db = m_pool->Acquire();
    auto q = db->Prepare("SELECT o.full_name, a.value FROM objects o JOIN attributes a ON a.object = o.id "
                         "WHERE o.parent = ? AND o.class = ? AND a.name = ? COLLATE NOCASE");
    q.Bind(1, container.Id).Bind(2, className).Bind(3, attribute);
    QHash<QString, QString> values;
    while (q.Step())
        values.insert(q.Text(0), q.Text(1));
    return values;
}

// Existence and write permission are checked first, then each pair is applied in order. A throw
// from any pair (unknown attribute, unknown owner name) leaves tx uncommitted, so none of the
// pairs are kept.
void TEmbeddedDirectoryStore::SetAttributes(const TObject& caller, const TObject& object,
                                            const QList<std::pair<QString, QString>>& values)
{
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    RequirePrincipal(*db, object);
    RequireEntryWrite(*db, caller, object);
    for (const auto& [attribute, value] : values) {
        const QString name = CanonicalAttribute(object, attribute);
        QString stored = value;
        // A name attribute's value must resolve to an existing object, and that object's stored
        // full name replaces the given spelling. Manages and RemoveChild compare against this
        // stored form.
        if (IsNameAttribute(name) && !value.isEmpty())
            stored = GetIn(*db, value).FullName;
        if (name == QLatin1String("Owner")) {
            // Handing an owned group over ends its creator's say; the first "Owner" does not.
            auto was = db->Prepare("SELECT value FROM attributes WHERE object = ? AND name = 'Owner'");
            was.Bind(1, object.Id);
            // The creator is cleared only when an Owner already existed and the new one differs by
            // key. Setting the first Owner, or the same owner in another spelling, keeps the
            // creator.
            if (was.Step() && KeyOf(was.Text(0)) != KeyOf(stored))
                db->Prepare("UPDATE objects SET creator = NULL WHERE id = ?").Bind(1, object.Id).Run();
        }
        // An empty value deletes the attribute instead of storing an empty string.
        if (stored.isEmpty()) {
            db->Prepare("DELETE FROM attributes WHERE object = ? AND name = ?").Bind(1, object.Id).Bind(2, name).Run();
            continue;
        }
        // The attributes primary key (object, name) makes this replace an existing value.
        db->Prepare("INSERT OR REPLACE INTO attributes(object, name, value) VALUES(?, ?, ?)")
            .Bind(1, object.Id)
            .Bind(2, name)
            .Bind(3, stored)
            .Run();
    }
    tx.Commit();
}

// Shared checks for CheckRemoveChild and RemoveChild, in this order: the child exists, the caller
// may delete it, it holds no objects, and no volume row points at it. Each failure throws or
// refuses.
TObject TEmbeddedDirectoryStore::RemovableChild(TConnection& db, const TObject& caller, const TObject& parent,
                                                const QString& shortName)
{
    const auto child = FindIn(db, parent.FullName + QLatin1Char('\\') + shortName);
    if (!child)
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht in %2").arg(shortName, parent.FullName));
    // A group's owner and its creator may delete it without the right on its container.
    if (!Manages(db, caller, *child)
        && !(EntryRightsIn(db, caller, parent.Id) & (EntryRightSupervisor | EntryRightDelete)))
        Refuse(caller, QStringLiteral("D"), Dotted(child->FullName));
    // count(*) always yields one row, so the result of Step is not checked.
    auto q = db.Prepare("SELECT count(*) FROM objects WHERE parent = ?");
    q.Bind(1, child->Id);
    q.Step();
    if (q.Int(0) > 0)
        throw ERefusedError(
            QStringLiteral("Das Objekt %1 enthält noch Objekte und kann nicht gelöscht werden").arg(child->FullName));
    auto v = db.Prepare("SELECT 1 FROM volumes WHERE object = ?");
    v.Bind(1, child->Id);
    if (v.Step())
        throw ERefusedError(QStringLiteral("Das Volume %1 kann nicht gelöscht werden").arg(child->FullName));
    return *child;
}

// Runs the removal checks in a read transaction without changing anything, so a caller can learn
// in advance whether RemoveChild would be refused.
void TEmbeddedDirectoryStore::CheckRemoveChild(const TObject& caller, const TObject& parent, const QString& shortName)
{
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Read);
    RemovableChild(*db, caller, parent, shortName);
}

void TEmbeddedDirectoryStore::RemoveChild(const TObject& caller, const TObject& parent, const QString& shortName)
{
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    const TObject child = RemovableChild(*db, caller, parent, shortName);
    // Values that name the object go with it, as the directory's reference check does.
    db->Prepare("DELETE FROM attributes WHERE name = 'Owner' AND value = ?").Bind(1, child.FullName).Run();
    db->Prepare("DELETE FROM objects WHERE id = ?").Bind(1, child.Id).Run();
    tx.Commit();
}

// The parent is everything before the last backslash. Example: "NDS:\\Acme\Staff\Team" gives
// parent "NDS:\\Acme\Staff" and name "Team". A name with no backslash is refused before any
// database work.
TObject TEmbeddedDirectoryStore::CreateGroup(const TObject& caller, const QString& fullName)
{
    const int cut = fullName.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0)
        throw ERefusedError(QStringLiteral("Ungültiger Gruppenname %1").arg(fullName));
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    RequirePrincipal(*db, caller);
    const TObject parent = GetIn(*db, fullName.left(cut));
    if (!(EntryRightsIn(*db, caller, parent.Id) & (EntryRightSupervisor | EntryRightCreate)))
        Refuse(caller, QStringLiteral("C"), Dotted(parent.FullName));
    // InsertObject refuses a non-container parent and a name that already exists.
    const TObject group = InsertObject(*db, parent, fullName.mid(cut + 1), kGroup);
    // Recording the creator lets Manages count the caller as managing the group until an Owner is
    // handed over.
    db->Prepare("UPDATE objects SET creator = ? WHERE id = ?").Bind(1, caller.Id).Bind(2, group.Id).Run();
    tx.Commit();
    return group;
}

quint16 TEmbeddedDirectoryStore::EntryRights(const TObject& user, const TObject& container)
{
    auto db = m_pool->Acquire();
    // The read transaction keeps all trustee and parent lookups on one snapshot.
    TTransaction tx(*db, TTransaction::Read);
    return EntryRightsIn(*db, user, container.Id);
}

// The trustees a user is counted as: itself, its groups and every container above it.
QList<qint64> TEmbeddedDirectoryStore::EquivalentIds(TConnection& db, const TObject& user)
{
    // With a directory server, the server supplies the equivalence list, and its names are mapped
    // to local ids by key.
    if (m_directory) {
        // Only principals already recorded can hold assignments; the others add nothing.
        QList<qint64> ids;
        auto q = db.Prepare("SELECT id FROM objects WHERE key = ?");
        for (const QString& name : m_directory->SecurityEquivalents(user.FullName)) {
            // Reset clears the previous step, so one prepared statement serves every name.
            q.Reset();
            q.Bind(1, KeyOf(name));
            if (q.Step())
                ids.append(q.Int(0));
        }
        return ids;
    }
    // Without a directory, the trustees are the user, each group it belongs to, then its ancestors
    // walked upward to a row with no parent. Example: a user under Staff under Acme gives the
    // user, its groups, then Staff, Acme and the tree.
    QList<qint64> trustees {user.Id};
    auto q = db.Prepare("SELECT grp FROM members WHERE usr = ?");
    q.Bind(1, user.Id);
    while (q.Step())
        trustees.append(q.Int(0));
    auto p = db.Prepare("SELECT parent FROM objects WHERE id = ?");
    qint64 id = user.Id;
    for (;;) {
        p.Reset();
        p.Bind(1, id);
        // The walk also ends if a parent id has no row.
        if (!p.Step() || p.IsNull(0))
            break;
        id = p.Int(0);
        trustees.append(id);
    }
    return trustees;
}

// The union of the assignments on the container and on every container above it.
quint16 TEmbeddedDirectoryStore::EntryRightsIn(TConnection& db, const TObject& user, qint64 container)
{
    // Example: a trustee with "W" on Acme and "C" on Staff under Acme, asked about Staff, gets
    // Create|Write. Id 0 ends the walk and stands for a null or absent parent.
    const QList<qint64> trustees = EquivalentIds(db, user);
    auto parent = db.Prepare("SELECT parent FROM objects WHERE id = ?");
    auto assigned = db.Prepare("SELECT trustee, rights FROM entry_trustees WHERE object = ?");
    quint16 rights = 0;
    for (qint64 id = container; id != 0;) {
        assigned.Reset();
        assigned.Bind(1, id);
        // Assignments to trustees outside the equivalence list are skipped.
        while (assigned.Step())
            if (trustees.contains(assigned.Int(0)))
                rights |= static_cast<quint16>(assigned.Int(1));
        parent.Reset();
        parent.Bind(1, id);
        id = parent.Step() && !parent.IsNull(0) ? parent.Int(0) : 0;
    }
    // Supervisor expands to all four bits, so callers can test for any single right on its own.
    if (rights & EntryRightSupervisor)
        rights = EntryRightSupervisor | EntryRightCreate | EntryRightDelete | EntryRightWrite;
    return rights;
}

// The entry's "Owner" manages it, and so does its creator until the group is handed over: a project
// made for someone else is set up after its first "Owner" names that person (description, members,
// and taking it back on failure).
bool TEmbeddedDirectoryStore::Manages(TConnection& db, const TObject& caller, const TObject& object)
{
    // The LEFT JOIN keeps the object's row when it has no Owner, giving NULL for a.value. An
    // object with no row gives no result, and therefore false.
    auto q = db.Prepare("SELECT o.creator, a.value FROM objects o "
                        "LEFT JOIN attributes a ON a.object = o.id AND a.name = 'Owner' WHERE o.id = ?");
    q.Bind(1, object.Id);
    if (!q.Step())
        return false;
    // The creator is compared by id and the Owner by the key of its full name, so case differences
    // in the stored owner do not matter.
    return (!q.IsNull(0) && q.Int(0) == caller.Id) || (!q.IsNull(1) && KeyOf(q.Text(1)) == KeyOf(caller.FullName));
}

// Attributes and members: the right W, or managing the entry.
std::optional<bool> TEmbeddedDirectoryStore::MayWriteIn(TConnection& db, const TObject& caller, const TObject& object)
{
    // Returns nullopt when the object's row is gone; true or false is the decision itself.
    auto q = db.Prepare("SELECT parent FROM objects WHERE id = ?");
    q.Bind(1, object.Id);
    if (!q.Step())
        return std::nullopt;
    if (Manages(db, caller, object))
        return true;
    // Rights come from the object's parent container. An object with no parent, such as the tree
    // root or a recorded principal, can be written only by someone who manages it.
    return !q.IsNull(0) && (EntryRightsIn(db, caller, q.Int(0)) & (EntryRightSupervisor | EntryRightWrite));
}

// A missing object throws a refusal. A denial goes through Refuse with the letter "W".
void TEmbeddedDirectoryStore::RequireEntryWrite(TConnection& db, const TObject& caller, const TObject& object)
{
    const std::optional<bool> may = MayWriteIn(db, caller, object);
    if (!may)
        throw ERefusedError(QStringLiteral("Das Objekt %1 existiert nicht mehr").arg(object.FullName));
    if (!*may)
        Refuse(caller, QStringLiteral("W"), Dotted(object.FullName));
}

std::optional<bool> TEmbeddedDirectoryStore::MayWriteEntry(const TObject& user, const TObject& object)
{
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Read);
    return MayWriteIn(*db, user, object);
}

// Returns the group's users in key order; an empty group gives an empty list.
QList<TObject> TEmbeddedDirectoryStore::Members(const TObject& group)
{
    auto db = m_pool->Acquire();
    auto q = db->Prepare("SELECT o.id, o.full_name, o.name, o.class FROM members m JOIN objects o ON o.id = m.usr "
                         "WHERE m.grp = ? ORDER BY o.key");
    q.Bind(1, group.Id);
    return ObjectsOf(q);
}

int TEmbeddedDirectoryStore::MemberCount(const TObject& group)
{
    auto db = m_pool->Acquire();
    auto q = db->Prepare("SELECT count(*) FROM members WHERE grp = ?");
    q.Bind(1, group.Id);
    q.Step();
    return static_cast<int>(q.Int(0));
}

// Maps full name to member count for each group directly in the container. The subquery yields 0
// for empty groups, so they appear too.
QHash<QString, int> TEmbeddedDirectoryStore::MemberCounts(const TObject& container)
{
    auto db = m_pool->Acquire();
    auto q = db->Prepare("SELECT o.full_name, (SELECT count(*) FROM members m WHERE m.grp = o.id) FROM objects o "
                         "WHERE o.parent = ? AND o.class = ?");
    q.Bind(1, container.Id).Bind(2, kGroup);
    QHash<QString, int> counts;
    while (q.Step())
        counts.insert(q.Text(0), static_cast<int>(q.Int(1)));
    return counts;
}

QList<TObject> TEmbeddedDirectoryStore::GroupsOf(const TObject& user)
{
    auto db = m_pool->Acquire();
    auto q = db->Prepare("SELECT o.id, o.full_name, o.name, o.class FROM members m JOIN objects o ON o.id = m.grp "
                         "WHERE m.usr = ? ORDER BY o.key");
    q.Bind(1, user.Id);
    return ObjectsOf(q);
}

void TEmbeddedDirectoryStore::AddMember(const TObject& caller, const TObject& group, const TObject& user)
{
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    // Both rows must still exist, and the first object must be a group, before permission is
    // checked as write access on that group.
    RequirePrincipal(*db, group);
    RequirePrincipal(*db, user);
    if (group.ClassName != kGroup)
        throw ERefusedError(QStringLiteral("%1 ist keine Gruppe").arg(group.FullName));
    RequireEntryWrite(*db, caller, group);
    auto q = db->Prepare("INSERT OR IGNORE INTO members(grp, usr) VALUES(?, ?)");
    q.Bind(1, group.Id).Bind(2, user.Id).Run();
    // INSERT OR IGNORE leaves Changes at 0 when (grp, usr) is already present, which turns a
    // duplicate into a refusal.
    if (db->Changes() == 0)
        throw ERefusedError(QStringLiteral("%1 ist bereits Mitglied der Gruppe %2").arg(user.FullName, group.FullName));
    tx.Commit();
}

void TEmbeddedDirectoryStore::RemoveMember(const TObject& caller, const TObject& group, const TObject& user)
{
    auto db = m_pool->Acquire();
    TTransaction tx(*db, TTransaction::Write);
    RequirePrincipal(*db, group);
    RequireEntryWrite(*db, caller, group);
    // When no membership row is removed, Changes() is 0 and the call is refused.
    db->Prepare("DELETE FROM members WHERE grp = ? AND usr = ?").Bind(1, group.Id).Bind(2, user.Id).Run();
    if (db->Changes() == 0)
        throw ERefusedError(QStringLiteral("%1 ist kein Mitglied der Gruppe %2").arg(user.FullName, group.FullName));
    tx.Commit();
}

// Example: ids {3, 7} bind as "[3,7]", which json_each expands. An empty set binds "[]" and
// returns an empty hash, and ids with no row are absent from the result.
QHash<qint64, QString> TEmbeddedDirectoryStore::FullNames(TConnection& db, const QSet<qint64>& ids)
{
    // One statement for any number of ids: they are bound as one JSON list.
    QJsonArray list;
    for (qint64 id : ids)
        list.append(id);
    auto q = db.Prepare("SELECT id, full_name FROM objects WHERE id IN (SELECT value FROM json_each(?))");
    q.Bind(1, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    QHash<qint64, QString> names;
    while (q.Step())
        names.insert(q.Int(0), q.Text(1));
    return names;
}

// Matches the short name of any NCP Server object anywhere in the tree, case-insensitively.
bool TEmbeddedDirectoryStore::HoldsServer(TConnection& db, const QString& server)
{
    auto q = db.Prepare("SELECT 1 FROM objects WHERE class = 'NCP Server' AND name = ? COLLATE NOCASE");
    q.Bind(1, server);
    return q.Step();
}

// Seeding runs in this order: check the description against the directory, write the tree name and
// root object, insert every object depth-first, then write attributes, members and entry trustees
// in a second pass. It uses the caller's connection and opens no transaction itself.
void TEmbeddedDirectoryStore::SeedObjects(TConnection& db, const TJsonText& text, const QString& tree,
                                          const QList<TJsonSlice>& objects)
{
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
    // The meta row here is what TreeName reads back later.
    db.Prepare("INSERT INTO meta(key, value) VALUES('tree', ?)").Bind(1, tree).Run();
    db.Prepare("INSERT INTO objects(parent, name, class, full_name, key) VALUES(NULL, ?, ?, ?, ?)")
        .Bind(1, tree)
        .Bind(2, kTree)
        .Bind(3, rootName)
        .Bind(4, KeyOf(rootName))
        .Run();
    const TObject treeObject {db.LastInsertId(), rootName, tree, kTree};
    // Set before the object passes, so TreeRoot and SeedPrincipal see this tree.
    m_treeName = tree;

    // Names may point forward: members and name attributes are written after all objects exist.
    // Each object's entry is read again then rather than kept.
    QList<std::pair<TObject, TJsonSlice>> deferred;
    // The lambda is a std::function so it can call itself for each child's children. Each child is
    // inserted before its own children, so InsertObject always finds the parent row.
    std::function<void(const TObject&, const QList<TJsonSlice>&)> addChildren = [&](const TObject& parent,
                                                                                    const QList<TJsonSlice>& children) {
        for (const TJsonSlice& value : children) {
            const TJsonText::TObject lazy = text.Object(value, {"children"});
            const QJsonObject& o = lazy.Small;
            const QString name = o.value(QLatin1String("name")).toString();
            const QString entry = parent.FullName + QLatin1Char('\\') + name;
            // The class is resolved before the insert because InsertObject stores it exactly as
            // given.
            const QString className = Within(entry, QStringLiteral("class"),
                                             [&] { return ClassSpelling(o.value(QLatin1String("class")).toString()); });
            const TObject child
                = Within(entry, QStringLiteral("name"), [&] { return InsertObject(db, parent, name, className); });
            // Only the object and its slice are kept; the entry's JSON is read again in the second
            // pass.
            deferred.append({child, value});
            addChildren(child, text.LargeList(lazy, "children"));
        }
    };
    addChildren(treeObject, objects);

    // Every object exists at this point, so owners, members and trustees may name objects listed
    // later in the description.
    for (const auto& entry : deferred) {
        // Named, not bound: lambdas below capture it, which clang 14 does not allow for a binding.
        const TObject& object = entry.first;
        const QJsonObject o = text.Object(entry.second, {"children"}).Small;
        const QJsonObject attributes = o.value(QLatin1String("attributes")).toObject();
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            const QString name
                = Within(object.FullName, it.key(), [&] { return CanonicalAttribute(object, it.key()); });
            // Name attributes store the resolved object's full name; all others are stored as
            // given text.
            const QString value = IsNameAttribute(name)
                ? Within(object.FullName, it.key(), [&] { return SeedPrincipal(db, it.value().toString()).FullName; })
                : it.value().toString();
            db.Prepare("INSERT INTO attributes(object, name, value) VALUES(?, ?, ?)")
                .Bind(1, object.Id)
                .Bind(2, name)
                .Bind(3, value)
                .Run();
        }
        for (const QJsonValue& member : o.value(QLatin1String("members")).toArray()) {
            const TObject user = Within(object.FullName, QStringLiteral("members"), [&] {
                const TObject found = SeedPrincipal(db, member.toString());
                // Only users may be members, and only of groups.
                if (object.ClassName != kGroup || found.ClassName != kUser)
                    throw EVelmoraError(
                        QStringLiteral("%1 kann nicht Mitglied von %2 sein").arg(found.FullName, object.FullName));
                return found;
            });
            // OR IGNORE makes a user listed twice in one group a single membership.
            db.Prepare("INSERT OR IGNORE INTO members(grp, usr) VALUES(?, ?)")
                .Bind(1, object.Id)
                .Bind(2, user.Id)
                .Run();
        }
        // Keys are trustee names and values are right letters such as "SCDW". Naming the same
        // trustee again replaces its rights through OR REPLACE.
        const QJsonObject entryTrustees = o.value(QLatin1String("entryTrustees")).toObject();
        for (auto it = entryTrustees.begin(); it != entryTrustees.end(); ++it)
            db.Prepare("INSERT OR REPLACE INTO entry_trustees(object, trustee, rights) VALUES(?, ?, ?)")
                .Bind(1, object.Id)
                .Bind(2,
                      Within(object.FullName, QStringLiteral("entryTrustees"),
                             [&] { return SeedPrincipal(db, it.key()).Id; }))
                .Bind(3, static_cast<qint64>(EntryRightsOf(it.value().toString())))
                .Run();
    }
}

// A name the description does not list is the directory's, when there is one.
TObject TEmbeddedDirectoryStore::SeedPrincipal(TConnection& db, const QString& name)
{
    const QString rootName = TreeRoot();
    // A name containing a backslash is already a full name. A dotted name is reversed under the
    // root: "jane.staff.acme" becomes root\acme\staff\jane, and empty parts are dropped.
    const QString full = name.contains(QLatin1Char('\\')) ? name : [&] {
        QString dotted = rootName;
        const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
            dotted += QLatin1Char('\\') + *it;
        return dotted;
    }();
    // Objects from the description take precedence over the directory server.
    if (const auto listed = FindIn(db, full))
        return *listed;
    if (!m_directory)
        return GetIn(db, full); // refuses the unknown name
    const auto found = m_directory->Lookup(full);
    if (!found)
        throw ERefusedError(
            QStringLiteral("Das Objekt %1 existiert weder in der Netzbeschreibung noch im Verzeichnis").arg(full));
    // A name found on the server is recorded as a parentless principal row.
    return RecordPrincipal(db, found->first, found->second);
}

void TEmbeddedDirectoryStore::CreateDirectoryTables(TConnection& db)
{
    // The UNIQUE key column backs the duplicate checks made through KeyOf.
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
    )");
}

void TEmbeddedDirectoryStore::UpgradeDirectoryTables(TConnection& db)
{
    // Each step either checks first or uses IF NOT EXISTS, so running this on an already upgraded
    // database changes nothing. The creator column is read by Manages and written by CreateGroup
    // and SetAttributes.
    if (!db.HasColumn("objects", "creator"))
        db.Exec("ALTER TABLE objects ADD COLUMN creator INTEGER REFERENCES objects(id) ON DELETE SET NULL");
    db.Exec(R"(
        CREATE TABLE IF NOT EXISTS entry_trustees(object INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
            trustee INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE, rights INTEGER NOT NULL,
            PRIMARY KEY(object, trustee));
    )");
}

void TEmbeddedDirectoryStore::SeedServerObject(TConnection& db, const TObject& context, const QString& server)
{
    // Goes through InsertObject, so the context must be a container and the server name must be
    // unused there.
    InsertObject(db, context, server, kServer);
}

TObject TEmbeddedDirectoryStore::SeedVolumeObject(TConnection& db, const TObject& context, const QString& objectName)
{
    // Like SeedServerObject: the context must be a container and the name unused. The returned
    // object carries the new row's id.
    return InsertObject(db, context, objectName, kVolume);
}

} // namespace embedded
