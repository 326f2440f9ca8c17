// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/directory/RecordingNetwork.h"

#include "platform/core/Errors.h"

#include <QMutexLocker>
#include <QThread>

// Records every call the fake network objects make and fails calls that a test has scripted to
// fail. The TRecordingNetwork factories build fakes that all share one TRecorder. Each fake method
// logs a text such as "Dir.SetFullName(x)" through Call and then answers from recorder fields that
// the test filled in beforehand: Children, Attributes, Classes, Members, Connections, the Parse
// and Folder values, and so on. Call adds the text and the calling thread's id under the mutex. If
// a FailNext prefix still has throws left, it uses one up and throws EVelmoraError. LogOf filters
// the log by prefix, and ThreadLog exposes the thread ids.
void TRecorder::Call(const QString& call)
{
    QMutexLocker lock(&m_lock);
    m_log.append({QThread::currentThreadId(), call});
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it.value() > 0 && call.startsWith(it.key())) {
            --it.value();
            throw EVelmoraError(QStringLiteral("scripted failure: ") + call);
        }
    }
}

// Replaces any earlier count for the same prefix. Matching uses startsWith, so the prefix "Dir."
// fails every directory call until the count runs out.
void TRecorder::FailNext(const QString& prefix, int times)
{
    QMutexLocker lock(&m_lock);
    m_failures[prefix] = times;
}

// An empty prefix matches every entry, so this returns the whole log in call order.
QStringList TRecorder::Log() const
{
    return LogOf(QString());
}

// Clears only the log. Scripted failures and their remaining counts stay.
void TRecorder::ClearLog()
{
    QMutexLocker lock(&m_lock);
    m_log.clear();
}

// Copies the matching texts in the order they were recorded, under the same lock that Call uses.
QStringList TRecorder::LogOf(const QString& prefix) const
{
    QMutexLocker lock(&m_lock);
    QStringList result;
    for (const auto& entry : m_log) {
        if (entry.second.startsWith(prefix))
            result.append(entry.second);
    }
    return result;
}

// Returns a copy taken under the lock, so a caller can read it while other threads keep logging.
QList<QPair<Qt::HANDLE, QString>> TRecorder::ThreadLog() const
{
    QMutexLocker lock(&m_lock);
    return m_log;
}

namespace {

// Joins the arguments with commas, without spaces or quotes. For example, "a" and "1" give
// "(a,1)", so a comma inside an argument looks the same as a separator in the log.
QString Args(std::initializer_list<QString> args)
{
    return QLatin1Char('(') + QStringList(args).join(QLatin1Char(',')) + QLatin1Char(')');
}

QString Flag(bool on)
{
    return on ? QStringLiteral("(1)") : QStringLiteral("(0)");
}

// ---- Directory ----

class Entries : public INWEntries
{
public:
    // Keeps the list it was given. Later changes to the recorder's Children do not reach an
    // Entries object that already exists.
    Entries(TRecorder& r, QList<TNWEntryItem> items)
        : m_r(r)
        , m_items(std::move(items))
    {
    }
    void Refresh() override { m_r.Call(QStringLiteral("Entries.Refresh")); }
    // Logs each call, so tests can count how often the code under test asks for the size.
    int Count() override
    {
        m_r.Call(QStringLiteral("Entries.Count"));
        return int(m_items.size());
    }
    TNWEntryItem Item(int index) override
    {
        m_r.Call(QStringLiteral("Entries.Item(%1)").arg(index));
        // The index is logged first, so an out-of-range request still shows up before ERangeError
        // is thrown.
        if (index < 0 || index >= m_items.size())
            throw ERangeError();
        return m_items.at(index);
    }

private:
    TRecorder& m_r;
    QList<TNWEntryItem> m_items;
};

class ClassDescription : public INWClassDescription
{
public:
    ClassDescription(TRecorder& r, QString name)
        : m_r(r)
        , m_name(std::move(name))
    {
    }
    QString ClassName() const override
    {
        m_r.Call(QStringLiteral("Class.ClassName"));
        return m_name;
    }

private:
    TRecorder& m_r;
    QString m_name;
};

class EntryChildren : public INWEntryChildren
{
public:
    explicit EntryChildren(TRecorder& r)
        : m_r(r)
    {
    }
    void Remove(const QString& shortName) override { m_r.Call(QStringLiteral("Children.Remove") + Args({shortName})); }
    void CheckRemove(const QString& shortName) override
    {
        m_r.Call(QStringLiteral("Children.CheckRemove") + Args({shortName}));
    }

private:
    TRecorder& m_r;
};

class Entry : public INWEntry
{
public:
    // The name is the key into Classes and Attributes. Dir::Entry passes the current full name,
    // and FindEntry passes its argument.
    Entry(TRecorder& r, QString name)
        : m_r(r)
        , m_name(std::move(name))
    {
    }
    std::unique_ptr<INWClassDescription> ClassDescription() override
    {
        m_r.Call(QStringLiteral("Entry.ClassDescription"));
        // A name missing from Classes counts as a "User".
        return std::make_unique<::ClassDescription>(m_r, m_r.Classes.value(m_name, QStringLiteral("User")));
    }
    std::unique_ptr<INWEntryChildren> Children() override
    {
        m_r.Call(QStringLiteral("Entry.Children"));
        return std::make_unique<EntryChildren>(m_r);
    }
    QVariant GetFieldValue(const QString& attribute) override
    {
        m_r.Call(QStringLiteral("Entry.GetFieldValue") + Args({attribute}));
        // Example key: "X|Member" for attribute Member of entry X.
        const QString key = m_name + QLatin1Char('|') + attribute;
        // An attribute that was not primed throws instead of returning an empty QVariant, so reads
        // a test did not expect show up as errors.
        if (!m_r.Attributes.contains(key))
            throw EVelmoraError(QStringLiteral("%1 has no attribute %2").arg(m_name, attribute));
        return m_r.Attributes.value(key);
    }
    // Only logs. Attributes is not updated, so a later GetFieldValue still returns the primed
    // value.
    void SetFieldValue(const QString& attribute, const QString& value) override
    {
        m_r.Call(QStringLiteral("Entry.SetFieldValue") + Args({attribute, value}));
    }
    void Update() override { m_r.Call(QStringLiteral("Entry.Update")); }

private:
    TRecorder& m_r;
    QString m_name;
};

class Dir : public INWDir
{
public:
    // Starts at whatever DirInitialFullName holds at construction time. Changing it later does not
    // affect an existing Dir.
    explicit Dir(TRecorder& r)
        : m_r(r)
        , m_fullName(r.DirInitialFullName)
    {
    }
    QString FullName() const override
    {
        m_r.Call(QStringLiteral("Dir.FullName"));
        return m_fullName;
    }
    void SetFullName(const QString& fullName) override
    {
        m_r.Call(QStringLiteral("Dir.SetFullName") + Args({fullName}));
        m_fullName = fullName;
    }
    QString ShortName() override
    {
        m_r.Call(QStringLiteral("Dir.ShortName"));
        // Takes the text after the last backslash. With no backslash, lastIndexOf gives -1, the
        // start becomes 0, and the whole name is returned. Example: "NDS:\\NETZ\SCHULE\Chor" gives
        // "Chor".
        return m_fullName.mid(m_fullName.lastIndexOf(QLatin1Char('\\')) + 1);
    }
    // Not logged, unlike SetFilters.
    QString Filters() const override { return m_filters; }
    void SetFilters(const QString& classes) override
    {
        m_r.Call(QStringLiteral("Dir.SetFilters") + Args({classes}));
        m_filters = classes;
    }
    std::unique_ptr<INWEntry> Entry() override
    {
        m_r.Call(QStringLiteral("Dir.Entry"));
        return std::make_unique<::Entry>(m_r, m_fullName);
    }
    std::unique_ptr<INWEntries> Entries() override
    {
        m_r.Call(QStringLiteral("Dir.Entries"));
        // A name with no Children entry gives nullptr, which is different from an entry whose list
        // is empty.
        if (!m_r.Children.contains(m_fullName))
            return nullptr;
        return std::make_unique<::Entries>(m_r, m_r.Children.value(m_fullName));
    }
    // Does not move the Dir. m_fullName stays as it was.
    std::unique_ptr<INWEntry> FindEntry(const QString& fullName) override
    {
        m_r.Call(QStringLiteral("Dir.FindEntry") + Args({fullName}));
        return std::make_unique<::Entry>(m_r, fullName);
    }

private:
    TRecorder& m_r;
    QString m_fullName;
    QString m_filters;
};

// ---- Users and groups ----

class GroupMembers : public INWGroupMembers
{
public:
    GroupMembers(TRecorder& r, QList<TNWMemberItem> items)
        : m_r(r)
        , m_items(std::move(items))
    {
    }
    int Count() override
    {
        m_r.Call(QStringLiteral("Members.Count"));
        return int(m_items.size());
    }
    TNWMemberItem Item(int index) override
    {
        m_r.Call(QStringLiteral("Members.Item(%1)").arg(index));
        if (index < 0 || index >= m_items.size())
            throw ERangeError();
        return m_items.at(index);
    }

private:
    TRecorder& m_r;
    QList<TNWMemberItem> m_items;
};

class Group : public INWGroup
{
public:
    Group(TRecorder& r, QString name)
        : m_r(r)
        , m_name(std::move(name))
    {
    }
    std::unique_ptr<INWGroupMembers> Members() override
    {
        m_r.Call(QStringLiteral("Group.Members"));
        // An unknown group gets an empty list, so Count returns 0 rather than throwing.
        return std::make_unique<GroupMembers>(m_r, m_r.Members.value(m_name));
    }

private:
    TRecorder& m_r;
    QString m_name;
};

class Memberships : public INWMemberships
{
public:
    explicit Memberships(TRecorder& r)
        : m_r(r)
    {
    }
    // Both methods only log. No membership state is kept.
    void Add(const QString& group) override { m_r.Call(QStringLiteral("Memberships.Add") + Args({group})); }
    void Remove(const QString& group) override { m_r.Call(QStringLiteral("Memberships.Remove") + Args({group})); }

private:
    TRecorder& m_r;
};

class User : public INWUser
{
public:
    explicit User(TRecorder& r)
        : m_r(r)
    {
    }
    std::unique_ptr<INWMemberships> Memberships() override
    {
        m_r.Call(QStringLiteral("User.Memberships"));
        return std::make_unique<::Memberships>(m_r);
    }
    void Update() override { m_r.Call(QStringLiteral("User.Update")); }

private:
    TRecorder& m_r;
};

class Groups : public INWGroups
{
public:
    explicit Groups(TRecorder& r)
        : m_r(r)
    {
    }
    std::unique_ptr<INWGroup> Add(const QString& group) override
    {
        m_r.Call(QStringLiteral("Groups.Add") + Args({group}));
        return std::make_unique<Group>(m_r, group);
    }

private:
    TRecorder& m_r;
};

class UsrGrp : public INWUsrGrp
{
public:
    explicit UsrGrp(TRecorder& r)
        : m_r(r)
    {
    }
    // Not logged, unlike SetFullName.
    QString FullName() const override { return m_fullName; }
    void SetFullName(const QString& fullName) override
    {
        m_r.Call(QStringLiteral("UsrGrp.SetFullName") + Args({fullName}));
        m_fullName = fullName;
    }
    std::unique_ptr<INWGroups> Groups() override
    {
        m_r.Call(QStringLiteral("UsrGrp.Groups"));
        return std::make_unique<::Groups>(m_r);
    }
    // Returns a user for any name without looking it up.
    std::unique_ptr<INWUser> FindUser(const QString& fullName) override
    {
        m_r.Call(QStringLiteral("UsrGrp.FindUser") + Args({fullName}));
        return std::make_unique<User>(m_r);
    }
    std::unique_ptr<INWGroup> FindGroup(const QString& fullName) override
    {
        m_r.Call(QStringLiteral("UsrGrp.FindGroup") + Args({fullName}));
        return std::make_unique<Group>(m_r, fullName);
    }

private:
    TRecorder& m_r;
    QString m_fullName;
};

// ---- Session ----

class Connections : public INWConnections
{
public:
    explicit Connections(TRecorder& r)
        : m_r(r)
    {
    }
    // Reads the recorder's list on each call, unlike Entries and GroupMembers, which copy their
    // list when they are created.
    int Count() override
    {
        m_r.Call(QStringLiteral("Connections.Count"));
        return int(m_r.Connections.size());
    }
    TNWConnectionItem Item(int index) override
    {
        m_r.Call(QStringLiteral("Connections.Item(%1)").arg(index));
        if (index < 0 || index >= m_r.Connections.size())
            throw ERangeError();
        return m_r.Connections.at(index);
    }

private:
    TRecorder& m_r;
};

class TreeLogin : public INWTreeLogin
{
public:
    explicit TreeLogin(TRecorder& r)
        : m_r(r)
    {
    }
    QString LoginName() override
    {
        m_r.Call(QStringLiteral("Tree.LoginName"));
        return m_r.LoginName;
    }

private:
    TRecorder& m_r;
};

class Sess : public INWSess
{
public:
    explicit Sess(TRecorder& r)
        : m_r(r)
    {
    }
    // Not logged, unlike the setter.
    QString DefaultFullName() const override { return m_default; }
    void SetDefaultFullName(const QString& fullName) override
    {
        m_r.Call(QStringLiteral("Sess.SetDefaultFullName") + Args({fullName}));
        m_default = fullName;
    }
    std::unique_ptr<INWConnections> Connections() override
    {
        m_r.Call(QStringLiteral("Sess.Connections"));
        return std::make_unique<::Connections>(m_r);
    }
    // Returns a login for any tree. LoginName then reports the recorder's LoginName.
    std::unique_ptr<INWTreeLogin> FindTree(const QString& treeRoot) override
    {
        m_r.Call(QStringLiteral("Sess.FindTree") + Args({treeRoot}));
        return std::make_unique<TreeLogin>(m_r);
    }

private:
    TRecorder& m_r;
    QString m_default;
};

// ---- Volumes ----

class Rights : public INWRights
{
public:
    explicit Rights(TRecorder& r)
        : m_r(r)
    {
    }
    // Each setter logs one letter and a flag. For example, SetRead(true) logs "Rights.R(1)".
    void SetSupervisor(bool on) override { m_r.Call(QStringLiteral("Rights.S") + Flag(on)); }
    void SetRead(bool on) override { m_r.Call(QStringLiteral("Rights.R") + Flag(on)); }
    void SetWrite(bool on) override { m_r.Call(QStringLiteral("Rights.W") + Flag(on)); }
    void SetCreate(bool on) override { m_r.Call(QStringLiteral("Rights.C") + Flag(on)); }
    void SetModify(bool on) override { m_r.Call(QStringLiteral("Rights.M") + Flag(on)); }
    void SetFileScan(bool on) override { m_r.Call(QStringLiteral("Rights.F") + Flag(on)); }
    void SetErase(bool on) override { m_r.Call(QStringLiteral("Rights.E") + Flag(on)); }
    void SetAccessControl(bool on) override { m_r.Call(QStringLiteral("Rights.A") + Flag(on)); }

private:
    TRecorder& m_r;
};

class Trustee : public INWTrustee
{
public:
    explicit Trustee(TRecorder& r)
        : m_r(r)
    {
    }
    std::unique_ptr<INWRights> Rights() override
    {
        m_r.Call(QStringLiteral("Trustee.Rights"));
        return std::make_unique<::Rights>(m_r);
    }

private:
    TRecorder& m_r;
};

class Trustees : public INWTrustees
{
public:
    explicit Trustees(TRecorder& r)
        : m_r(r)
    {
    }
    std::unique_ptr<INWTrustee> Add(const QString& trustee, int flags) override
    {
        // The flags are logged in decimal after the trustee name.
        m_r.Call(QStringLiteral("Trustees.Add") + Args({trustee, QString::number(flags)}));
        return std::make_unique<Trustee>(m_r);
    }
    void Remove(const QString& trustee) override { m_r.Call(QStringLiteral("Trustees.Remove") + Args({trustee})); }

private:
    TRecorder& m_r;
};

class FolderChildren : public INWFolderChildren
{
public:
    explicit FolderChildren(TRecorder& r)
        : m_r(r)
    {
    }
    void Remove(const QString& name) override { m_r.Call(QStringLiteral("FolderChildren.Remove") + Args({name})); }

private:
    TRecorder& m_r;
};

class FolderEntry : public INWFolderEntry
{
public:
    explicit FolderEntry(TRecorder& r)
        : m_r(r)
    {
    }
    // The getters log the call and return recorder fields. The setters only log and never change
    // those fields.
    QString Owner() override
    {
        m_r.Call(QStringLiteral("Folder.Owner"));
        return m_r.FolderOwner;
    }
    void SetOwner(const QString& owner) override { m_r.Call(QStringLiteral("Folder.SetOwner") + Args({owner})); }
    TDateTime CreationDate() override
    {
        m_r.Call(QStringLiteral("Folder.CreationDate"));
        return m_r.FolderCreated;
    }
    std::unique_ptr<INWTrustees> Trustees() override
    {
        m_r.Call(QStringLiteral("Folder.Trustees"));
        return std::make_unique<::Trustees>(m_r);
    }
    bool DeleteInhibit() override
    {
        m_r.Call(QStringLiteral("Folder.DeleteInhibit"));
        return m_r.FolderDeleteInhibit;
    }
    bool RenameInhibit() override
    {
        m_r.Call(QStringLiteral("Folder.RenameInhibit"));
        return m_r.FolderRenameInhibit;
    }
    void SetDeleteInhibit(bool on) override { m_r.Call(QStringLiteral("Folder.DI") + Flag(on)); }
    void SetRenameInhibit(bool on) override { m_r.Call(QStringLiteral("Folder.RI") + Flag(on)); }
    int SpaceLimit() override
    {
        m_r.Call(QStringLiteral("Folder.SpaceLimit"));
        return m_r.FolderSpaceLimit;
    }
    // Uses arg instead of Args, which gives the same "(n)" form.
    void SetSpaceLimit(int kilobytes) override { m_r.Call(QStringLiteral("Folder.SetSpaceLimit(%1)").arg(kilobytes)); }
    std::unique_ptr<INWFolderChildren> Children() override
    {
        m_r.Call(QStringLiteral("Folder.Children"));
        return std::make_unique<FolderChildren>(m_r);
    }

private:
    TRecorder& m_r;
};

class VolAdm : public INWVolAdm
{
public:
    explicit VolAdm(TRecorder& r)
        : m_r(r)
    {
    }
    QString FullName() const override { return m_fullName; }
    void SetFullName(const QString& serverVolume) override
    {
        m_r.Call(QStringLiteral("VolAdm.SetFullName") + Args({serverVolume}));
        m_fullName = serverVolume;
    }
    std::unique_ptr<INWFolderEntry> FindEntry(const QString& path) override
    {
        m_r.Call(QStringLiteral("VolAdm.FindEntry") + Args({path}));
        return std::make_unique<FolderEntry>(m_r);
    }

private:
    TRecorder& m_r;
    QString m_fullName;
};

// ---- Client library ----

class Client : public INWClient
{
public:
    explicit Client(TRecorder& r)
        : m_r(r)
    {
    }
    // On a nonzero ParseCode, the four outputs are left untouched, so the caller keeps whatever
    // values it passed in. The connection handle comes from the recorder's Connection field.
    int NWParsePath(const QString& path, QString& server, TNWConnHandle& connection, QString& volume,
                    QString& dirPath) override
    {
        m_r.Call(QStringLiteral("Client.NWParsePath") + Args({path}));
        if (m_r.ParseCode == 0) {
            server = m_r.ParseServer;
            connection = m_r.Connection;
            volume = m_r.ParseVolume;
            dirPath = m_r.ParseDirPath;
        }
        return m_r.ParseCode;
    }
    int NWAllocTemporaryDirectoryHandle(TNWConnHandle connection, TNWDirHandle dirHandle, const QString& path,
                                        TNWDirHandle& newDirHandle) override
    {
        m_r.Call(QStringLiteral("Client.NWAllocTemporaryDirectoryHandle")
                 + Args({QString::number(connection), QString::number(dirHandle), path}));
        // newDirHandle is set only on success, the same rule NWParsePath follows.
        if (m_r.AllocCode == 0)
            newDirHandle = m_r.Handle;
        return m_r.AllocCode;
    }
    int NWGetEffectiveRights(TNWConnHandle connection, TNWDirHandle dirHandle, const QString& path,
                             quint16& rights) override
    {
        m_r.Call(QStringLiteral("Client.NWGetEffectiveRights")
                 + Args({QString::number(connection), QString::number(dirHandle), path}));
        // Throws after logging, so a test can simulate a lost connection as an exception instead
        // of an error code.
        if (m_r.RightsThrows)
            throw EVelmoraError(QStringLiteral("connection lost"));
        // The rights value is written even when RightsCode is nonzero.
        rights = m_r.RightsValue;
        return m_r.RightsCode;
    }
    int NWDeallocateDirectoryHandle(TNWConnHandle connection, TNWDirHandle dirHandle) override
    {
        m_r.Call(QStringLiteral("Client.NWDeallocateDirectoryHandle")
                 + Args({QString::number(connection), QString::number(dirHandle)}));
        // Always reports success after logging.
        return 0;
    }

private:
    TRecorder& m_r;
};

} // namespace

// Each factory call makes a new fake that keeps a reference to *Recorder, so the recorder must
// outlive every fake it hands out.
std::unique_ptr<INWDir> TRecordingNetwork::CreateDir()
{
    return std::make_unique<Dir>(*Recorder);
}

std::unique_ptr<INWVolAdm> TRecordingNetwork::CreateVolAdm()
{
    return std::make_unique<VolAdm>(*Recorder);
}

std::unique_ptr<INWUsrGrp> TRecordingNetwork::CreateUsrGrp()
{
    return std::make_unique<UsrGrp>(*Recorder);
}

std::unique_ptr<INWSess> TRecordingNetwork::CreateSess()
{
    return std::make_unique<Sess>(*Recorder);
}

std::unique_ptr<INWClient> TRecordingNetwork::CreateClient()
{
    return std::make_unique<Client>(*Recorder);
}
