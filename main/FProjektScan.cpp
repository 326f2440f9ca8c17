// SPDX-License-Identifier: GPL-3.0-or-later
// Starting and stopping the folder scans.
#include "main/FProjekt.h"

#include "platform/gui/Application.h"
#include "scan/FileScanThread.h"

#include <algorithm>

void TFProjekt::StartFolderScan()
{
    ReapFolderScans();
    auto scan = std::make_unique<TFileScanThread>(*NDK);
    scan->projects = ProjectList.Snapshot();
    if (ScanClock)
        scan->ProgressClock = ScanClock;
    connect(scan.get(), &TFileScanThread::Progress, this, Guard(this, &TFProjekt::SetScanProgress));
    // Queued from the worker: the object is deleted on this thread, after its body has returned.
    connect(scan.get(), &QThread::finished, this, Guard(this, &TFProjekt::ReapFolderScans), Qt::QueuedConnection);
    ScanThread = scan.get();
    SizeScanPanel();
    m_scans.push_back(std::move(scan));
    UpdateProjectListEntry();
    // One step above normal, as the scan is meant to run; systems that do not let a normal user
    // raise a thread's priority keep it at normal.
    ScanThread->start(QThread::HighPriority);
}

void TFProjekt::ReapFolderScans()
{
    // ScanThread stays alive until a later scan replaces it, so the field never dangles.
    std::erase_if(m_scans, [this](const std::unique_ptr<TFileScanThread>& scan) {
        return scan.get() != ScanThread && scan->isFinished();
    });
}

void TFProjekt::StopFolderScans()
{
    // Ask all first, then wait for each: the waits overlap instead of adding up. A scan that waits
    // for its progress to be shown is released by the request, so this cannot hang.
    for (const auto& scan : m_scans)
        scan->RequestStop();
    for (const auto& scan : m_scans)
        scan->wait();
    ScanThread = nullptr;
    m_scans.clear();
}
