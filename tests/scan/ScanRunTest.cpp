// SPDX-License-Identifier: GPL-3.0-or-later
// A scan over a catalogue: progress, results, ScanFinished, records passed over, stopping.
#include "tests/scan/ScanFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {

class ScanRun : public ScanFixture
{
};

TEST_F(ScanRun, MeasuresEveryEntryShowingProgressAndSetsScanFinished)
{
    MakeFile(Local(QStringLiteral("Alpha")) + QStringLiteral("/a"), 10, 1'600'000'000);
    MakeFile(Local(QStringLiteral("Alpha")) + QStringLiteral("/s/b"), 20, 1'600'000'100);
    MakeFolder(Local(QStringLiteral("Gamma")));
    NDK->SetSpaceLimit(kProjectRoot + QStringLiteral("\\Gamma"), 2048);
    const QList<TProjectPtr> list {Record(QStringLiteral("Alpha")), Record(QStringLiteral("Beta")),
                                   Record(QStringLiteral("Gamma"))};

    EXPECT_EQ(RunScan(list), (QStringList {QStringLiteral("1/3"), QStringLiteral("2/3"), QStringLiteral("3/3")}));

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
