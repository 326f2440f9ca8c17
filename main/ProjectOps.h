// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/MessageDlg.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TNDK;

// The network side of creating, changing and deleting a project, without widgets: the pages and
// the command line run the same steps in the same order, refuse with the same texts and take back a
// half-made project the same way. Questions are the caller's business; failures throw.

// Why something may not be done: the text and the kind of box the window shows it in. Empty when
// nothing stands in the way.
struct TRefusal
{
    QString Text;
    TMsgDlgType Type = TMsgDlgType::Warning;
    explicit operator bool() const { return !Text.isEmpty(); }
};

// The checks before a create, in the window's order: the "A" right on the project root, the
// name, a listed project of that name (listed: whether the caller lists one), an existing folder.
TRefusal CreateProjectRefusal(TNDK& ndk, const QString& name, bool listed);

// Creates group and folder for name owned by owner (dotted or full name), restricted to spaceKB
// (0 = none). When the group add fails without a refusal, the directory is asked again whether it
// made the group (an answer lost on the way back) and a group this create made is taken back; the
// text says what is left, or that the next start cleans up. waitMs waits before the trustee is added, as long as the
// facade asks (not called when it asks for no wait); progress gets the status text of each step. On a failure after the
// group exists, what was made is taken back and EVelmoraError (ERefusedError for a refusal) says
// what was and was not. Returns
// the owner's short name. members (full names) join the owner; where the network can, the group
// is added with its first description, owner and members in one change.
QString CreateProject(TNDK& ndk, const QString& name, const QString& owner, int spaceKB,
                      const std::function<void(int)>& waitMs, const std::function<void(const QString&)>& progress,
                      const QStringList& members = {});

// The checks before a delete: the "A" right, the owner rule, an empty folder.
// The last line of a create's message when the undo could not reach everything the group's marker
// lets the next start find.
QString NextStartMendsText();

TRefusal DeleteProjectRefusal(TNDK& ndk, const QString& name, const QString& group, const QString& folder);

// Removes the folder (when there) with its protection lifted, then the group. Asks the directory
// first whether the group may be deleted (without deleting it) and checks the rights E and M (or
// A) on the folder: a refusal throws before anything changes. The folder keeps its protection
// when it cannot be removed.
void DeleteProject(TNDK& ndk, const QString& group, const QString& folder);

// A project a create or delete left part done, and what is missing or left.
struct TIncompleteProject
{
    QString Name;
    QString Missing;
    // The logged-in user's own create or delete that could not be taken back or finished: worth a
    // message at start-up, unlike another user's, which only the lists show.
    bool Own = false;
    bool operator==(const TIncompleteProject&) const = default;
};

// A create marks its group "being created" (Description) before its first step after the add and
// writes the final description as its last; a delete marks the group "being deleted" before it
// removes anything. A marked group is a create or delete that stopped part way (process killed,
// network lost). Run by every start that logs in: the logged-in user's own marked creates are
// taken back, its deletes finished (a folder that is not empty stays, with its protection
// restored); returns the marked projects still there (another user's, or what could not be done)
// and bare groups (no owner, no description: a create stopped right after the add, whose maker
// cannot be told). Reads each project group's Description once, the Owner of one without.
QList<TIncompleteProject> FinishInterruptedProjects(TNDK& ndk);

// What a listed project lacks, for the lists: a create or delete marker in the group's description
// (by whom), no owner, an owner who is no member, no folder, no member; empty for a complete
// project. The group's trustee on the folder is not read (the volume lists no trustees).
struct TProjectFacts
{
    QString Description;
    bool HasOwner = true;
    bool OwnerIsMember = true;
    bool HasFolder = true;
    int MemberCount = 0;
};
QString ProjectMissingText(const TProjectFacts& facts);
// The create or delete a group's description says is under way ("Anlegen abgebrochen (by whom)"),
// empty when it says none.
QString InterruptedText(const QString& description);

// Writes a new owner to the group and the folder. addMember: she is no member yet (the caller knows
// the members it shows) and becomes one first, while the user still manages the group; when the
// hand-over then fails she is taken out again, so that a refusal leaves the project as it was.
void SetProjectOwner(TNDK& ndk, const QString& group, const QString& folder, const QString& ownerFullName,
                     bool addMember);

// Whether member is the project's owner (directory names ignore letter case), and the refusal to
// remove it.
bool IsProjectOwner(const QString& member, const QString& owner);
QString RemoveOwnerRefusedText();
