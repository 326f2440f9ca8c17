// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the project list: one member count per project on the embedded network.
#include "lists/PrListe.h"
#include "tests/lists/NetworkFixture.h"

#include <QApplication>
#include <QLocale>
#include <benchmark/benchmark.h>

static void BM_OpenProjectList(benchmark::State& state)
{
    const int projects = static_cast<int>(state.range(0));
    TListsNetwork network(projects, 10);
    TProjectList list;
    for (int p = 0; p < projects; ++p)
        list.Add(TListsNetwork::Project(TListsNetwork::Name(p), QStringLiteral("lehrer1"), p, qint64(p) << 20));
    for (auto _ : state) {
        TPrListe window(list, *network.NDK);
        benchmark::DoNotOptimize(window.ProjectCount());
    }
}
BENCHMARK(BM_OpenProjectList)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows alone, member counts included: what the window adds on top is filling its grid.
static void BM_BuildProjectRows(benchmark::State& state)
{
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
        row[6] = QString::number((p * 7919) % projects) + QStringLiteral(",50");
        rows.append(row);
    }
    for (auto _ : state) {
        QList<TGridRow> copy = rows;
        SortRowsByColumn(copy, 6);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SortProjectList)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // the cells' decimal comma
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
