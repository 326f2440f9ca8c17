// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the folder scan on a tree of 100,000 files in 5,000 folders (some of them dot-names),
// next to `du -sb` and `find` on the same tree (warm cache, one thread each).
//
//   bench_scan                      Google Benchmark: BM_Scan, BM_DuSb, BM_Find
//   bench_scan --scan-once DIR      one scan of DIR; prints the totals and the peak memory
//   bench_scan --make-tree DIR N    builds the test tree with N files (100,000 when omitted)
// tests/scan/bench_scan.sh runs the comparison with hyperfine and counts system calls with strace.
#include "directory/ndk_u.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "scan/FileScanThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString TreeDir()
{
    const QByteArray env = qgetenv("VELMORA_BENCH_TREE");
    return env.isEmpty() ? QDir::tempPath() + QStringLiteral("/velmora-bench-tree") : QString::fromLocal8Bit(env);
}

// 20 files per folder, five levels of nesting; every 50th folder and every 100th file is a dot-name.
void MakeTree(const QString& dir, int files)
{
    const int folders = files / 20;
    for (int f = 0; f < folders; ++f) {
        QString path = dir;
        for (int level = 0, n = f; level < 3; ++level, n /= 17)
            path += QStringLiteral("/l%1").arg(n % 17);
        path += (f % 50 == 49 ? QStringLiteral("/.d%1") : QStringLiteral("/d%1")).arg(f);
        QDir().mkpath(path);
        for (int i = 0; i < 20; ++i) {
            const int k = f * 20 + i;
            const QByteArray name
                = QFile::encodeName(path + (k % 100 == 99 ? QStringLiteral("/.f%1") : QStringLiteral("/f%1")).arg(k));
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::ftruncate(fd, k % 4096);
                ::close(fd);
            }
        }
    }
    QFile(dir + QStringLiteral("/.complete")).open(QIODevice::WriteOnly);
}

QByteArray Network()
{
    return R"({"tree": "NETZ", "objects": [{"name": "SCHULE", "class": "Organization", "children": [
        {"name": "ADMIN", "class": "User"}]}],
      "servers": [{"name": "SRV1", "context": "SCHULE", "volumes": [{"name": "DATA", "folders": [
        {"path": "", "trustees": {"ADMIN.SCHULE": "S"}}, {"path": "Projekte"}]}]}]})";
}

// A network whose project "Bench" is the given tree.
struct TBench
{
    explicit TBench(const QString& tree)
    {
        backend = CreateEmbeddedNetwork(dir.path(), Network(), QStringLiteral("ADMIN.SCHULE"));
        ndk = std::make_unique<TNDK>(backend);
        QFile::link(tree, backend->LocalPath(QStringLiteral("\\\\SRV1\\DATA\\Projekte")) + QStringLiteral("/Bench"));
    }
    TProjectPtr Scan()
    {
        auto p = std::make_shared<TProject>();
        p->FolderPath = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Bench");
        TFileScanThread scan(*ndk);
        scan.projects = {p};
        QEventLoop loop;
        QObject::connect(&scan, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        scan.start(QThread::HighPriority);
        loop.exec();
        return p;
    }
    QTemporaryDir dir;
    std::shared_ptr<TEmbeddedBackend> backend;
    std::unique_ptr<TNDK> ndk;
};

void EnsureTree()
{
    if (!QFile::exists(TreeDir() + QStringLiteral("/.complete"))) {
        QDir(TreeDir()).removeRecursively();
        MakeTree(TreeDir(), 100'000);
    }
}

void BM_Scan(benchmark::State& state)
{
    EnsureTree();
    TBench bench(TreeDir());
    bench.Scan(); // warm the cache
    for (auto _ : state) {
        const TProjectPtr p = bench.Scan();
        state.counters["files"] = p->FileCount;
        state.counters["folders"] = p->FolderCount;
    }
}

void RunTool(benchmark::State& state, const QByteArray& command)
{
    EnsureTree();
    const QByteArray line = command + " '" + QFile::encodeName(TreeDir()) + "' >/dev/null";
    std::system(line.constData());
    for (auto _ : state) {
        if (std::system(line.constData()) != 0)
            state.SkipWithError("tool failed");
    }
}

void BM_DuSb(benchmark::State& state)
{
    RunTool(state, "du -sb");
}

void BM_Find(benchmark::State& state)
{
    RunTool(state, "find");
}

BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuSb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--make-tree") == 0) {
        MakeTree(QString::fromLocal8Bit(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 100'000);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--scan-once") == 0) {
        TBench bench(QString::fromLocal8Bit(argv[2]));
        const TProjectPtr p = bench.Scan();
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("files %d folders %d bytes %lld peak-rss-kb %ld\n", p->FileCount, p->FolderCount,
                    static_cast<long long>(p->TotalSize), usage.ru_maxrss);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
