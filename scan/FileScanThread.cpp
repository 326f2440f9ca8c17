// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/FileScanThread.h"

#include "directory/ndk_u.h"
#include "platform/core/Errors.h"
#include "platform/network/controls/NetworkBackend.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimeZone>
#include <algorithm>
#include <ctime>
#include <limits>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

// No zone's offset from UTC swings by more than this (the largest known jump is a whole day), so a
// file older than the newest one seen by more than this cannot have the newer local time.
constexpr qint64 kMaxOffsetSwingMs = 2 * 86400 * qint64(1000);

// 1899-12-30 00:00, the date-time value 0, in milliseconds since 1970-01-01 on the same clock.
constexpr qint64 kDateTimeZeroMs = qint64(-25569) * 86400 * 1000;

} // namespace

// Local time of file times without a time-zone look-up per file: the zone's offsets between its
// transitions, from 1970 to a few years ahead, built on the creating thread so that the worker
// never enters Qt's time-zone caches. Times outside that span ask the C library.
struct TFileScanThread::TOffsetCache
{
    std::vector<qint64> fromMs; // sorted starts of the spans
    std::vector<qint64> offsetMs;
    qint64 rangeFromMs = 0;
    qint64 rangeToMs = 0;

    TOffsetCache()
    {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QDateTime from(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime to = QDateTime::currentDateTimeUtc().addYears(5);
        rangeFromMs = from.toMSecsSinceEpoch();
        rangeToMs = to.toMSecsSinceEpoch();
        fromMs.push_back(rangeFromMs);
        offsetMs.push_back(qint64(zone.offsetFromUtc(from)) * 1000);
        if (zone.hasTransitions()) {
            for (const QTimeZone::OffsetData& t : zone.transitions(from, to)) {
                const qint64 at = t.atUtc.toMSecsSinceEpoch();
                if (at <= fromMs.back())
                    offsetMs.back() = qint64(t.offsetFromUtc) * 1000;
                else {
                    fromMs.push_back(at);
                    offsetMs.push_back(qint64(t.offsetFromUtc) * 1000);
                }
            }
        }
    }

    qint64 LocalMs(qint64 utcMs) const
    {
        if (utcMs < rangeFromMs || utcMs >= rangeToMs) {
            const time_t secs = static_cast<time_t>(utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000);
            tm parts {};
            return ::localtime_r(&secs, &parts) ? utcMs + qint64(parts.tm_gmtoff) * 1000 : utcMs;
        }
        const auto span = std::upper_bound(fromMs.begin(), fromMs.end(), utcMs) - 1;
        return utcMs + offsetMs[static_cast<std::size_t>(span - fromMs.begin())];
    }
};

TFileScanThread::TFileScanThread(TNDK& ndk, QObject* parent)
    : QThread(parent)
    , m_ndk(ndk)
    , m_offsets(std::make_unique<TOffsetCache>())
{
    setObjectName(QStringLiteral("TFileScanThread"));
    // The worker wakes this thread through an event counter rather than a queued call, so that it
    // never enters Qt's event queue (whose locking ThreadSanitizer cannot see into).
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        throw EVelmoraError(QStringLiteral("Die Ordnerstatistik kann nicht gestartet werden"));
    m_wake = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
    connect(m_wake, &QSocketNotifier::activated, this, &TFileScanThread::DeliverProgress);
}

TFileScanThread::~TFileScanThread()
{
    RequestStop();
    wait();
    {
        // Pairs with the lock that ends run(): QThread's own wait is invisible to ThreadSanitizer.
        std::lock_guard lock(m_handoffLock);
    }
    delete m_wake;
    ::close(m_wakeFd);
}

void TFileScanThread::RequestStop()
{
    m_stopRequested.store(true, std::memory_order_relaxed);
    requestInterruption();
    {
        std::lock_guard lock(m_handoffLock);
        m_handoffStop = true;
    }
    m_handoffDone.notify_all();
}

void TFileScanThread::run()
{
    Execute();
    std::lock_guard lock(m_handoffLock);
}

void TFileScanThread::Execute()
{
    if (projects.size() > std::numeric_limits<qint32>::max())
        throw ERangeError();
    EntryCount = static_cast<qint32>(projects.size());
    if (EntryCount == 0) {
        Settings().ScanFinished = true;
        return;
    }
    for (qint32 i = 0; i < EntryCount; ++i) {
        CurrentIndex = i;
        if (StopRequested())
            return;
        ScanProject(i);
        if (StopRequested())
            return;
        ShowProgress();
    }
    Settings().ScanFinished = true;
}

void TFileScanThread::ScanProject(int index)
{
    TProject& p = *projects.at(index);
    // A record another scan has taken gets its results from that scan only.
    if (p.IsScanned() || !p.ClaimForScan())
        return;
    // A text of its own: Qt's reference counting of a shared text is invisible to ThreadSanitizer
    // when the last reference goes inside the library.
    const QString path(p.FolderPath.constData(), p.FolderPath.size());
    FolderCount = 0;
    FileCount = 0;
    TotalSize = 0;
    m_hasLastChange = false;
    m_lastChangeLocalMs = kDateTimeZeroMs;
    m_lastChangeUtcMs = 0;
    m_newestUtcMs = std::numeric_limits<qint64>::min() / 2; // before any file; the swing can be taken off
    ScanFolder(path);
    // Totals of an interrupted walk are incomplete: they are never published.
    if (StopRequested())
        return;
    p.LastChange = m_hasLastChange ? ToTDateTime(QDateTime::fromMSecsSinceEpoch(m_lastChangeUtcMs)) : 0;
    p.FolderCount = FolderCount;
    p.FileCount = FileCount;
    p.TotalSize = TotalSize;
    if (!p.SpaceLimitRead) {
        int limit = 0;
        try {
            limit = m_ndk.GetSpaceLimit(path);
        } catch (const std::exception&) {
            // A folder the volume does not know (missing project folder) has no restriction to
            // show; the record must still become Scanned, and nothing may leave the worker.
            limit = 0;
        }
        p.SpaceLimitKB.store(limit);
    }
    p.SetScanned();
}

void TFileScanThread::ScanFolder(const QString& path)
{
    const TWalkStop stop = [this] { return StopRequested(); };
    const TWalkVisitor count = [this](const TWalkItem& item) {
        if (item.Name.front() == '.')
            return false;
        if (item.IsFolder) {
            ++FolderCount;
            return true;
        }
        CountFile(item.Size, item.ModifiedMs);
        return false;
    };
    try {
        m_ndk.Backend().WalkTree(path, count, stop);
    } catch (const std::exception&) {
        // A folder that is missing, or on no known volume, cannot be listed: it adds nothing.
    }
}

void TFileScanThread::CountFile(qint64 size, qint64 mtimeMs)
{
    ++FileCount;
    TotalSize += size;
    if (mtimeMs <= m_newestUtcMs - kMaxOffsetSwingMs)
        return;
    if (mtimeMs > m_newestUtcMs)
        m_newestUtcMs = mtimeMs;
    // Strictly newer local time only, as the date-time values compare.
    const qint64 localMs = m_offsets->LocalMs(mtimeMs);
    if (localMs > m_lastChangeLocalMs) {
        m_hasLastChange = true;
        m_lastChangeLocalMs = localMs;
        m_lastChangeUtcMs = mtimeMs;
    }
}

void TFileScanThread::ShowProgress()
{
    std::unique_lock lock(m_handoffLock);
    if (m_handoffStop)
        return;
    m_pendingIndex = CurrentIndex;
    const quint64 ticket = ++m_posted;
    lock.unlock();
    const quint64 one = 1;
    // Cannot fail short of a counter overflow; a lost wake-up would only delay to the next one.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    lock.lock();
    m_handoffDone.wait(lock, [&] { return m_handoffStop || m_shown >= ticket; });
}

void TFileScanThread::DeliverProgress()
{
    quint64 wakeups = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &wakeups, sizeof wakeups);
    qint32 index = 0;
    quint64 ticket = 0;
    {
        std::lock_guard lock(m_handoffLock);
        if (m_handoffStop || m_shown == m_posted)
            return;
        index = m_pendingIndex;
        ticket = m_posted;
    }
    // EntryCount is set before the first hand-over and never changes after it.
    emit Progress(QString::number(index + 1) + QLatin1Char('/') + QString::number(EntryCount));
    {
        std::lock_guard lock(m_handoffLock);
        m_shown = ticket;
    }
    m_handoffDone.notify_all();
}
