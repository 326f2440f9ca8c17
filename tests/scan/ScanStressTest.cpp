// SPDX-License-Identifier: GPL-3.0-or-later
// Projects created and deleted while several scans run, files vanishing under a scan, and the
// facade's volume calls from both threads. Meant for ThreadSanitizer as much as for its checks.
#include "tests/scan/ScanFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

struct TStats
{
    qint32 files;
    qint64 bytes;
    bool operator==(const TStats&) const = default;
};

class ScanStress : public ScanFixture
{
protected:
    // A project folder with `files` files of 1, 2, ... bytes in two folders; lookedUp: its record
    // holds the space limit, as the catalogue leaves it.
    TProjectPtr MakeProject(const QString& name, int files, bool lookedUp)
    {
        TStats stats {files, 0};
        for (int i = 0; i < files; ++i) {
            MakeFile(Local(name) + QStringLiteral("/d%1/f%2").arg(i % 2).arg(i), i + 1);
            stats.bytes += i + 1;
        }
        MakeFolder(Local(name));
        expected.insert(name, stats);
        TProjectPtr p = Record(name);
        if (lookedUp)
            p->SpaceLimitRead = true;
        return p;
    }

    std::unique_ptr<TFileScanThread> StartScan(const TProjectList& list)
    {
        auto scan = std::make_unique<TFileScanThread>(*NDK);
        scan->projects = list.Snapshot();
        scan->start(QThread::HighPriority);
        return scan;
    }

    // Statistics never change once a record is published.
    void CheckPublished(const TProjectList& list)
    {
        for (const TProjectPtr& p : list.Snapshot()) {
            if (!p->IsScanned())
                continue;
            const TStats seen {p->FileCount, p->TotalSize};
            if (p->Name == QLatin1String("Churn")) {
                const auto [it, fresh] = churnSeen.try_emplace(p.get(), seen);
                EXPECT_EQ(it->second, seen) << "published twice";
                continue;
            }
            EXPECT_EQ(seen, expected.value(p->Name)) << p->Name.toStdString();
        }
    }

    QHash<QString, TStats> expected;
    std::map<const TProject*, TStats> churnSeen;
};

TEST_F(ScanStress, CatalogueChangesWhileScansRun)
{
    TProjectList list;
    for (int i = 0; i < 24; ++i)
        list.Add(MakeProject(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), i % 7 + 1, i % 2 == 1));

    // Files appear and vanish in one project while it is walked.
    MakeFolder(Local(QStringLiteral("Churn")));
    list.Add(Record(QStringLiteral("Churn")));
    std::atomic<bool> churning {true};
    const QByteArray churnDir = QFile::encodeName(Local(QStringLiteral("Churn")));
    std::thread churn([&] {
        for (unsigned n = 0; churning.load(); ++n) {
            const QByteArray name = churnDir + "/c" + QByteArray::number(n % 64);
            if (n % 2 == 0) {
                const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            } else {
                ::unlink(name.constData());
            }
        }
    });

    std::vector<std::unique_ptr<TFileScanThread>> scans;
    scans.push_back(StartScan(list));
    scans.push_back(StartScan(list));
    for (int round = 0; round < 60; ++round) {
        list.Add(MakeProject(QStringLiteral("N%1").arg(round, 2, 10, QLatin1Char('0')), round % 5 + 1, round % 2 == 0));
        if (round % 3 == 0)
            list.Delete((round * 7) % list.Count());
        if (round % 20 == 10)
            scans.push_back(StartScan(list));
        // The main thread's own volume calls meet the workers' GetSpaceLimit in the facade.
        NDK->SetSpaceLimit(kProjectRoot + QStringLiteral("\\P01"), 1024 * (round + 1));
        EXPECT_EQ(NDK->GetSpaceLimit(kProjectRoot + QStringLiteral("\\P01")), 1024 * (round + 1));
        CheckPublished(list);
        QCoreApplication::processEvents();
    }
    const QDeadlineTimer deadline(120'000);
    for (const auto& scan : scans) {
        while (!scan->wait(QDeadlineTimer(10)) && !deadline.hasExpired())
            QCoreApplication::processEvents();
        ASSERT_TRUE(scan->isFinished());
    }
    churning = false;
    churn.join();

    // A last scan fills what was added after the others took their snapshots.
    RunScan(list.Snapshot());
    EXPECT_TRUE(list.AllScanned());
    EXPECT_TRUE(Settings().ScanFinished);
    CheckPublished(list);
    scans.clear();
}

} // namespace
