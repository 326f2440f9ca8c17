// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTextStream>

class TNDK;

// One project as `list` reads it, handed to the report.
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
    QString Key; // stable: empty, stale, owner_missing, over_limit, group_without_folder, folder_without_group
    QString Title;
    QList<TReportRow> Rows;
};

// The year-end review of the projects the user sees, their folders measured by the window's scan.
// Folders without a group are looked for only by a user who sees every project.
QList<TReportSection> BuildReport(TNDK& ndk, const QList<TReportProject>& projects, const TReportOptions& options);

void WriteReportTable(const QList<TReportSection>& report, QTextStream& out);
void WriteReportJson(const QList<TReportSection>& report, QTextStream& out);
void WriteReportCsv(const QList<TReportSection>& report, QTextStream& out);
