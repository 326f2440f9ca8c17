// SPDX-License-Identifier: GPL-3.0-or-later
// A scan over a catalogue: progress, results, ScanFinished, records passed over, stopping.
#include "tests/scan/ScanFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <string>

namespace {

class ScanRun : public ScanFixture
{
};

TEST_F(ScanRun, MeasuresEveryEntryShowingFirstAndLastAndSetsScanFinished)
{
    MakeFile(Local(QStringLiteral("Alpha")) + QStringLiteral("/a"), 10, 1'600'000'000);
    MakeFile(Local(QStringLiteral("Alpha")) + QStringLiteral("/s/b"), 20, 1'600'000'100);
    MakeFolder(Local(QStringLiteral("Gamma")));
    NDK->SetSpaceLimit(kProjectRoot + QStringLiteral("\\Gamma"), 2048);
    const QList<TProjectPtr> list {Record(QStringLiteral("Alpha")), Record(QStringLiteral("Beta")),
                                   Record(QStringLiteral("Gamma"))};

    EXPECT_EQ(RunScan(list), (QStringList {QStringLiteral("1/3"), QStringLiteral("3/3")}));

    EXPECT_TRUE(Settings().ScanFinished);
    for (const TProjectPtr& p : list)
        ASSERT_TRUE(p->IsScanned()) << p->Name.toStdString();
    EXPECT_EQ(list[0]->FileCount, 2);
    EXPECT_EQ(list[0]->FolderCount, 1);
    EXPECT_EQ(list[0]->TotalSize, 30);
    EXPECT_EQ(list[0]->LastChange, TimeValue(1'600'000'100));
    // Beta has no folder: it counts as empty and has no restriction to read.
    EXPECT_EQ(list[1]->FileCount, 0);
    EXPECT_EQ(list[1]->FolderCount, 0);
    EXPECT_EQ(list[1]->TotalSize, 0);
    EXPECT_EQ(list[1]->LastChange, 0);
    EXPECT_EQ(list[1]->SpaceLimitKB, 0);
    EXPECT_EQ(list[2]->SpaceLimitKB, 2048);
}

// Which entries are shown, by how far the clock moves between two entries: the first and the last
// always, between them one whenever the interval has passed since the one shown before.
struct TProgressCase
{
    int entries;
    qint64 stepMs;
    QStringList shown;
};

class ScanProgressTicks : public ScanFixture, public ::testing::WithParamInterface<TProgressCase>
{
};

TEST_P(ScanProgressTicks, ShowsEntriesByTheClockNotEach)
{
    const TProgressCase& c = GetParam();
    QList<TProjectPtr> list;
    for (int i = 0; i < c.entries; ++i)
        list << Record(QStringLiteral("P%1").arg(i));
    qint64 now = 0;

    EXPECT_EQ(RunScan(list, [&] { return now += c.stepMs; }), c.shown);

    for (const TProjectPtr& p : list)
        EXPECT_TRUE(p->IsScanned());
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ScanProgressTicks,
    ::testing::Values(
        TProgressCase {1, 0, {QStringLiteral("1/1")}},
        TProgressCase {40, 0, {QStringLiteral("1/40"), QStringLiteral("40/40")}},
        TProgressCase {5, 25, {QStringLiteral("1/5"), QStringLiteral("3/5"), QStringLiteral("5/5")}},
        TProgressCase {
            4, 50, {QStringLiteral("1/4"), QStringLiteral("2/4"), QStringLiteral("3/4"), QStringLiteral("4/4")}},
        TProgressCase {
            12,
            10,
            {QStringLiteral("1/12"), QStringLiteral("6/12"), QStringLiteral("11/12"), QStringLiteral("12/12")}}),
    [](const ::testing::TestParamInfo<TProgressCase>& info) {
        return "Entries" + std::to_string(info.param.entries) + "Step" + std::to_string(info.param.stepMs);
    });

TEST_F(ScanRun, EmptyCatalogueShowsNothingAndSetsScanFinished)
{
    EXPECT_TRUE(RunScan({}).isEmpty());
    EXPECT_TRUE(Settings().ScanFinished);
}

TEST_F(ScanRun, SecondScanMeasuresNothingButShowsEveryEntry)
{
    MakeFile(Local(QStringLiteral("A")) + QStringLiteral("/f"), 10);
    MakeFolder(Local(QStringLiteral("B")));
    const QList<TProjectPtr> list {Record(QStringLiteral("A")), Record(QStringLiteral("B"))};
    RunScan(list);
    MakeFile(Local(QStringLiteral("A")) + QStringLiteral("/g"), 99);
    NDK->SetSpaceLimit(kProjectRoot + QStringLiteral("\\B"), 4096);
    Settings().ScanFinished = false;

    EXPECT_EQ(RunScan(list), (QStringList {QStringLiteral("1/2"), QStringLiteral("2/2")}));

    EXPECT_TRUE(Settings().ScanFinished);
    EXPECT_EQ(list[0]->FileCount, 1);
    EXPECT_EQ(list[0]->TotalSize, 10);
    EXPECT_EQ(list[1]->SpaceLimitKB, 0);
}

// The space limit the catalogue looked up is used as it stands, without asking the network again.
TEST_F(ScanRun, WhatTheCatalogueLookedUpIsNotAskedAgain)
{
    MakeFile(Local(QStringLiteral("A")) + QStringLiteral("/f"), 10);
    NDK->SetSpaceLimit(kProjectRoot + QStringLiteral("\\A"), 2048);
    const TProjectPtr looked = Record(QStringLiteral("A"));
    looked->SpaceLimitRead = true;
    looked->SpaceLimitKB = 1024;
    const TProjectPtr fresh = Record(QStringLiteral("A"));

    RunScan({looked, fresh});

    ASSERT_TRUE(looked->IsScanned());
    EXPECT_EQ(looked->FileCount, 1);
    EXPECT_EQ(looked->TotalSize, 10);
    EXPECT_EQ(looked->SpaceLimitKB, 1024);
    // Without it the scan reads the limit itself.
    ASSERT_TRUE(fresh->IsScanned());
    EXPECT_EQ(fresh->FileCount, 1);
    EXPECT_EQ(fresh->TotalSize, 10);
    EXPECT_EQ(fresh->SpaceLimitKB, 2048);
}

// Two scans may reach one record at once; only the first to take it writes its results.
TEST_F(ScanRun, RecordTakenByAnotherScanIsPassedOver)
{
    MakeFile(Local(QStringLiteral("A")) + QStringLiteral("/f"), 10);
    const TProjectPtr taken = Record(QStringLiteral("A"));
    ASSERT_TRUE(taken->ClaimForScan());

    EXPECT_EQ(RunScan({taken}), QStringList {QStringLiteral("1/1")});

    EXPECT_FALSE(taken->IsScanned());
    EXPECT_EQ(taken->FileCount, 0);
}

TEST_F(ScanRun, StopRequestedBetweenEntriesEndsTheScan)
{
    QList<TProjectPtr> list;
    for (const char* name : {"A", "B", "C"}) {
        MakeFile(Local(QLatin1String(name)) + QStringLiteral("/f"), 1);
        list << Record(QLatin1String(name));
    }
    QStringList progress;
    TFileScanThread scan(*NDK);
    scan.projects = list;
    QObject::connect(&scan, &TFileScanThread::Progress, [&](const QString& text) {
        progress << text;
        scan.RequestStop();
    });
    scan.start();
    while (!scan.wait(QDeadlineTimer(10)))
        QCoreApplication::processEvents();

    EXPECT_EQ(progress, QStringList {QStringLiteral("1/3")});
    EXPECT_TRUE(list[0]->IsScanned());
    EXPECT_FALSE(list[1]->IsScanned());
    EXPECT_FALSE(list[2]->IsScanned());
    EXPECT_FALSE(Settings().ScanFinished);
}

// The window closes while the worker waits for its progress to be shown: the main thread does not
// serve events then, and the stop alone must release the worker.
TEST_F(ScanRun, StopWhileWaitingForTheMainThreadDoesNotHang)
{
    QList<TProjectPtr> list;
    for (const char* name : {"A", "B"}) {
        MakeFile(Local(QLatin1String(name)) + QStringLiteral("/f"), 1);
        list << Record(QLatin1String(name));
    }
    QStringList progress;
    auto scan = std::make_unique<TFileScanThread>(*NDK);
    scan->projects = list;
    QObject::connect(scan.get(), &TFileScanThread::Progress, [&](const QString& text) { progress << text; });
    scan->start();
    // No events are processed here, so the worker stops in the hand-over after A.
    const QDeadlineTimer deadline(30'000);
    while (!list[0]->IsScanned() && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_TRUE(list[0]->IsScanned());

    scan->RequestStop();
    EXPECT_TRUE(scan->wait(QDeadlineTimer(30'000)));
    scan.reset();
    QCoreApplication::processEvents();

    EXPECT_TRUE(progress.isEmpty());
    EXPECT_FALSE(list[1]->IsScanned());
    EXPECT_FALSE(Settings().ScanFinished);
}

} // namespace
