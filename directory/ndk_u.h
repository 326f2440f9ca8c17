// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/DateTime.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class INetworkBackend;
struct TSubfolderFacts;
class INWDir;
class INWVolAdm;
class INWUsrGrp;
class INWSess;
class INWClient;

// What list operations attach to each entry: the entry's full directory name (for
// ListConnections the connection's path prefix). A plain value: whoever holds the list owns it.
struct TNDSObj
{
    QString EntryName;
};

// One entry of a list filled by TNDK: the text shown and the object attached to it.
struct TNDSItem
{
    QString Text;
    TNDSObj Object;
};
using TNDSList = QList<TNDSItem>;

// What one look-up of a folder reads: its owner and space limit (when asked for) and creation date.
struct TFolderFacts
{
    QString Owner;
    TDateTime Created = 0;
    // Read only for a UNC path, the only form GetSpaceLimit takes.
    bool SpaceLimitRead = false;
    int SpaceLimitKB = 0;
};

// The facade over the directory and the file server. Every access of the program to the network
// goes through the one instance the main window owns (NDK). The backend behind the controls is
// chosen by whoever creates the facade; the facade does not know which one it talks to.
//
// Threads: all operations belong to the main thread, except GetSpaceLimit, which the folder scan
// calls from its worker. Each volume operation runs as a whole under volumeLock, so a worker's
// call never interleaves with the main thread's use of the volume control.
//
// Failures: operations throw EVelmoraError (or the backend's error) with a text naming the object
// or path; only GetFieldValue turns a failed read into an empty text, and EffectiveRights shows its
// client-library failures itself.
class TNDK : public QObject
{
    Q_OBJECT
public:
    explicit TNDK(std::shared_ptr<INetworkBackend> backend, QObject* owner = nullptr);
    ~TNDK() override;

    // Names and paths
    static int ClassCode(const QString& className);
    static QString FullNameToDN(const QString& name);
    QString DNToFullName(const QString& name);
    static QString ServerVolumeOf(const QString& path);
    QString ToUncPath(const QString& path);
    QString TreeRoot();
    QString GetShortName(const QString& fullName);
    // The seven-letter effective rights text (R W C E M F A, "-" for a missing right) of a
    // rights value as the client library reports it.
    static QString EffectiveRightsText(int rights);

    // Points the facade at the tree named by its full name ("NDS:\\" + tree): the cached tree root,
    // the directory and user-and-group controls and the session's default name.
    void SetTree(const QString& treeFullName);

    // Directory
    void SetFilter(const QString& classes);
    void ListEntries(const QString& container, TNDSList& list);
    QString GetFieldValue(const QString& entry, const QString& attribute);
    // Every value of the attribute (a group's owners); empty when none can be read, as for
    // GetFieldValue.
    QStringList GetFieldValues(const QString& entry, const QString& attribute);
    void SetFieldValue(const QString& entry, const QString& attribute, const QString& value);
    void DeleteEntry(const QString& entry);
    // Whether DeleteEntry would be allowed: throws its refusal, deletes nothing.
    void CheckDeleteEntry(const QString& entry);
    void CreateGroup(const QString& container, const QString& name);
    // The group made with its members (full names) and values (attribute, value) in one change to
    // the network; false where the network cannot, nothing made then (CreateGroup and the single
    // changes are the way there).
    bool CreateWholeGroup(const QString& container, const QString& name, const QStringList& members,
                          const QList<std::pair<QString, QString>>& values);
    void ListGroupMembers(const QString& group, TNDSList& list);
    int GroupMemberCount(const QString& group);
    // GroupMemberCount of every group directly in the container, by the group's full name, from
    // one question to the network; empty when the network can only count group by group.
    QHash<QString, int> GroupMemberCounts(const QString& container);
    // The members of every group directly in the container, by the group's full name, from one
    // question; empty when the network can only list group by group (ListGroupMembers).
    QHash<QString, QStringList> GroupMembers(const QString& container);
    // What the directory returns answers every later read of the same entries until a change
    // through this session, for as long as the returned hold lives (one command, one build of the
    // catalogue), instead of a few seconds.
    [[nodiscard]] std::shared_ptr<void> HoldReads();
    // The values of a stored attribute of every group directly in the container, by the group's full
    // name, from one question to the network; nullopt where it reads entry by entry (GetFieldValues).
    std::optional<QHash<QString, QStringList>> GroupAttributeValues(const QString& container, const QString& attribute);
    // GetFolderFacts with owner (and space limit withLimits), and the local path, of every folder
    // directly below a UNC folder, by name in upper case, from one question to the network; nullopt where it looks up
    // folder by folder, and for another form of path (GetSpaceLimit takes the UNC form only).
    std::optional<QHash<QString, TSubfolderFacts>> GetSubfolderFacts(const QString& folder, bool withLimits);
    // The directory's answer whether the user may create an entry of the class in the container;
    // nullopt where it cannot tell.
    std::optional<bool> MayCreateEntry(const QString& container, const QString& className);
    // The directory's answer whether the user may write the attribute ("Member") of the entry;
    // nullopt where it cannot tell.
    std::optional<bool> MayWriteAttribute(const QString& entry, const QString& attribute);
    void AddGroupMember(const QString& group, const QString& user);
    // The users (none a member yet) added in one change to the network; false where the network
    // cannot, nothing changed then (AddGroupMember one by one is the way there).
    bool AddGroupMembers(const QString& group, const QStringList& users);
    void RemoveGroupMember(const QString& group, const QString& user);
    QString GetLoginName(int form);
    void ListConnections(TNDSList& list);
    QString GetEntryClassName(const QString& entry);

    // Volumes and folders
    TDateTime GetFolderCreationDate(const QString& folder);
    QString GetFolderOwner(const QString& folder);
    void SetFolderOwner(const QString& folder, const QString& owner);
    void SetFolderFlags(const QString& folder, const QString& flags);
    // The folder's Delete Inhibit and Rename Inhibit as a flag text SetFolderFlags takes back:
    // "+DI" or "-DI", a blank, "+RI" or "-RI".
    QString GetFolderFlags(const QString& folder);
    // Whether anything (folder or file) of that name exists, its last part compared without
    // regard to letter case as the file server compares names. Throws for a path on no volume.
    bool FolderExists(const QString& folder);
    void DeleteFolder(const QString& folder);
    void AddTrustee(const QString& folder, const QString& trustee, const QString& rights);
    // Throws when the trustee has no assignment on the folder.
    void RemoveTrustee(const QString& folder, const QString& trustee);
    QString EffectiveRights(const QString& path);
    int GetSpaceLimit(const QString& folder);
    // GetFolderOwner (when withOwner), GetFolderCreationDate and GetSpaceLimit (when withLimit) in
    // that order, on one entry of the folder: the catalogue reads them for every project.
    TFolderFacts GetFolderFacts(const QString& folder, bool withOwner, bool withLimit);
    void SetSpaceLimit(const QString& folder, int limit);

    // The wait between looking up the folder and adding the trustee: the backend's replication
    // wait, taken at creation; tests may set it.
    int AddTrusteeDelayMs = 0;

    // The tree root that TreeRoot returns; filled at creation and by SetTree.
    QString CachedTreeRoot;

    // The directory control, for the entry picker's browse control (same thread rules as above).
    INWDir& NWDir1();
    INetworkBackend& Backend();

private:
    std::shared_ptr<INetworkBackend> m_backend;
    std::unique_ptr<INWDir> m_dir;
    std::unique_ptr<INWVolAdm> m_volAdm;
    std::unique_ptr<INWUsrGrp> m_usrGrp;
    std::unique_ptr<INWSess> m_sess;
    std::unique_ptr<INWClient> m_client;
    QMutex m_volumeLock;
};
