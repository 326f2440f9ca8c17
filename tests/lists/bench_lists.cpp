// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the project list: one member count per project on the embedded network; exporting it.
#include "QVBiff/QVBiff.h"
#include "lists/ListExport.h"
#include "lists/ListSheet.h"
#include "lists/PrListe.h"
#include "tests/lists/NetworkFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Times building the whole project-list window for state.range(0) projects. That includes asking
// the network for each project's member count.
static void BM_OpenProjectList(benchmark::State& state)
{
    const int projects = static_cast<int>(state.range(0));
    TListsNetwork network(projects, 10);
    TProjectList list;
    // The last argument p << 20 gives project p a size of p × 1,048,576, so sizes differ from row
    // to row.
    for (int p = 0; p < projects; ++p)
        list.Add(TListsNetwork::Project(TListsNetwork::Name(p), QStringLiteral("lehrer1"), p, qint64(p) << 20));
    for (auto _ : state) {
        // The window is built anew in each iteration, so its construction cost is what is
        // measured.
        TPrListe window(list, *network.NDK);
        benchmark::DoNotOptimize(window.ProjectCount());
    }
}
// Wall-clock time is reported rather than the main thread's CPU time, so time spent waiting on the
// network counts too.
BENCHMARK(BM_OpenProjectList)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows alone, member counts included: what the window adds on top is filling its grid.
static void BM_BuildProjectRows(benchmark::State& state)
{
    // The same catalogue and network as the window benchmark, so the two results can be subtracted
    // to see the grid-filling share.
    const int projects = static_cast<int>(state.range(0));
    TListsNetwork network(projects, 10);
    TProjectList list;
    for (int p = 0; p < projects; ++p)
        list.Add(TListsNetwork::Project(TListsNetwork::Name(p), QStringLiteral("lehrer1"), p, qint64(p) << 20));
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildProjectRows(list, *network.NDK));
}
BENCHMARK(BM_BuildProjectRows)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SortProjectList(benchmark::State& state)
{
    const int projects = static_cast<int>(state.range(0));
    QList<TGridRow> rows;
    for (int p = 0; p < projects; ++p) {
        TGridRow row(ProjectColumnCount);
        // 7919 is prime and divides neither 500 nor 5000, so (p × 7919) % projects visits every
        // value once in scrambled order. With 500 rows, p=1 gives 419 and p=2 gives 338; each
        // value gets ",50" to form a decimal cell.
        row[6] = QString::number((p * 7919) % projects) + QStringLiteral(",50");
        rows.append(row);
    }
    for (auto _ : state) {
        // Each iteration sorts a fresh unsorted copy; the copy's cost is included in the measured
        // time.
        QList<TGridRow> copy = rows;
        SortRowsByColumn(copy, 6);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SortProjectList)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// 5,000 rows as the window shows them: padded numbers, decimal commas, some blank limits and dates.
static QList<TGridRow> ExportRows()
{
    QList<TGridRow> rows;
    // Cells are padded as the window shows them: counts to width 6 or 5, and decimals as "%7,%02".
    // Every third row has a blank limit and every fifth a blank date, so row 0 has both blank.
    for (int p = 0; p < 5000; ++p)
        rows.append({TListsNetwork::Name(p), QStringLiteral("lehrer%1").arg(p % 40), QStringLiteral("  01.09.2025"),
                     QStringLiteral("%1").arg(p % 30, 6), QStringLiteral("%1").arg(p % 12, 5),
                     QStringLiteral("%1").arg(p % 500, 6),
                     QStringLiteral("%1,%2").arg(p % 900, 7).arg(p % 100, 2, 10, QLatin1Char('0')),
                     p % 3 == 0 ? QString() : QStringLiteral("%1").arg(100, 8),
                     p % 5 == 0 ? QString() : QStringLiteral("   15.10.2025")});
    return rows;
}

// The whole export of a list the window shows, from its texts to the saved file, per format.
static void BM_ExportProjectList(benchmark::State& state)
{
    // Indexed by state.range(0) from DenseRange(0, 3). The entries must stay in the order of the
    // TListFormat values 0–3, or the label and file suffix would not match the format written.
    static const char* const suffixes[] = {"xls", "xlsx", "ods", "csv"};
    const auto format = static_cast<TListFormat>(state.range(0));
    state.SetLabel(suffixes[state.range(0)]);
    const QList<TGridRow> rows = ExportRows();
    // The temporary folder and the file written into it are removed when the benchmark function
    // returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.") + QLatin1String(suffixes[state.range(0)]));
    TQVBiffIV writer;
    // Taken once so that every iteration writes the same date.
    const TDateTime today = ToTDateTime(QDateTime::currentDateTime());
    for (auto _ : state)
        WriteProjectList(format, writer, path, ProjectListHeads(), rows, QStringLiteral("Gesamtschule"),
                         QStringLiteral("Musterstadt"), today);
    // Rows written per second across all iterations, reported as a rate by the library.
    state.counters["rows/s"]
        = benchmark::Counter(double(rows.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportProjectList)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The share of the typed formats spent reading the texts back into typed cells.
static void BM_ProjectListSheet(benchmark::State& state)
{
    // Only the conversion of texts into a typed sheet is timed; no writer and no file are
    // involved.
    const QList<TGridRow> rows = ExportRows();
    const TDateTime today = ToTDateTime(QDateTime::currentDateTime());
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectListSheet(ProjectListHeads(), rows, QStringLiteral("Gesamtschule"),
                                                  QStringLiteral("Musterstadt"), today));
}
BENCHMARK(BM_ProjectListSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, so the windows can be created without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication removes the Qt options it knows from argc and argv before the benchmark library
    // parses the rest.
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // the cells' decimal comma
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
