// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "main/Catalogue.h"
#include "platform/core/DateTime.h"

#include <QList>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QSocketNotifier;
class TNDK;

// The folder scan: measures the project folder of every record in `projects` (files, sub-folders,
// bytes, newest file time, space limit) and publishes each record by setting its Scanned flag last.
// Records already scanned, or taken by another running scan, are passed over. After each entry the
// text "i/n" goes to the main thread through Progress, and the worker waits until it has been shown.
//
// Ownership and threads: the creator (on the main thread) owns the object and sets `projects`
// before start(); the records are shared, so deleting them from the catalogue meanwhile is safe.
// The facade must outlive the scan; the worker calls only its thread-safe Backend().WalkTree and
// GetSpaceLimit, the latter only when the record does not hold the limit already (SpaceLimitRead).
// RequestStop and the destructor belong to the main thread; the destructor stops and waits, and
// never blocks on a pending progress hand-over (the stop releases it).
//
// Counting: names beginning with "." are skipped with all they hold; every other folder below the
// project folder counts once, whether it can be listed or not; every other entry is a file whose
// size and modification time come from its folder's listing (files are never opened; symbolic
// links are measured themselves, not followed). Entries that vanish or cannot be examined during
// the walk are passed over. A stop during a project leaves that record unscanned.
class TFileScanThread : public QThread
{
    Q_OBJECT
public:
    explicit TFileScanThread(TNDK& ndk, QObject* parent = nullptr);
    ~TFileScanThread() override;

    // The catalogue as it was when the scan was created.
    QList<TProjectPtr> projects;

    // Asks the scan to stop before the next project, folder or entry; also cancels a progress
    // hand-over the worker is waiting for. Main thread.
    void RequestStop();
    bool StopRequested() const { return m_stopRequested.load(std::memory_order_relaxed); }

signals:
    // On the main thread, once per catalogue entry: "3/17".
    void Progress(const QString& text);

protected:
    void run() override;

private:
    void Execute();
    void ScanProject(int index);
    void ScanFolder(const QString& path);
    void CountFile(qint64 size, qint64 mtimeMs);
    void ShowProgress();
    void DeliverProgress();

    TNDK& m_ndk;

    // Where the scan stands and the working totals of the project in hand.
    qint32 CurrentIndex = 0;
    qint32 EntryCount = 0;
    qint32 FolderCount = 0;
    qint32 FileCount = 0;
    qint64 TotalSize = 0;
    // The newest file time, kept as milliseconds since the epoch in local and in universal time:
    // the local value decides (as the date-time values compare), the universal one converts once.
    bool m_hasLastChange = false;
    qint64 m_lastChangeLocalMs = 0;
    qint64 m_lastChangeUtcMs = 0;
    qint64 m_newestUtcMs = 0;

    struct TOffsetCache;
    std::unique_ptr<TOffsetCache> m_offsets;

    std::atomic<bool> m_stopRequested {false};
    // The progress hand-over: the worker leaves the index of hand-over n and waits until m_shown
    // reaches n or a stop. Only numbers cross under this lock; the main thread makes the text.
    int m_wakeFd = -1;
    QSocketNotifier* m_wake = nullptr; // on the creating thread; the worker writes m_wakeFd
    std::mutex m_handoffLock;
    std::condition_variable m_handoffDone;
    bool m_handoffStop = false;
    qint32 m_pendingIndex = 0;
    quint64 m_posted = 0;
    quint64 m_shown = 0;
};
