// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

class TNDK;
class TProjectList;

// velmora-cli export: the project and member lists as the window's list export writes them, with
// the same rows, order, heads and sheet layout (lists/ListExport.h) and the INI file's school
// name and place; "Stand" is today.

// A listed project: its short name, the group's full name and its Owner attribute.
struct TExportProject
{
    QString Name;
    QString Group;
    QString OwnerAttribute;
};

// Adds a catalogue record per project as the main window reads it: owner's short name (the
// folder's owner when the group names none), the folder's date, a missing folder marked, and the
// space limit. The folder statistics are not counted: they stay 0, so folders, files and size
// read 0 and the last change is empty.
void AddCatalogueRecords(TNDK& ndk, const QList<TExportProject>& projects, TProjectList& catalogue);

// Writes the project list of the catalogue, in catalogue order, to path.
void WriteProjectListFile(TNDK& ndk, const TProjectList& catalogue, const QString& path);

// Writes the member list of one project to path; ownerName is the catalogue's owner short name.
void WriteMemberListFile(TNDK& ndk, const QString& projectName, const QString& group, const QString& ownerName,
                         const QString& path);
