// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/ndk_u.h"

#include "platform/core/Errors.h"
#include "platform/core/MessageDlg.h"
#include "platform/network/controls/NetworkBackend.h"

#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <array>

namespace {

// The separator of every full name and UNC path handled below; the tree's "\\" after "NDS:" is two
// of these.
const QChar Backslash = QLatin1Char('\\');

// NWGetEffectiveRights reports this code for paths the user has no rights on; the value it
// leaves is used as it is.
constexpr int SilentRightsCode = 35240;

// The text before the n-th backslash (1-based); the whole text when it holds fewer.
QString BeforeNthBackslash(const QString& text, int n)
{
    // Counts only backslashes, so for n of zero or less no match is possible and the whole text
    // comes back. Example with n = 4 on "\\SRV\VOL\A\B": the backslashes sit at 0, 1, 5 and 9, so
    // the result is "\\SRV\VOL".
    int seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == Backslash && ++seen == n)
            return text.left(i);
    }
    return text;
}

// Upper case letter by letter. QString::toUpper() turns "ß" into "SS" and would name another
// folder than the one the client library finds by its real name.
QString UpperSameLength(const QString& text)
{
    // Each QChar is upper-cased on its own, so the result has exactly as many characters as the
    // input.
    QString upper = text;
    for (QChar& c : upper)
        c = c.toUpper();
    return upper;
}

// Looks up the folder entry of a UNC path after pointing the volume control at its volume.
// Callers hold the volume lock.
std::unique_ptr<INWFolderEntry> FolderEntry(INWVolAdm& volAdm, const QString& uncPath)
{
    // The volume control must point at the path's volume before FindEntry, so the two calls stay
    // in this order. The control keeps pointing there afterwards.
    volAdm.SetFullName(TNDK::ServerVolumeOf(uncPath));
    return volAdm.FindEntry(uncPath);
}

// The children of the entry's container, with the directory control pointed at the container.
std::unique_ptr<INWEntryChildren> ParentChildren(INWDir& dir, const QString& entry)
{
    // "NDS:\\T\O\U" gives the parent "NDS:\\T\O"; a name with no backslash has no container and is
    // refused.
    const qsizetype last = entry.lastIndexOf(Backslash);
    if (last < 0)
        throw EVelmoraError(QStringLiteral("\"%1\" ist kein vollständiger Verzeichnisname").arg(entry));
    const QString parent = entry.left(last);
    // The directory control is left pointing at the parent, so later calls on m_dir must set their
    // own name first.
    dir.SetFullName(parent);
    return dir.FindEntry(parent)->Children();
}

} // namespace

// A null backend throws before any control is made. Each control comes from the backend once and
// lives as long as the facade.
TNDK::TNDK(std::shared_ptr<INetworkBackend> backend, QObject* owner)
    : QObject(owner)
    , m_backend(std::move(backend))
{
    setObjectName(QStringLiteral("NDK"));
    if (!m_backend)
        throw EVelmoraError(QStringLiteral("Kein Netzwerk für NDK angegeben"));
    m_dir = m_backend->CreateDir();
    m_volAdm = m_backend->CreateVolAdm();
    m_usrGrp = m_backend->CreateUsrGrp();
    m_sess = m_backend->CreateSess();
    m_client = m_backend->CreateClient();
    AddTrusteeDelayMs = m_backend->ReplicationWaitMs();
    // The cache takes the directory control's current full name as given; TreeRoot cuts a name
    // only when the cache is empty.
    CachedTreeRoot = m_dir->FullName();
}

TNDK::~TNDK() = default;

INWDir& TNDK::NWDir1()
{
    return *m_dir;
}

INetworkBackend& TNDK::Backend()
{
    return *m_backend;
}

// ---- Names and paths ----

int TNDK::ClassCode(const QString& className)
{
    // The codes are matched by index with the names below. "ROOT" and "TOP" share code 6.
    static const std::array<QLatin1String, 11> classes = {
        QLatin1String("USER"),
        QLatin1String("ORGANIZATIONAL UNIT"),
        QLatin1String("GROUP"),
        QLatin1String("ORGANIZATION"),
        QLatin1String("ORGANIZATIONAL ROLE"),
        QLatin1String("ROOT"),
        QLatin1String("TOP"),
        QLatin1String("TREE"),
        QLatin1String("TEMPLATE"),
        QLatin1String("VOLUME"),
        QLatin1String("NDSCAT:MASTER CATALOG"),
    };
    static const std::array<int, 11> codes = {1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10};
    // Matching ignores letter case: "Group" becomes "GROUP" and gives 3. Any unknown class gives
    // 0.
    const QString upper = className.toUpper();
    for (size_t i = 0; i < classes.size(); ++i) {
        if (upper == classes[i])
            return codes[i];
    }
    return 0;
}

QString TNDK::FullNameToDN(const QString& name)
{
    if (name.isEmpty())
        return QString();
    // A name that already holds a dot is taken as a dotted name and returned unchanged.
    if (name.contains(QLatin1Char('.')))
        return name;
    QString s = name;
    // Everything up to and including the first "\\" goes, and then the tree.
    // "NDS:\\TREE\O\OU\User" becomes "O\OU\User".
    const qsizetype pair = s.indexOf(QLatin1String("\\\\"));
    if (pair >= 0)
        s.remove(0, pair + 2);
    // The first level is the tree, also in a name without "\\".
    const qsizetype first = s.indexOf(Backslash);
    if (first >= 0)
        s.remove(0, first + 1);
    // The appended backslash closes the last part, so the loop also takes "User".
    s.append(Backslash);
    QString result;
    qsizetype start = 0;
    for (qsizetype end = s.indexOf(Backslash); end >= 0; end = s.indexOf(Backslash, start)) {
        // Each part goes in front with a dot, so the order turns round: ".O", then ".OU.O", then
        // ".User.OU.O".
        result.prepend(s.mid(start, end - start)).prepend(QLatin1Char('.'));
        start = end + 1;
    }
    // Drops the leading dot, giving "User.OU.O". An empty first part, such as a doubled backslash
    // after the tree, leaves a trailing dot, which the next step cuts.
    result.remove(0, 1);
    if (result.endsWith(QLatin1Char('.')))
        result.chop(1);
    return result;
}

QString TNDK::DNToFullName(const QString& name)
{
    // A name with a backslash is already a full name and is returned as it is.
    if (name.contains(Backslash))
        return name;
    // The trailing dot closes the last part. A leading dot is dropped, so ".User.O" reads like
    // "User.O".
    QString s = name + QLatin1Char('.');
    if (s.startsWith(QLatin1Char('.')))
        s.remove(0, 1);
    QString built;
    qsizetype start = 0;
    for (qsizetype end = s.indexOf(QLatin1Char('.')); end >= 0; end = s.indexOf(QLatin1Char('.'), start)) {
        // "User.OU.O" builds "\User", then "\OU\User", then "\O\OU\User", and the tree root goes
        // in front.
        built.prepend(s.mid(start, end - start)).prepend(Backslash);
        start = end + 1;
    }
    return TreeRoot() + built;
}

QString TNDK::ServerVolumeOf(const QString& path)
{
    return BeforeNthBackslash(path, 4);
}

QString TNDK::ToUncPath(const QString& path)
{
    // A path already in UNC form is returned unchanged, without asking the client library.
    if (path.startsWith(QLatin1String("\\\\")))
        return path;
    QString s = path;
    s.remove(QLatin1Char(' '));
    s.replace(QLatin1Char('/'), Backslash);
    // Only the first ",\" loses its backslash. "NDS:\\TREE\O\SRV_VOL,\DIR" becomes
    // "NDS:\\TREE\O\SRV_VOL,DIR" and then, with the colon, "...SRV_VOL:DIR".
    const qsizetype commaSlash = s.indexOf(QLatin1String(",\\"));
    if (commaSlash >= 0)
        s.remove(commaSlash + 1, 1);
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    if (comma < 0)
        throw EVelmoraError(QStringLiteral("\"%1\" ist weder ein UNC-Pfad noch ein Volume-Pfad").arg(path));
    s[comma] = QLatin1Char(':');
    s.remove(0, 6); // "NDS:\\"
    s.remove(0, s.indexOf(Backslash) + 1); // the tree; nothing when there is no backslash
    // Removes the containers before the colon and stops at the first backslash after it.
    // "O\SRV_VOL:DIR\SUB" becomes "SRV_VOL:DIR\SUB".
    for (qsizetype b = s.indexOf(Backslash); b >= 0 && b < s.indexOf(QLatin1Char(':')); b = s.indexOf(Backslash))
        s.remove(0, b + 1); // the containers

    QString server;
    QString volume;
    QString dirPath;
    TNWConnHandle connection = 0;
    const int code = m_client->NWParsePath(s, server, connection, volume, dirPath);
    if (code != 0)
        throw EVelmoraError(
            QStringLiteral("Der Pfad \"%1\" lässt sich nicht auflösen (NWParsePath %2)").arg(path).arg(code));
    // The volume comes back as the volume object's name, server + separator + volume; its
    // separator becomes the backslash between server and volume.
    QString rest = volume + Backslash + dirPath;
    // With server "SRV", volume "SRV_DATA" and dirPath "PROJ", rest is "SRV_DATA\PROJ". Index 3
    // becomes a backslash and the result is "\\SRV\DATA\PROJ".
    const qsizetype n = server.size();
    // The check keeps the write at rest[n] inside the text. A volume name no longer than the
    // server name cannot carry the separator.
    if (n >= rest.size())
        throw EVelmoraError(
            QStringLiteral("Der Pfad \"%1\" liegt auf keinem Volume des Servers \"%2\"").arg(path, server));
    rest[n] = Backslash;
    return QLatin1String("\\\\") + rest;
}

QString TNDK::TreeRoot()
{
    // Cuts at the third backslash: "NDS:\\TREE\O" gives "NDS:\\TREE". The cut happens only while
    // the cache is empty.
    if (CachedTreeRoot.isEmpty())
        CachedTreeRoot = BeforeNthBackslash(m_dir->FullName(), 3);
    return CachedTreeRoot;
}

QString TNDK::GetShortName(const QString& fullName)
{
    // Repoints the shared directory control at fullName and leaves it there.
    m_dir->SetFullName(fullName);
    return m_dir->ShortName();
}

QString TNDK::EffectiveRightsText(int rights)
{
    static const struct
    {
        int bit;
        char letter;
    } order[] = {{NWRightRead, 'R'},   {NWRightWrite, 'W'},    {NWRightCreate, 'C'},       {NWRightErase, 'E'},
                 {NWRightModify, 'M'}, {NWRightFileScan, 'F'}, {NWRightAccessControl, 'A'}};
    QString text;
    // Letters appear in the fixed order R W C E M F A. Read plus file scan gives "R----F-".
    for (const auto& right : order)
        text.append(QLatin1Char((rights & right.bit) ? right.letter : '-'));
    return text;
}

void TNDK::SetTree(const QString& treeFullName)
{
    CachedTreeRoot = treeFullName;
    m_dir->SetFullName(treeFullName);
    // The session's default name is the tree's [Root] object, not the tree name itself.
    m_sess->SetDefaultFullName(treeFullName + QLatin1String("\\[Root]"));
    m_usrGrp->SetFullName(treeFullName);
}

// ---- Directory ----

void TNDK::SetFilter(const QString& classes)
{
    m_dir->SetFilters(classes);
}

void TNDK::ListEntries(const QString& container, TNDSList& list)
{
    m_dir->SetFullName(container);
    // The list is refreshed first and then fetched again, so the entries read come from the fresh
    // state. When there is no entries object, the list stays untouched.
    if (auto entries = m_dir->Entries())
        entries->Refresh();
    auto entries = m_dir->Entries();
    if (!entries)
        return;
    const int n = entries->Count();
    for (int i = 0; i < n; ++i) {
        TNDSItem item;
        // New items are appended; entries already in the list stay.
        item.Object.EntryName = entries->Item(i).FullName;
        item.Text = entries->Item(i).ShortName;
        list.append(item);
    }
}

QString TNDK::GetFieldValue(const QString& entry, const QString& attribute)
{
    m_dir->SetFullName(entry);
    try {
        const QVariant value = m_dir->Entry()->GetFieldValue(attribute);
        // A null value falls through to toString() and gives an empty text. A value that cannot
        // become text also gives empty, never a converted form.
        if (!value.isNull() && !value.canConvert<QString>())
            return QString();
        return value.toString();
    } catch (const std::exception&) {
        // A failed read is an empty value: callers treat a missing attribute as unset.
        return QString();
    }
}

QStringList TNDK::GetFieldValues(const QString& entry, const QString& attribute)
{
    m_dir->SetFullName(entry);
    try {
        return m_dir->Entry()->GetFieldValues(attribute);
    } catch (const std::exception&) {
        return {};
    }
}

void TNDK::SetFieldValue(const QString& entry, const QString& attribute, const QString& value)
{
    m_dir->SetFullName(entry);
    // SetFieldValue and Update go to the same entry object, so Update acts on the value just set.
    auto e = m_dir->Entry();
    e->SetFieldValue(attribute, value);
    e->Update();
}

void TNDK::DeleteEntry(const QString& entry)
{
    // The short name is read before ParentChildren moves the directory control to the parent.
    const QString shortName = GetShortName(entry);
    ParentChildren(*m_dir, entry)->Remove(shortName);
}

void TNDK::CheckDeleteEntry(const QString& entry)
{
    const QString shortName = GetShortName(entry);
    ParentChildren(*m_dir, entry)->CheckRemove(shortName);
}

namespace {
// A container with or without a trailing backslash gives one separator: "NDS:\\T\O" and "G" give
// "NDS:\\T\O\G".
QString ChildName(const QString& container, const QString& name)
{
    QString full = container;
    if (!full.endsWith(Backslash))
        full.append(Backslash);
    return full + name;
}
} // namespace

void TNDK::CreateGroup(const QString& container, const QString& name)
{
    // The user-and-group control must point at the container before Groups() is asked.
    m_usrGrp->SetFullName(container);
    m_usrGrp->Groups()->Add(ChildName(container, name));
}

bool TNDK::CreateWholeGroup(const QString& container, const QString& name, const QStringList& members,
                            const QList<std::pair<QString, QString>>& values)
{
    m_usrGrp->SetFullName(container);
    return m_usrGrp->Groups()->AddWhole(ChildName(container, name), members, values);
}

void TNDK::ListGroupMembers(const QString& group, TNDSList& list)
{
    m_usrGrp->SetFullName(group);
    auto members = m_usrGrp->FindGroup(group)->Members();
    const int n = members->Count();
    for (int i = 0; i < n; ++i) {
        const TNWMemberItem member = members->Item(i);
        TNDSItem item;
        item.Object.EntryName = member.FullName;
        item.Text = member.Text;
        list.append(item);
    }
}

int TNDK::GroupMemberCount(const QString& group)
{
    m_usrGrp->SetFullName(group);
    return m_usrGrp->FindGroup(group)->Members()->Count();
}

QHash<QString, int> TNDK::GroupMemberCounts(const QString& container)
{
    return m_backend->GroupMemberCounts(container);
}

QHash<QString, QStringList> TNDK::GroupMembers(const QString& container)
{
    return m_backend->GroupMembers(container);
}

std::shared_ptr<void> TNDK::HoldReads()
{
    m_backend->HoldReads(true);
    // The shared_ptr owns no object but carries a deleter, which lifts the hold when the last copy
    // is destroyed. It captures the backend pointer, so the backend outlives the facade if the
    // hold does.
    return std::shared_ptr<void>(nullptr, [backend = m_backend](void*) { backend->HoldReads(false); });
}

std::optional<QHash<QString, QStringList>> TNDK::GroupAttributeValues(const QString& container,
                                                                      const QString& attribute)
{
    return m_backend->GroupAttributeValues(container, attribute);
}

std::optional<QHash<QString, TSubfolderFacts>> TNDK::GetSubfolderFacts(const QString& folder, bool withLimits)
{
    // Paths in any other form return nullopt without a question to the backend.
    if (!folder.startsWith(QLatin1String("\\\\")))
        return std::nullopt;
    return m_backend->SubfolderFacts(folder, withLimits);
}

std::optional<bool> TNDK::MayCreateEntry(const QString& container, const QString& className)
{
    return m_backend->MayCreateEntry(container, className);
}

std::optional<bool> TNDK::MayWriteAttribute(const QString& entry, const QString& attribute)
{
    return m_backend->MayWriteAttribute(entry, attribute);
}

void TNDK::AddGroupMember(const QString& group, const QString& user)
{
    // Membership is added through the user's side and written with Update on that user object; the
    // group is not opened.
    auto u = m_usrGrp->FindUser(user);
    u->Memberships()->Add(group);
    u->Update();
}

bool TNDK::AddGroupMembers(const QString& group, const QStringList& users)
{
    m_usrGrp->SetFullName(group);
    return m_usrGrp->FindGroup(group)->AddMembers(users);
}

void TNDK::RemoveGroupMember(const QString& group, const QString& user)
{
    auto u = m_usrGrp->FindUser(user);
    u->Memberships()->Remove(group);
    u->Update();
}

QString TNDK::GetLoginName(int form)
{
    // Form 0 gives the dotted name, 1 the full name, 2 the last part. "NDS:\\T\O\USER" gives
    // "USER" in form 2; with no backslash, form 2 gives the whole name. Other forms give an empty
    // text.
    const QString name = m_sess->FindTree(TreeRoot())->LoginName();
    switch (form) {
    case 0:
        return FullNameToDN(name);
    case 1:
        return name;
    case 2:
        return name.mid(name.lastIndexOf(Backslash) + 1);
    default:
        return QString();
    }
}

void TNDK::ListConnections(TNDSList& list)
{
    auto connections = m_sess->Connections();
    const int n = connections->Count();
    for (int i = 0; i < n; ++i) {
        const TNWConnectionItem connection = connections->Item(i);
        TNDSItem item;
        item.Object.EntryName = connection.Path;
        item.Text = connection.VolumeName;
        list.append(item);
    }
}

QString TNDK::GetEntryClassName(const QString& entry)
{
    m_dir->SetFullName(entry);
    return m_dir->Entry()->ClassDescription()->ClassName();
}

// ---- Volumes and folders ----

TDateTime TNDK::GetFolderCreationDate(const QString& folder)
{
    // The lock covers the path conversion and the look-up, because both use the shared volume
    // control.
    QMutexLocker lock(&m_volumeLock);
    return FolderEntry(*m_volAdm, ToUncPath(folder))->CreationDate();
}

QString TNDK::GetFolderOwner(const QString& folder)
{
    QMutexLocker lock(&m_volumeLock);
    return FolderEntry(*m_volAdm, ToUncPath(folder))->Owner();
}

void TNDK::SetFolderOwner(const QString& folder, const QString& owner)
{
    QMutexLocker lock(&m_volumeLock);
    FolderEntry(*m_volAdm, ToUncPath(folder))->SetOwner(owner);
}

void TNDK::SetFolderFlags(const QString& folder, const QString& flags)
{
    // Markers match in any letter case. "+di -ri" sets Delete Inhibit and clears Rename Inhibit.
    const QString upper = flags.toUpper();
    QMutexLocker lock(&m_volumeLock);
    const QString p = ToUncPath(folder);
    m_volAdm->SetFullName(ServerVolumeOf(p));
    // Fixed order, one fresh look-up per marker: with both "+DI" and "-DI" the later write wins.
    if (upper.contains(QLatin1String("+DI")))
        m_volAdm->FindEntry(p)->SetDeleteInhibit(true);
    if (upper.contains(QLatin1String("-DI")))
        m_volAdm->FindEntry(p)->SetDeleteInhibit(false);
    if (upper.contains(QLatin1String("+RI")))
        m_volAdm->FindEntry(p)->SetRenameInhibit(true);
    if (upper.contains(QLatin1String("-RI")))
        m_volAdm->FindEntry(p)->SetRenameInhibit(false);
}

void TNDK::DeleteFolder(const QString& folder)
{
    QMutexLocker lock(&m_volumeLock);
    const QString p = ToUncPath(folder);
    QString sv = ServerVolumeOf(p);
    if (!sv.endsWith(Backslash))
        sv.append(Backslash);
    // Scans back to just after the last backslash. "\\SRV\VOL\A\B" gives the parent "\\SRV\VOL\A\"
    // and the name "B".
    qsizetype split = p.size();
    while (split > 1 && p.at(split - 1) != Backslash)
        --split;
    const QString parent = p.left(split); // keeps its trailing backslash
    const QString name = p.mid(split);
    // ServerVolumeOf of "\\SRV\VOL\" ends at its fourth backslash, so the control points at
    // "\\SRV\VOL".
    m_volAdm->SetFullName(ServerVolumeOf(sv));
    m_volAdm->FindEntry(parent)->Children()->Remove(name);
}

void TNDK::AddTrustee(const QString& folder, const QString& trustee, const QString& rights)
{
    QMutexLocker lock(&m_volumeLock);
    // The folder is looked up before the wait, and the lock is held through the wait and the add,
    // so other volume calls block meanwhile.
    auto entry = FolderEntry(*m_volAdm, ToUncPath(folder));
    // A group made a moment ago may not have reached the directory server the file server asks.
    if (AddTrusteeDelayMs > 0)
        QThread::msleep(static_cast<unsigned long>(AddTrusteeDelayMs));
    std::unique_ptr<INWTrustee> t;
    try {
        t = entry->Trustees()->Add(trustee, 0);
    } catch (const std::exception&) {
        // One failure is tolerated; the second reaches the caller.
        t = entry->Trustees()->Add(trustee, 0);
    }
    // The trustee is added with no rights and then given all of its rights in one SetAll.
    t->Rights()->SetAll(RightsFromLetters(rights));
}

QString TNDK::EffectiveRights(const QString& path)
{
    const auto show = [](const char* call, int code) {
        MessageDlg(QLatin1String(call) + QLatin1Char(' ') + QString::number(code), TMsgDlgType::Error,
                   TMsgDlgButtons::OK);
    };
    QString server;
    QString volume;
    QString dirPath;
    TNWConnHandle connection = 0;
    // The path is upper-cased letter by letter before parsing, keeping its length.
    int code = m_client->NWParsePath(UpperSameLength(path), server, connection, volume, dirPath);
    if (code != 0) {
        show("NWParsePath", code);
        // Every failure before the handle exists shows its code and gives "-------".
        return EffectiveRightsText(0);
    }
    TNWDirHandle handle = 0;
    code = m_client->NWAllocTemporaryDirectoryHandle(connection, 0, volume, handle);
    if (code != 0) {
        show("NWAllocTemporaryDirectoryHandle", code);
        return EffectiveRightsText(0);
    }
    quint16 value = 0;
    try {
        code = m_client->NWGetEffectiveRights(connection, handle, dirPath, value);
        // Any other nonzero code is shown, but the value read so far is still turned into text
        // below.
        if (code != 0 && code != SilentRightsCode)
            show("NWGetEffectiveRights", code);
    } catch (...) {
        // The temporary handle is released on both the throwing and the normal path.
        m_client->NWDeallocateDirectoryHandle(connection, handle);
        throw;
    }
    m_client->NWDeallocateDirectoryHandle(connection, handle);
    return EffectiveRightsText(value);
}

int TNDK::GetSpaceLimit(const QString& folder)
{
    QMutexLocker lock(&m_volumeLock);
    // The path is used as given, with no UNC conversion. This is the one volume call made from the
    // scan's worker, hence the lock.
    return FolderEntry(*m_volAdm, folder)->SpaceLimit();
}

TFolderFacts TNDK::GetFolderFacts(const QString& folder, bool withOwner, bool withLimit)
{
    QMutexLocker lock(&m_volumeLock);
    const QString unc = ToUncPath(folder);
    // One look-up serves every read below, so the entry is found only once per folder.
    const auto entry = FolderEntry(*m_volAdm, unc);
    TFolderFacts facts;
    if (withOwner)
        facts.Owner = entry->Owner();
    facts.Created = entry->CreationDate();
    // GetSpaceLimit takes the path as given, so another form of it would not find the folder.
    if (withLimit && unc == folder) {
        facts.SpaceLimitKB = entry->SpaceLimit();
        facts.SpaceLimitRead = true;
    }
    return facts;
}

void TNDK::SetSpaceLimit(const QString& folder, int limit)
{
    QMutexLocker lock(&m_volumeLock);
    FolderEntry(*m_volAdm, folder)->SetSpaceLimit(limit);
}

QString TNDK::GetFolderFlags(const QString& folder)
{
    QMutexLocker lock(&m_volumeLock);
    auto entry = FolderEntry(*m_volAdm, ToUncPath(folder));
    // Always one of four texts, such as "+DI -RI". SetFolderFlags accepts it back.
    return QLatin1String(entry->DeleteInhibit() ? "+DI " : "-DI ")
        + QLatin1String(entry->RenameInhibit() ? "+RI" : "-RI");
}

bool TNDK::FolderExists(const QString& folder)
{
    // Any entry of that name, in any letter case: the file server matches names so.
    return m_backend->FindItem(ToUncPath(folder)).has_value();
}

void TNDK::RemoveTrustee(const QString& folder, const QString& trustee)
{
    QMutexLocker lock(&m_volumeLock);
    // The lock covers the conversion, the look-up and the removal.
    FolderEntry(*m_volAdm, ToUncPath(folder))->Trustees()->Remove(trustee);
}
