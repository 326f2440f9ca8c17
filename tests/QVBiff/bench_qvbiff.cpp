// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a large sheet: 100,000 text cells and 100,000 number cells, filled and saved to memory.
#include "QVBiff/QVBiff.h"

#include <QBuffer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double PeakRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

void BM_Write100kTextAnd100kNumberCells(benchmark::State& state)
{
    constexpr int kPairs = 100000;
    const QString prefix = QStringLiteral("Projekt_");
    TQVBiffIV writer;
    writer.SetColumn(0, 33, 0x8010, QStringLiteral("General"));
    writer.SetColumn(1, 14, 0x8020, QStringLiteral("#,##0"));
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int r = 0; r < kPairs; ++r) {
            writer.WriteCell(prefix + QString::number(r), 0x17000);
            writer.WriteCell(r * 0.5, 0x17000);
            if (r % 10 == 9) // ten pairs to a row: the sheet has 16384 rows
                writer.NextRow();
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        writer.SaveToDevice(buffer);
        bytes = buffer.size();
        benchmark::DoNotOptimize(buffer.data().constData());
    }
    state.counters["cells_per_s"]
        = benchmark::Counter(2.0 * kPairs * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
// Wall time: the rate is what a user waits for; CPU time leaves out every wait for memory and disk.
BENCHMARK(BM_Write100kTextAnd100kNumberCells)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through the file-name layer (temporary file and rename).
void BM_SaveToFile200kCells(benchmark::State& state)
{
    constexpr int kPairs = 100000;
    const QString path = QStringLiteral("/tmp/bench_qvbiff_%1.xls").arg(getpid());
    TQVBiffIV writer;
    for (auto _ : state) {
        for (int r = 0; r < kPairs; ++r) {
            writer.WriteCell(QStringLiteral("Mitglied"), 0x17000);
            writer.WriteCell(r, 0x17000);
            if (r % 10 == 9)
                writer.NextRow();
        }
        writer.SaveToFile(path);
    }
    QFile::remove(path);
    state.counters["cells_per_s"]
        = benchmark::Counter(2.0 * kPairs * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_SaveToFile200kCells)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
