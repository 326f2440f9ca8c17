// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/ProjectOps.h"

#include "directory/ndk_u.h"
#include "main/ProjectRules.h"
#include "platform/core/Errors.h"
#include "platform/network/controls/NetworkBackend.h"
#include "settings/Settings.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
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
    bool TrusteeAdding = false; // the trustee may exist from here on

    // Undoes what can be undone and returns the failure's text followed by what was and was not.
    QString Undo(const QString& error)
    {
        QStringList undone;
        QStringList notUndone;
        const auto attempt = [&](const QString& what, const std::function<void()>& step) {
            try {
                step();
                undone << what;
            } catch (const std::exception& e) {
                notUndone << what + QStringLiteral(": ") + ExceptionText(e);
            }
        };
        const QString folderText = QStringLiteral("der Projektordner ") + Folder;
        // The folder did not exist before this create (it refuses an existing one), so any folder
        // there now is its own.
        try {
            if (Ndk.FolderExists(Folder)) {
                const QDir local(Ndk.Backend().LocalPath(Folder));
                if (local.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                    // Its trustee assignments go with it.
                    attempt(folderText, [&] { RemoveOwnFolder(Ndk, Folder); });
                } else {
                    notUndone << folderText + QStringLiteral(": er ist nicht mehr leer");
                    if (TrusteeAdding)
                        attempt(QStringLiteral("die Trustee-Zuweisung der Gruppe auf ") + Folder,
                                [&] { Ndk.RemoveTrustee(Folder, Group); });
                }
            }
        } catch (const std::exception& e) {
            notUndone << folderText + QStringLiteral(": ") + ExceptionText(e);
        }
        attempt(QStringLiteral("die Gruppe ") + TNDK::FullNameToDN(Group), [&] { Ndk.DeleteEntry(Group); });
        return CreateUndoneText(error, Name, undone, notUndone);
    }
};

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
                      const std::function<void(int)>& waitMs, const std::function<void(const QString&)>& progress)
{
    const TSettings& s = Settings();
    const QString group = s.ProjectsOU + QLatin1Char('\\') + name;
    const QString folder = s.ProjectRoot + QLatin1Char('\\') + name;
    const QString creating = QStringLiteral("Projekt %1 wird angelegt …").arg(name);
    progress(creating);
    ndk.CreateGroup(s.ProjectsOU, name);
    TCreateUndo undo {ndk, name, group, folder};
    try {
        const QString ownerFullName = ndk.DNToFullName(owner);
        ndk.SetFieldValue(group, QStringLiteral("Owner"), ownerFullName);
        ndk.SetFieldValue(group, QStringLiteral("Description"),
                          ProjectDescription(QDate::currentDate(), ndk.GetShortName(s.LoginName)));
        ndk.Backend().ForceDirectories(folder);
        ndk.SetFolderFlags(folder, s.FolderFlags);
        ndk.SetFolderOwner(folder, ownerFullName);
        undo.TrusteeAdding = true;
        const int wait = ndk.AddTrusteeDelayMs;
        if (wait > 0) {
            progress(creating + QStringLiteral(" warte auf das Verzeichnis"));
            // The facade would wait in AddTrustee; the caller waits its own way (a window stays painted).
            waitMs(wait);
        }
        AddTrusteeNow(ndk, folder, group, QStringLiteral("RWECMF"));
        if (wait > 0)
            progress(creating);
        ndk.AddGroupMember(group, ownerFullName);
        // Before any list shows it: only a complete project is listed and catalogued.
        if (spaceKB > 0)
            ndk.SetSpaceLimit(folder, spaceKB);
        return ndk.GetShortName(ownerFullName);
    } catch (const std::exception& e) {
        throw EVelmoraError(undo.Undo(ExceptionText(e)));
    }
}

TRefusal DeleteProjectRefusal(TNDK& ndk, const QString& name, const QString& group, const QString& folder)
{
    const TSettings& s = Settings();
    if (!s.CanManageProjects)
        return {ManageRefusedText(s.ProjectRoot), TMsgDlgType::Error};
    if (!MayDeleteProject(s.LoginName, ndk.GetFieldValues(group, QStringLiteral("Owner")), s.AdministersProjects))
        return {DeleteRefusedText(), TMsgDlgType::Information};
    if (BlockingFolderEntries(ndk.Backend().LocalPath(folder)) != 0)
        return {FolderNotEmptyText(folder, name), TMsgDlgType::Error};
    return {};
}

void DeleteProject(TNDK& ndk, const QString& group, const QString& folder)
{
    if (QFileInfo(ndk.Backend().LocalPath(folder)).isDir()) {
        const QString flags = ndk.GetFolderFlags(folder);
        ndk.SetFolderFlags(folder, QStringLiteral("-DI -RI"));
        try {
            // The file server removes only an empty folder; a file never goes with it.
            ndk.DeleteFolder(folder);
        } catch (const std::exception& e) {
            // The folder stays: it keeps the protection it had.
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

void SetProjectOwner(TNDK& ndk, const QString& group, const QString& folder, const QString& ownerFullName)
{
    ndk.SetFieldValue(group, QStringLiteral("Owner"), ownerFullName);
    ndk.SetFolderOwner(folder, ownerFullName);
}

bool IsProjectOwner(const QString& member, const QString& owner)
{
    return member.compare(owner, Qt::CaseInsensitive) == 0;
}

QString RemoveOwnerRefusedText()
{
    return QStringLiteral("Der Projekteigentümer kann nicht gelöscht werden !");
}
