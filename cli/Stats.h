// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/YearEndReport.h"
#include "main/Catalogue.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class TNDK;

// What the scan needs to know of one project before it measures it.
struct TStatsInput
{
    QString Name;
    QString GroupFullName;
    QString Folder; // UNC path
    bool FolderMissing = false;
    int SpaceLimitKB = 0; // already read with the folder's facts
};

// Measures the folders with the window's own scan, on its worker thread, and waits for it: the
// numbers are those the window's project list shows. Progress ("Projekt 3 von 17") goes to
// stderr only when it is a terminal. The records come back in the order of `projects`, scanned.
QList<TProjectPtr> ScanStatistics(TNDK& ndk, const QList<TStatsInput>& projects);

// The statistics fields of `list` (README.md): names, JSON values and CSV cells.
const QStringList& StatsFieldNames();
void AddStatsJson(QJsonObject& object, const TProject& project);
QStringList StatsCsvCells(const TProject& project);
// The table's extra columns for people.
QStringList StatsTableHeads();
QStringList StatsTableCells(const TProject& project);
