// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/ProjectOps.h"

#include "directory/ndk_u.h"
#include "main/ProjectRules.h"
#include "platform/core/Errors.h"
#include "platform/network/controls/NetworkBackend.h"
#include "settings/Settings.h"

#include <QDate>
#include <QStringList>

namespace {

// Adds the trustee without the facade's wait for a freshly made folder.
void AddTrusteeNow(TNDK& ndk, const QString& folder, const QString& trustee, const QString& rights)
{
    struct TRestore
    {
        TNDK& ndk;
        int delay;
        ~TRestore() { ndk.AddTrusteeDelayMs = delay; }
    } restore {ndk, ndk.AddTrusteeDelayMs};
    ndk.AddTrusteeDelayMs = 0;
    ndk.AddTrustee(folder, trustee, rights);
}

// Removes the empty folder this create made. Making it took C and A on the project root, removing
// it takes E on the folder itself, which the creator holds only as a member of the project's
// group: when refused, it grants itself E (A allows that) and tries once more; the assignment
// goes with the folder.
void RemoveOwnFolder(TNDK& ndk, const QString& folder)
{
    try {
        ndk.SetFolderFlags(folder, QStringLiteral("-DI -RI"));
    } catch (const std::exception&) {
        // The flags may never have been set; the removal tells whether they are in the way.
    }
    try {
        ndk.DeleteFolder(folder);
        return;
    } catch (const std::exception& refused) {
        const QString self = Settings().LoginName;
        try {
            AddTrusteeNow(ndk, folder, self, QStringLiteral("E"));
        } catch (const std::exception&) {
            throw EVelmoraError(ExceptionText(refused));
        }
    }
    try {
        ndk.DeleteFolder(folder);
    } catch (const std::exception&) {
        try {
            ndk.RemoveTrustee(folder, Settings().LoginName);
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
}

// What a create has made after its group, taken back in reverse order when a later step fails.
struct TCreateUndo
{
    TNDK& Ndk;
    QString Name;
    QString Group;
    QString Folder;
    bool Complete = false; // after Undo: nothing of the project is left
    bool Marked = false; // the group carries the create's marker

    // Undoes what can be undone and returns the failure's text followed by what was and was not.
    QString Undo(const QString& error)
    {
        QStringList undone;
        QStringList notUndone;
        const auto attempt = [&](const QString& what, const std::function<void()>& step) {
            try {
                step();
                undone << what;
                return true;
            } catch (const std::exception& e) {
                notUndone << what + QStringLiteral(": ") + ExceptionText(e);
                return false;
            }
        };
        const QString folderText = QStringLiteral("der Projektordner ") + Folder;
        // The folder did not exist before this create (it refuses an existing one), so any folder
        // there now is its own.
        bool folderGone = true;
        try {
            if (Ndk.FolderExists(Folder)) {
                if (Ndk.Backend().ListFolder(Folder).isEmpty()) {
                    // Its trustee assignments go with it.
                    folderGone = attempt(folderText, [&] { RemoveOwnFolder(Ndk, Folder); });
                } else {
                    folderGone = false;
                    notUndone << folderText + QStringLiteral(": er ist nicht mehr leer");
                }
            }
        } catch (const std::exception& e) {
            folderGone = false;
            notUndone << folderText + QStringLiteral(": ") + ExceptionText(e);
        }
        const QString groupText = QStringLiteral("die Gruppe ") + TNDK::FullNameToDN(Group);
        // The group goes only after the folder: its marker is how the next start finds a folder left
        // behind (a file server gone meanwhile) and takes it back.
        if (folderGone)
            attempt(groupText, [&] { Ndk.DeleteEntry(Group); });
        else
            notUndone << groupText + QStringLiteral(": bleibt, solange der Projektordner bleibt");
        Complete = notUndone.isEmpty();
        return CreateUndoneText(error, Name, undone, notUndone);
    }
};

const QString CreatingMarker = QStringLiteral("Velmora: wird angelegt von ");
const QString DeletingMarker = QStringLiteral("Velmora: wird gelöscht von ");

// The marker a create or delete writes to the group before its first step: the user's dotted
// login name (unique, unlike the short name) and the day.
QString Marker(TNDK& ndk, const QString& kind)
{
    return kind + TNDK::FullNameToDN(Settings().LoginName) + QStringLiteral(" am ")
        + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// The group add failed without a refusal: the server may have made the group and lost the answer.
// Asks again on a fresh request; a group there without a description (the create's first write)
// is this create's, the listed check having found none a moment before, and is taken back.
QString LostGroupAddText(TNDK& ndk, const QString& name, const QString& group, const QString& error)
{
    const QString dotted = TNDK::FullNameToDN(group);
    try {
        ndk.GetShortName(Settings().ProjectsOU); // reaches the directory, or throws
        bool exists = true;
        try {
            ndk.GetEntryClassName(group);
        } catch (const std::exception&) {
            exists = false;
        }
        if (!exists)
            return error + QStringLiteral("\r\rDie Gruppe ") + dotted + QStringLiteral(" wurde nicht angelegt.");
        const QString description = ndk.GetFieldValue(group, QStringLiteral("Description"));
        if (!description.isEmpty() && !description.startsWith(Marker(ndk, CreatingMarker)))
            return error + QStringLiteral("\r\rDie Gruppe ") + dotted
                + QStringLiteral(" existiert, wurde aber nicht von diesem Anlegen gemacht; sie bleibt.");
        TCreateUndo undo {ndk, name, group, Settings().ProjectRoot + QLatin1Char('\\') + name};
        return undo.Undo(error + QStringLiteral("\r\rDer Verzeichnisserver hat die Gruppe ") + dotted
                         + QStringLiteral(" trotzdem angelegt."));
    } catch (const std::exception& again) {
        return error + QStringLiteral("\r\rOb die Gruppe ") + dotted
            + QStringLiteral(" trotzdem angelegt wurde, ließ sich nicht feststellen (") + ExceptionText(again)
            + QStringLiteral("). Das Projekt ") + name
            + QStringLiteral(" ist vielleicht halb angelegt: der nächste Start räumt es auf oder zeigt es als "
                             "unvollständig.");
    }
}

// Finishes a delete that stopped part way: the folder goes when it is empty, otherwise it gets its
// protection back; then the group. Returns what is left, empty when nothing is.
QString FinishDelete(TNDK& ndk, const QString& group, const QString& folder)
{
    if (ndk.Backend().FolderExists(folder)) {
        if (BlockingFolderEntries(ndk.Backend().ListFolder(folder)) != 0) {
            ndk.SetFolderFlags(folder, Settings().FolderFlags);
            return QStringLiteral("Löschen abgebrochen: der Projektordner ist nicht leer");
        }
        ndk.SetFolderFlags(folder, QStringLiteral("-DI -RI"));
        ndk.DeleteFolder(folder);
    }
    ndk.DeleteEntry(group);
    return {};
}

} // namespace

TRefusal CreateProjectRefusal(TNDK& ndk, const QString& name, bool listed)
{
    const TSettings& s = Settings();
    if (!s.CanManageProjects)
        return {ManageRefusedText(s.ProjectRoot), TMsgDlgType::Error};
    // A pasted name has not passed the key filter; it becomes a directory name and a path.
    if (!IsValidProjectName(name))
        return {InvalidProjectNameText()};
    if (listed)
        return {QStringLiteral("Ein Projekt mit dem Namen ") + name + QStringLiteral(" existiert bereits")};
    // An existing folder is someone's: a new project must not take over its files and trustees.
    const QString folder = s.ProjectRoot + QLatin1Char('\\') + name;
    if (ndk.FolderExists(folder))
        return {FolderExistsText(folder)};
    return {};
}

QString CreateProject(TNDK& ndk, const QString& name, const QString& owner, int spaceKB,
                      const std::function<void(int)>& waitMs, const std::function<void(const QString&)>& progress,
                      const QStringList& members)
{
    const TSettings& s = Settings();
    const QString group = s.ProjectsOU + QLatin1Char('\\') + name;
    const QString folder = s.ProjectRoot + QLatin1Char('\\') + name;
    const QString creating = QStringLiteral("Projekt %1 wird angelegt …").arg(name);
    const QString ownerFullName = ndk.DNToFullName(owner);
    QStringList joining {ownerFullName};
    for (const QString& member : members)
        if (!joining.contains(member, Qt::CaseInsensitive))
            joining.append(member);
    progress(creating);
    // Where the network can, the marker, the owner and the members come with the group: one change.
    bool whole = false;
    try {
        whole = ndk.CreateWholeGroup(
            s.ProjectsOU, name, joining,
            {{QStringLiteral("Description"), Marker(ndk, CreatingMarker)}, {QStringLiteral("Owner"), ownerFullName}});
        if (!whole)
            ndk.CreateGroup(s.ProjectsOU, name);
    } catch (const std::exception& e) {
        // A refusal changed nothing; anything else may have been applied with its answer lost.
        if (IsRefusal(e))
            throw;
        throw EVelmoraError(LostGroupAddText(ndk, name, group, ExceptionText(e)));
    }
    TCreateUndo undo {ndk, name, group, folder};
    try {
        // The marker first, the final description last: a create stopped in between is known as one.
        if (!whole)
            ndk.SetFieldValue(group, QStringLiteral("Description"), Marker(ndk, CreatingMarker));
        undo.Marked = true;
        if (!whole)
            ndk.SetFieldValue(group, QStringLiteral("Owner"), ownerFullName);
        ndk.Backend().ForceDirectories(folder);
        ndk.SetFolderFlags(folder, s.FolderFlags);
        ndk.SetFolderOwner(folder, ownerFullName);
        const int wait = ndk.AddTrusteeDelayMs;
        if (wait > 0) {
            progress(creating + QStringLiteral(" warte auf das Verzeichnis"));
            // The facade would wait in AddTrustee; the caller waits its own way (a window stays painted).
            waitMs(wait);
        }
        AddTrusteeNow(ndk, folder, group, QStringLiteral("RWECMF"));
        if (wait > 0)
            progress(creating);
        if (!whole)
            for (const QString& member : std::as_const(joining))
                ndk.AddGroupMember(group, member);
        // Before any list shows it: only a complete project is listed and catalogued.
        if (spaceKB > 0)
            ndk.SetSpaceLimit(folder, spaceKB);
        ndk.SetFieldValue(group, QStringLiteral("Description"),
                          ProjectDescription(QDate::currentDate(), ndk.GetShortName(s.LoginName)));
        return ndk.GetShortName(ownerFullName);
    } catch (const std::exception& e) {
        QString text = undo.Undo(ExceptionText(e));
        if (!undo.Complete && undo.Marked)
            text += QStringLiteral("\r\r") + NextStartMendsText();
        if (IsRefusal(e))
            throw ERefusedError(text);
        throw EVelmoraError(text);
    }
}

QString NextStartMendsText()
{
    return QStringLiteral("Der nächste Start von Velmora nimmt zurück, was vom Projekt übrig ist.");
}

TRefusal DeleteProjectRefusal(TNDK& ndk, const QString& name, const QString& group, const QString& folder)
{
    const TSettings& s = Settings();
    if (!s.CanManageProjects)
        return {ManageRefusedText(s.ProjectRoot), TMsgDlgType::Error};
    if (!MayDeleteProject(s.LoginName, ndk.GetFieldValues(group, QStringLiteral("Owner")), s.AdministersProjects))
        return {DeleteRefusedText(), TMsgDlgType::Information};
    if (ndk.Backend().FolderExists(folder) && BlockingFolderEntries(ndk.Backend().ListFolder(folder)) != 0)
        return {FolderNotEmptyText(folder, name), TMsgDlgType::Error};
    return {};
}

void DeleteProject(TNDK& ndk, const QString& group, const QString& folder)
{
    const bool hasFolder = ndk.Backend().FolderExists(folder);
    // Both servers are asked before either changes: a folder removed and a group the directory
    // then keeps would leave a project without trustees, owner and limit.
    ndk.CheckDeleteEntry(group);
    if (hasFolder) {
        const QString rights = ndk.EffectiveRights(folder);
        if (!rights.contains(QLatin1Char('E'))
            || !(rights.contains(QLatin1Char('M')) || rights.contains(QLatin1Char('A'))))
            throw ERefusedError(
                QStringLiteral("Zugriff verweigert: zum Löschen des Projektordners %1 fehlt das Recht E "
                               "oder M (vorhanden: %2)")
                    .arg(folder, rights));
    }
    // From here on the group says it is being deleted, until it is gone.
    const QString description = ndk.GetFieldValue(group, QStringLiteral("Description"));
    ndk.SetFieldValue(group, QStringLiteral("Description"), Marker(ndk, DeletingMarker));
    if (hasFolder) {
        const QString flags = ndk.GetFolderFlags(folder);
        try {
            // Lifting the protection may be refused too (the file server's rules are its own).
            ndk.SetFolderFlags(folder, QStringLiteral("-DI -RI"));
            // The file server removes only an empty folder; a file never goes with it.
            ndk.DeleteFolder(folder);
        } catch (const std::exception& e) {
            // The project stays as it was: its description (or the next start would finish the
            // delete) and the folder's protection.
            try {
                ndk.SetFieldValue(group, QStringLiteral("Description"), description);
            } catch (const std::exception&) {
                // Then the next start restores the protection and names the project.
            }
            try {
                ndk.SetFolderFlags(folder, flags);
            } catch (const std::exception& restore) {
                throw EVelmoraError(ExceptionText(e) + QLatin1Char('\r') + QLatin1Char('\r')
                                    + QStringLiteral("Der Schutz des Ordners ") + folder + QStringLiteral(" (") + flags
                                    + QStringLiteral(") konnte nicht wiederhergestellt werden: ")
                                    + ExceptionText(restore));
            }
            throw;
        }
    }
    ndk.DeleteEntry(group);
}

void SetProjectOwner(TNDK& ndk, const QString& group, const QString& folder, const QString& ownerFullName,
                     bool addMember)
{
    if (addMember)
        ndk.AddGroupMember(group, ownerFullName);
    // The folder first: a file server that lets only privileged logins set an owner refuses before
    // the directory changed, and a login that could give the folder away can take it back when the
    // directory refuses (the group's new manager may be the only one left to write it).
    try {
        const QString before = ndk.GetFolderOwner(folder);
        ndk.SetFolderOwner(folder, ownerFullName);
        try {
            ndk.SetFieldValue(group, QStringLiteral("Owner"), ownerFullName);
        } catch (...) {
            if (!before.isEmpty()) {
                try {
                    ndk.SetFolderOwner(folder, before);
                } catch (const std::exception&) {
                    // The directory's refusal is the one to report.
                }
            }
            throw;
        }
    } catch (...) {
        if (addMember) {
            try {
                ndk.RemoveGroupMember(group, ownerFullName);
            } catch (const std::exception&) {
                // The refusal is the one to report; the member list shows what stayed.
            }
        }
        throw;
    }
}

bool IsProjectOwner(const QString& member, const QString& owner)
{
    return member.compare(owner, Qt::CaseInsensitive) == 0;
}

QString RemoveOwnerRefusedText()
{
    return QStringLiteral("Der Projekteigentümer kann nicht gelöscht werden !");
}

QString InterruptedText(const QString& description)
{
    if (description.startsWith(CreatingMarker))
        return QStringLiteral("Anlegen abgebrochen (") + description.mid(CreatingMarker.size()) + QLatin1Char(')');
    if (description.startsWith(DeletingMarker))
        return QStringLiteral("Löschen abgebrochen (") + description.mid(DeletingMarker.size()) + QLatin1Char(')');
    return {};
}

QString ProjectMissingText(const TProjectFacts& facts)
{
    QStringList missing;
    if (const QString interrupted = InterruptedText(facts.Description); !interrupted.isEmpty())
        missing << interrupted;
    if (!facts.HasOwner)
        missing << QStringLiteral("kein Eigentümer");
    else if (!facts.OwnerIsMember && facts.MemberCount > 0)
        missing << QStringLiteral("Eigentümer ist kein Mitglied");
    if (!facts.HasFolder)
        missing << QStringLiteral("kein Projektordner");
    if (facts.MemberCount == 0)
        missing << QStringLiteral("keine Mitglieder");
    return missing.join(QStringLiteral(", "));
}

QList<TIncompleteProject> FinishInterruptedProjects(TNDK& ndk)
{
    const TSettings& s = Settings();
    QList<TIncompleteProject> left;
    const QString filters = ndk.NWDir1().Filters();
    TNDSList groups;
    ndk.SetFilter(QStringLiteral("Group"));
    try {
        ndk.ListEntries(s.ProjectsOU, groups);
    } catch (...) {
        ndk.SetFilter(filters);
        throw;
    }
    ndk.SetFilter(filters);
    const QString self = TNDK::FullNameToDN(s.LoginName) + QStringLiteral(" am ");
    // Every group's description from one question where the network answers so; the owners too,
    // asked only once a group without description needs one.
    const auto descriptions = ndk.GroupAttributeValues(s.ProjectsOU, QStringLiteral("Description"));
    std::optional<QHash<QString, QStringList>> owners;
    const auto valueOf = [&](const std::optional<QHash<QString, QStringList>>& values, const QString& group,
                             const QString& attribute) {
        return values ? values->value(group).value(0) : ndk.GetFieldValue(group, attribute);
    };
    const auto ownerOf = [&](const QString& group) {
        if (descriptions && !owners)
            owners = ndk.GroupAttributeValues(s.ProjectsOU, QStringLiteral("Owner"));
        return valueOf(owners, group, QStringLiteral("Owner"));
    };
    for (const TNDSItem& item : groups) {
        const QString group = item.Object.EntryName;
        const QString description = valueOf(descriptions, group, QStringLiteral("Description"));
        const QString folder = s.ProjectRoot + QLatin1Char('\\') + item.Text;
        // A create stopped between the add and its marker leaves a group without description or
        // folder, owned by no one or (where the add names one) by its maker: named, not removed,
        // as the program cannot tell it from a group someone made by hand.
        if (description.isEmpty()) {
            const QString owner = ownerOf(group);
            if (owner.isEmpty() || (owner.compare(s.LoginName, Qt::CaseInsensitive) == 0 && !ndk.FolderExists(folder)))
                left.append({item.Text,
                             QStringLiteral("Gruppe ohne Beschreibung und Projektordner (Anlegen "
                                            "abgebrochen?)")});
            continue;
        }
        const bool creating = description.startsWith(CreatingMarker);
        if (!creating && !description.startsWith(DeletingMarker))
            continue;
        const QString by = description.mid((creating ? CreatingMarker : DeletingMarker).size());
        if (!by.startsWith(self, Qt::CaseInsensitive)) {
            left.append({item.Text, InterruptedText(description)});
            continue;
        }
        try {
            if (creating) {
                // A create is taken back: what it made is known, what it did not make yet is not.
                TCreateUndo undo {ndk, item.Text, group, folder};
                const QString text = undo.Undo(QStringLiteral("Anlegen abgebrochen"));
                if (!undo.Complete)
                    left.append({item.Text, text.split(QLatin1Char('\r')).mid(2).join(QStringLiteral("; ")), true});
            } else if (const QString rest = FinishDelete(ndk, group, folder); !rest.isEmpty()) {
                left.append({item.Text, rest, true});
            }
        } catch (const std::exception& e) {
            left.append({item.Text,
                         (creating ? QStringLiteral("Anlegen abgebrochen: ") : QStringLiteral("Löschen abgebrochen: "))
                             + ExceptionText(e),
                         true});
        }
    }
    return left;
}
