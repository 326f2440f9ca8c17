// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Stats.h"

#include "directory/ndk_u.h"
#include "platform/network/controls/NetworkBackend.h"
#include "scan/FileScanThread.h"

#include <QEventLoop>
#include <QJsonValue>
#include <QLocale>
#include <QObject>
#include <cstdio>
#include <unistd.h>

// Makes one record per input, in input order, and lets the window's scan thread fill them in
// place. The scan gets the same shared pointers that are returned, so the returned records carry
// its numbers. An empty list returns before any thread starts.
QList<TProjectPtr> ScanStatistics(TNDK& ndk, const QList<TStatsInput>& projects)
{
    QList<TProjectPtr> records;
    for (const TStatsInput& in : projects) {
        auto p = std::make_shared<TProject>();
        p->Name = in.Name;
        p->GroupFullName = in.GroupFullName;
        p->FolderPath = in.Folder;
        p->FolderMissing = in.FolderMissing;
        // The limit was read with the folder's facts; the scan need not ask the volume again.
        p->SpaceLimitKB.store(in.SpaceLimitKB);
        p->SpaceLimitRead = true;
        records.append(std::move(p));
    }
    if (records.isEmpty())
        return records;
    // Checked once, so the progress handler and the closing newline agree on whether anything is
    // printed.
    const bool terminal = isatty(STDERR_FILENO);
    TFileScanThread scan(ndk);
    scan.projects = records;
    QEventLoop loop;
    // The worker waits until each progress text is taken: the loop must run while it works.
    QObject::connect(&scan, &TFileScanThread::Progress, &loop, [&](const QString& text) {
        if (!terminal)
            return;
        // The text is read as done/total: "3/17" gives 3 and 17. The carriage return rewrites the
        // same terminal line each time.
        const int slash = text.indexOf(QLatin1Char('/'));
        const QString line = CatalogueProgressText(text.left(slash).toInt(), text.mid(slash + 1).toInt());
        std::fprintf(stderr, "\r%s", line.toLocal8Bit().constData());
        std::fflush(stderr);
    });
    // The connection is queued, so a thread that ends before loop.exec() runs still quits the
    // loop: the quit waits in the event queue until the loop takes it.
    QObject::connect(&scan, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    scan.start();
    loop.exec();
    // Makes sure the thread has ended before scan is destroyed when the function returns.
    scan.wait();
    // Ends the line that the carriage returns kept rewriting.
    if (terminal) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    return records;
}

const QStringList& StatsFieldNames()
{
    // Shares its order with the keys of AddStatsJson and the cells of StatsCsvCells.
    static const QStringList names
        = {QStringLiteral("folder_count"), QStringLiteral("file_count"),   QStringLiteral("size_bytes"),
           QStringLiteral("last_change"),  QStringLiteral("used_percent"), QStringLiteral("over_limit")};
    return names;
}

void AddStatsJson(QJsonObject& object, const TProject& project)
{
    const int percent = UsedPercent(project);
    object.insert(QStringLiteral("folder_count"), project.FolderCount);
    object.insert(QStringLiteral("file_count"), project.FileCount);
    object.insert(QStringLiteral("size_bytes"), project.TotalSize);
    object.insert(QStringLiteral("last_change"), LastChangeText(project));
    // A negative percent from UsedPercent becomes null.
    object.insert(QStringLiteral("used_percent"), percent < 0 ? QJsonValue() : QJsonValue(percent));
    object.insert(QStringLiteral("over_limit"), IsOverSpaceLimit(project.TotalSize, project.SpaceLimitKB.load()));
}

QStringList StatsCsvCells(const TProject& project)
{
    const int percent = UsedPercent(project);
    return {QString::number(project.FolderCount),
            QString::number(project.FileCount),
            QString::number(project.TotalSize),
            LastChangeText(project),
            percent < 0 ? QString() : QString::number(percent),
            IsOverSpaceLimit(project.TotalSize, project.SpaceLimitKB.load()) ? QStringLiteral("true")
                                                                             : QStringLiteral("false")};
}

QStringList StatsTableHeads()
{
    return {QStringLiteral("Ordner"), QStringLiteral("Dateien"), QStringLiteral("Größe / MB"),
            QStringLiteral("letzte Änd."), QStringLiteral("Belegung")};
}

QStringList StatsTableCells(const TProject& project)
{
    const QLocale locale = ProgramLocale();
    QString usage;
    if (!project.FolderMissing) {
        // Drops the leading "Belegt: " from the usage text by its length. A missing folder leaves
        // this cell empty.
        usage = SpaceUsageText(project.TotalSize, project.SpaceLimitKB.load()).mid(QStringLiteral("Belegt: ").size());
        if (IsOverSpaceLimit(project.TotalSize, project.SpaceLimitKB.load()))
            usage += QStringLiteral(" – überschritten");
    }
    // Bytes are shown as MB with two decimals in the program's locale: 1572864 bytes give 1.50 (or
    // 1,50). A LastChange of 0 gives an empty date.
    return {QString::number(project.FolderCount), QString::number(project.FileCount),
            locale.toString(double(project.TotalSize) / 1048576.0, 'f', 2),
            project.LastChange == 0 ? QString() : DateToStr(project.LastChange), usage};
}
