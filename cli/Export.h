// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <functional>

class TNDK;
class TProjectList;

// velmora-cli export: the project and member lists as the window's list export writes them, with
// the same rows, order, heads and sheet layout (lists/ListExport.h) and the INI file's school
// name and place; "Stand" is today. The output file's suffix picks the format as the window's
// save dialog does (.xls, .xlsx, .ods, .csv); main.cpp refuses any other before.

// A listed project: its short name, the group's full name and its Owner attribute.
struct TExportProject
{
    QString Name;
    QString Group;
    QString OwnerAttribute;
};

// Runs write(), which writes the file at path. When the file cannot be written (any format), ends
// the run as a plain error, not one of the network: "Datei kann nicht erstellt werden. PATH: CAUSE".
void WriteFileOrFail(const QString& path, const std::function<void()>& write);

// Adds a catalogue record per project as the main window reads it: owner's short name (the
// folder's owner, as the facade names it, when the group names none), the folder's date, a missing
// folder marked, and the space limit. Statistics are left to CountFolderStatistics.
void AddCatalogueRecords(TNDK& ndk, const QList<TExportProject>& projects, TProjectList& catalogue);

// Counts folders, files, size and last change of every record with the window's scan (as `list`
// does), so that the list is the one the window opens once its scan is through.
void CountFolderStatistics(TNDK& ndk, TProjectList& catalogue);

// Writes the project list of the catalogue, in catalogue order, to path. A file that cannot be
// written throws std::runtime_error naming path and the cause (as the .xls writer's failure).
void WriteProjectListFile(TNDK& ndk, const TProjectList& catalogue, const QString& path);

// Writes the member list of one project to path; ownerName is the catalogue's owner short name.
void WriteMemberListFile(TNDK& ndk, const QString& projectName, const QString& group, const QString& ownerName,
                         const QString& path);
