// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TNDK;
class TProject;
class TProjectList;

// One project as the report reads it.
struct TReportProject
{
    QString Name;
    QString Group; // full name
    QString OwnerAttribute; // the group's "Owner", full name or empty
    QString Owner; // short name shown (the folder's owner when the group has none)
    QString Created; // yyyy-MM-dd
    QString Folder; // UNC path
    bool FolderMissing = false;
    int SpaceLimitKB = 0;
};

struct TReportOptions
{
    int Days = 365;
    int ThresholdPercent = 90;
    QDateTime Now = QDateTime::currentDateTime();
};

// A row names the project (or the folder, for a folder without a group); what does not apply to
// its section stays empty (-1 for numbers).
struct TReportRow
{
    QString Name;
    QString Owner;
    QString Created;
    int FileCount = -1;
    qint64 SizeBytes = -1;
    QString LastChange;
    int SpaceLimitKB = -1;
    int UsedPercent = -1;
    QString Folder;
    QString Reason;
};

struct TReportSection
{
    // Stable: empty, stale, owner_missing, over_limit, group_without_folder, folder_without_group,
    // and incomplete (only when it has rows).
    QString Key;
    QString Title;
    QList<TReportRow> Rows;
};

// The year-end review of the projects the user sees. stats[i] holds the folder statistics of
// projects[i], already measured by the scan (its SpaceLimitKB is the limit the scan read).
// Reads the directory for owners and, for a user who sees every project, the groups of the
// projects container and the folders under the project root; throws what those reads throw.
QList<TReportSection> BuildReport(TNDK& ndk, const QList<TReportProject>& projects, const QList<const TProject*>& stats,
                                  const TReportOptions& options);

// The report over the window's catalogue, whose records are all scanned: one "Owner" read per
// project, no second scan.
QList<TReportSection> BuildReport(TNDK& ndk, const TProjectList& catalogue, const TReportOptions& options);

// The newest file time as yyyy-MM-ddTHH:mm:ss local time; empty when the folder holds no file.
QString LastChangeText(const TProject& project);
// The share of the limit the files take, truncated; -1 without a limit.
int UsedPercent(const TProject& project);

// The report's table as people read it (window, printout, spreadsheet): nine cells per row,
// German dates and numbers, empty where a value does not apply.
inline constexpr int ReportColumnCount = 9;
QStringList ReportHeads();
QStringList ReportRowTexts(const TReportRow& row);
// "Leere Projekte (3)": the section's title with its row count.
QString ReportSectionCaption(const TReportSection& section);
// "Jahresabschluss-Bericht <name> <place>".
QString ReportTitleText(const QString& institutionName, const QString& institutionPlace);
