// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/LocalFolders.h"

#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

class TNDK;

// What the pages that create, change and delete projects decide without widgets.

// A project name is a group's short name and a folder's name at once: 1 to 20 of the letters
// A-Z and a-z, the digits and "_". Nothing else ever reaches the directory or a path.
constexpr int MaxProjectNameLength = 20;
bool IsValidProjectName(const QString& name);
// The warning for a name that is not one (a pasted name bypasses the key filter).
QString InvalidProjectNameText();

// The character a key typed into the name field inserts: a blank becomes "_"; backspace, the
// digits, the letters A-Z and a-z and "_" pass; anything else yields a null QChar (discarded).
QChar ProjectNameKey(QChar typed);

// The line under the name field: the name the project gets and, when the key filter left out
// characters (droppedKeys, and any in a pasted name) or turned blanks into "_", which ones. Empty
// while nothing is typed.
QString ProjectNamePreviewText(const QString& field, const QString& droppedKeys, bool blankReplaced);

// The group's "Description": "angelegt am <date> von <login short name> mit Velmora".
QString ProjectDescription(const QDate& today, const QString& loginShortName);

// The question before a project is created; lines separated by a carriage return.
QString CreateProjectQuestion(const QString& name, const QString& owner, bool noRestriction, int megabytes);

// The largest value the space spin edits offer: their value times 1024 must fit a KB count.
constexpr int MaxSpaceMegabytes = 0x7fffffff / 1024;

// The restriction in KB the pages write: 0 (none) when the box "keine Platzbeschränkung" is
// ticked or the value is 0 or below. Throws EIntOverflow when the KB count does not fit.
int SpaceLimitKB(bool noRestriction, int megabytes);

// How a page sets its space controls for a project or a new one.
struct TSpaceControls
{
    bool NoRestriction = true; // the box "keine Platzbeschränkung im Projektordner"
    bool BoxEnabled = true;
    int Megabytes = 0; // the spin edit's value
    bool Bounded = false; // whether Maximum applies; otherwise MaxSpaceMegabytes
    int Maximum = 0; // MB
    // 1 where a user must keep a restriction: 0 MB would write "no restriction" past the locked box.
    int Minimum = 0;

    bool operator==(const TSpaceControls&) const = default;
};

// The new-project page: the configured limit (KB) is every creator's default; for a user
// without CanEditSettings it is also the maximum and cannot be switched off.
TSpaceControls NewProjectSpace(bool canEditSettings, int configuredKB);

// The change page for a project restricted to limitKB (0 = none), shown in whole MB rounded up so
// that a restriction below one MB does not read as none. A user with CanEditSettings may
// set any value or lift the restriction. Anyone else may keep a restriction within the larger of
// the current and the configured limit but not lift it, and may put a restriction of at most the
// configured limit on an unrestricted project (any value when none is configured). The result
// depends only on the arguments, never on the project shown before.
TSpaceControls ChangeProjectSpace(bool canEditSettings, int configuredKB, int limitKB);

// The refusal of the create, change and delete handlers for a user without the "A" right on the
// project root (the pages are hidden from such a user; this is the handlers' own check).
QString ManageRefusedText(const QString& projectRoot);

// The refusal to create a project whose folder exists already: its files and trustees are not the
// new project's to take over.
QString FolderExistsText(const QString& folder);

// The message of a create that failed after its group was made: the failure's text, then what was
// undone and what could not be (each a line of its own), lines separated by a carriage return.
QString CreateUndoneText(const QString& error, const QString& name, const QStringList& undone,
                         const QStringList& notUndone);

// Who sees every project and who administers projects (sees and may delete any). Without an
// administrators' group the full login name decides, tree and containers included, letter case
// ignored: "DIENSTE" in it sees every project, "ADMIN" administers. With a group, membership in it
// decides both and the name nothing.
struct TAdministration
{
    bool SeesAll = false;
    bool Administers = false;
};
TAdministration AdministrationByName(const QString& loginName);
TAdministration AdministrationByMembership(bool member);
// Settings().SeeAllProjects and AdministersProjects for the logged-in user: asks the network for
// the members of Settings().AdminGroup when one is set.
void SetAdministration(TNDK& ndk);

// Whether the rights on the project root let the user manage projects: C makes project folders,
// and A can give C.
bool MayManageProjects(const QString& rootRights);
// The same, and the directory does not refuse the user a new group in the projects container
// (directoryAllows: its answer, nullopt where it cannot tell): never more than the server grants.
bool MayManageProjects(const QString& rootRights, std::optional<bool> directoryAllows);

// Whether the logged-in user may delete a project whose group names owner: the owner itself
// (letter case counts) or an administrator of projects.
bool MayDeleteProject(const QString& loginName, const QString& owner, bool administrator);
// The same for a group with several owners: each of them may.
bool MayDeleteProject(const QString& loginName, const QStringList& owners, bool administrator);

// The question before a hand-over (short names): says when the new owner replaces several, and
// when the user loses the project with it (keepsProject false: neither owner afterwards nor an
// administrator of projects).
QString HandOverQuestion(const QString& project, const QStringList& owners, const QString& newOwner, bool keepsProject);
// Whether the window asks before the hand-over: it replaces several owners or takes the project away.
bool AsksBeforeHandOver(const QStringList& owners, bool keepsProject);
QString DeleteRefusedText();

// Entries of a folder's listing that keep a project from being deleted: every file (hidden ones
// included, links too) and every sub-folder whose name does not begin with ".".
int BlockingFolderEntries(const QList<TFolderItem>& entries);

// The six-line message for a project folder that still holds entries.
QString FolderNotEmptyText(const QString& folder, const QString& name);
QString DeleteProjectQuestion(const QString& name);
