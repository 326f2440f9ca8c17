// SPDX-License-Identifier: GPL-3.0-or-later
// Refreshing the catalogue from the network and clearing the details of a project gone.
#include "main/FProjekt.h"

#include "main/OwnerDraw.h"
#include "main/PageMitglied.h"
#include "main/PageOwner.h"
#include "platform/gui/Application.h"
#include "settings/Settings.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QThread>
#include <algorithm>

namespace {
// The statistics a scan measured stay valid for a project that is still there; only its space
// limit is taken from the new read when the catalogue read one.
void KeepStatistics(const TProject& old, TProject& fresh)
{
    if (!old.IsScanned() || old.FolderMissing || fresh.FolderMissing || !fresh.ClaimForScan())
        return;
    fresh.LastChange = old.LastChange;
    fresh.FolderCount = old.FolderCount;
    fresh.FileCount = old.FileCount;
    fresh.TotalSize = old.TotalSize;
    if (!fresh.SpaceLimitRead)
        fresh.SpaceLimitKB.store(old.SpaceLimitKB.load());
    fresh.SetScanned();
}
} // namespace

void TFProjekt::RefreshCatalogue()
{
    const QListWidgetItem* selected = SelectedProjectItem();
    const QString selectedGroup = selected ? EntryNameOf(selected) : QString();
    // No scan may go on writing into the records about to be replaced.
    StopFolderScans();
    QHash<QString, TProjectPtr> before;
    for (const TProjectPtr& project : ProjectList.Snapshot())
        before.insert(project->GroupFullName, project);
    BuildCatalogue();
    for (const TProjectPtr& project : ProjectList.Snapshot()) {
        if (const TProjectPtr old = before.value(project->GroupFullName))
            KeepStatistics(*old, *project);
    }
    int row = -1;
    for (int i = 0; ProjectCount > 0 && i < LBProjekte->count() && row < 0; ++i) {
        if (EntryNameOf(LBProjekte->item(i)).compare(selectedGroup, Qt::CaseInsensitive) == 0)
            row = i;
    }
    if (row >= 0) {
        LBProjekte->setCurrentRow(row);
        SelectedIndex = row;
        Guarded([this] { ShowProjectDetails(); });
    } else {
        // The project shown before is gone (or none was).
        ShowNoProject();
    }
    UpdateProjectListEntry();
    if (Settings().ShowInfo && !ProjectList.AllScanned())
        StartFolderScan();
    ShowDone(QStringLiteral("Projektliste aktualisiert: %1 Projekte").arg(ProjectCount));
}

void TFProjekt::RefreshCatalogueWithStatistics()
{
    RefreshCatalogue();
    if (ProjectList.AllScanned())
        return;
    if (!ScanThread || ScanThread->isFinished())
        StartFolderScan();
    QEventLoop scanning;
    // Queued from the scan's thread: it cannot arrive before the loop runs.
    connect(ScanThread, &QThread::finished, &scanning, &QEventLoop::quit);
    if (!ScanThread->isFinished())
        scanning.exec(QEventLoop::ExcludeUserInputEvents);
    UpdateProjectListEntry();
}

void TFProjekt::ShowNoProject()
{
    // No neighbour takes the place of a project gone, and nothing goes on describing it.
    LBProjekte->setCurrentRow(-1);
    LBProjekte->clearSelection();
    CurrentGroup.clear();
    tsProjMitglied->LBMember->clear();
    tsProjMitglied->laProjektName->setText(QStringLiteral("Projekt: "));
    tsOwner->ClearProject();
    ClearProjectDetails();
}

void TFProjekt::ClearProjectDetails()
{
    CurrentOwner.clear();
    laSpace->clear();
    laUsage->clear();
    laUsage->setToolTip(QString());
    laUsage->setStyleSheet(QString());
    laFileDate->clear();
    LaOwner->clear();
}

void TFProjekt::SizeScanPanel()
{
    QLabel* panel = StatusPanels[2];
    const QString widest = QStringLiteral("%1/%1").arg(ProjectList.Count());
    const int needed = panel->fontMetrics().horizontalAdvance(widest) + 2 * panel->frameWidth() + 8;
    panel->setFixedWidth(std::max(needed, kScanPanelWidth));
}
