// SPDX-License-Identifier: GPL-3.0-or-later
// How start-up grows with the number of projects on generated schools.
//
//   bench_scale [--runs R] [--ldap|--ad] SIZE...   one row per size: the median of R runs (default 1)
//   bench_scale --one SIZE [--ldap|--ad]           one run, as one line of numbers (what each row runs)
//   bench_scale --later DIR                        a later start on the network kept in DIR
//   bench_scale --generate SIZE FILE               the description of a generated school
//
// --ldap: the directory on a throwaway slapd over ldapi (SASL EXTERNAL as the administrator), the
// file servers as before; "Network created" is then seeding and starting the server, and the
// directory operations column counts the searches (pages included) and other requests the
// window's start sent, per project.
// --ad: the same on a throwaway Samba AD DC (TSambaDc), the administrator's password over LDAPS
// as a school's workstation logs in. The DC needs root and a network namespace of its own: each
// run goes through tests/support/in-netns.sh. Its provisioning is kept per generated school below
// /tmp/velmora-samba, so only a size's first run pays for it.
//
// Every run is its own process, so the peak memory is that of the one size. A run creates the
// network in a temporary folder, starts the main window as the administrator with the statistics
// on, waits until they are done and builds the project list window. The whole run leaves out
// making the description and removing the temporary folder. The description is made by a process
// of its own and read from a file, as the program reads its seed, so that the peak memory is that
// of the first start and not of the generator (a child starts with its parent's peak).
//
// On the embedded network a second table follows: R later starts on the network the first start
// left, each its own process, with the CPU seconds (user and system) until the statistics are done
// and the window is idle; the floor is reading the same rows with sqlite3 plus `du -sb` of the
// volumes (the CPU seconds of both tools, in the same run), the ratio the later start over it.
#include "directory/ndk_u.h"
#include "lists/PrListe.h"
#include "main/FProjekt.h"
#include "platform/core/Errors.h"
#include "platform/gui/Application.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "platform/network/ldap/LdapSchema.h"
#include "settings/Settings.h"
#include "tests/scale/SchoolGenerator.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/Slapd.h"
#ifdef VELMORA_AD_BENCH
#include "tests/support/SambaDc.h"
#endif
#include "tests/support/TestEnv.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {

struct TRun
{
    double created = 0; // s, network made from its description
    double window = 0; // s, main window constructed (catalogue built)
    double stats = 0; // s, from the window's start until the statistics are done
    double list = 0; // ms, project list window constructed
    double counts = 0; // ms, every project's members counted through the facade (part of the list)
    double peakMB = 0;
    double whole = 0; // s, from creating the network to the project list (not the clean-up)
    double opsPerProject = -1; // directory requests per project until the window is built; -1: embedded
};

double Seconds(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// Where the directory lives; the one place that chooses and starts the server.
enum class TDirectory { Embedded, Slapd, Ad };

const char* Flag(TDirectory kind)
{
    return kind == TDirectory::Slapd ? "--ldap" : kind == TDirectory::Ad ? "--ad" : "";
}

struct TServers
{
    std::unique_ptr<TSlapd> Slapd;
#ifdef VELMORA_AD_BENCH
    std::unique_ptr<TSambaDc> Dc;
#endif
};

// The generated school's network as the administrator sees it; directory: the LDAP backend for
// its request counts (none on the embedded network). The servers run as long as servers lives.
std::shared_ptr<INetworkBackend> OpenSchool(TDirectory kind, const QByteArray& description, const QDir& dir,
                                            TServers& servers, std::shared_ptr<TLdapBackend>& directory)
{
    if (kind == TDirectory::Embedded)
        return CreateEmbeddedNetwork(dir.filePath(QStringLiteral("net")), description, scale::AdminUser());
    TLdapConfig config;
    QString password;
    if (kind == TDirectory::Slapd) {
        TSlapdOptions options;
        options.ExternalUser = scale::AdminUser();
        servers.Slapd = std::make_unique<TSlapd>(description, options);
        config.Uri = servers.Slapd->LdapiUri();
        config.Base = servers.Slapd->Base();
        config.Tree = servers.Slapd->Tree();
        config.Bind = TLdapConfig::TBind::External;
    } else {
#ifdef VELMORA_AD_BENCH
        servers.Dc = std::make_unique<TSambaDc>(description);
        config.Uri = servers.Dc->LdapsUri();
        config.Base = servers.Dc->Base();
        config.Tree = servers.Dc->Tree();
        config.Bind = TLdapConfig::TBind::Simple;
        config.User = scale::AdminUser();
        config.CaFile = servers.Dc->CaFile();
        config.Schema = *TLdapSchema::Profile(QStringLiteral("ad"));
        password = TSambaDc::Password();
#else
        throw EVelmoraError(QStringLiteral("ohne Samba gebaut"));
#endif
    }
    const QString files = dir.filePath(QStringLiteral("files"));
    QDir().mkpath(files);
    auto store = std::make_shared<embedded::TEmbeddedStore>(files + QStringLiteral("/network.sqlite"),
                                                            files + QStringLiteral("/volumes"), description);
    directory = CreateLdapNetwork(config, store, password);
    return directory;
}

// Waits until the scan has ended and nothing is left to do; false when it does not end.
bool WaitForStatistics(const TFProjekt& window)
{
    // The worker sets ScanFinished and then ends, which queues an event here; the timer only
    // guards against a scan that never finishes.
    QTimer wake;
    wake.start(100);
    QElapsedTimer limit;
    limit.start();
    while (!Settings().ScanFinished && limit.elapsed() < 30 * 60 * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    while (window.ScanThread && !window.ScanThread->isFinished() && limit.elapsed() < 30 * 60 * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return Settings().ScanFinished && window.ProjectList.AllScanned();
}

double CpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakMB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

int RunOne(int argc, char** argv, int projects, TDirectory kind)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    UseGermanLocale();
    TApplication app(argc, argv);
    MessageRecorder messages;
    QTemporaryDir temporary;
    // Set by the table: the description's file, and the folder to keep the network in.
    const QString keep = qEnvironmentVariable("VELMORA_BENCH_KEEP");
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    QByteArray description;
    {
        QFile seed(qEnvironmentVariable("VELMORA_BENCH_SEED"));
        description = seed.open(QIODevice::ReadOnly) ? seed.readAll() : scale::GenerateSchool(projects);
    }
    {
        QFile ini(dir.filePath(QStringLiteral("Velmora.ini")));
        if (!ini.open(QIODevice::WriteOnly) || ini.write(scale::SchoolIni()) < 0)
            return 2;
    }

    TRun run;
    QElapsedTimer whole;
    whole.start();
    QElapsedTimer clock;
    clock.start();
    TServers servers;
    std::shared_ptr<TLdapBackend> directory;
    const std::shared_ptr<INetworkBackend> network = OpenSchool(kind, description, dir, servers, directory);
    run.created = Seconds(clock);

    if (directory)
        directory->ResetStats();
    clock.restart();
    description = QByteArray(); // made; the rest of the run does without it
    TFProjekt window(network, QStringList(), dir.path());
    run.window = Seconds(clock);
    if (directory) {
        const TLdapStats ops = directory->Stats();
        run.opsPerProject
            = static_cast<double>(ops.Pages + ops.Adds + ops.Modifies + ops.Deletes + ops.Binds) / projects;
    }
    window.show();
    const bool done = WaitForStatistics(window);
    run.stats = Seconds(clock);
    if (!done || window.ProjectCount != projects) {
        std::fprintf(stderr, "statistics not done: %d of %d projects listed\n", window.ProjectCount, projects);
        return 1;
    }

    clock.restart();
    {
        TPrListe list(window.ProjectList, *window.NDK, &window);
        run.list = Seconds(clock) * 1000;
    }
    run.whole = Seconds(whole);

    clock.restart();
    int members = 0;
    for (const TProjectPtr& project : window.ProjectList.Snapshot())
        members += window.NDK->GroupMemberCount(project->GroupFullName);
    run.counts = Seconds(clock) * 1000;
    if (members < 10 * projects) {
        std::fprintf(stderr, "only %d members counted\n", members);
        return 1;
    }

    run.peakMB = PeakMB();
    for (const QString& text : messages.texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    std::printf("%.3f %.3f %.3f %.1f %.1f %.3f %.1f %.4f\n", run.created, run.window, run.stats, run.list, run.peakMB,
                run.whole, run.counts, run.opsPerProject);
    std::fflush(stdout);
    return messages.texts().isEmpty() ? 0 : 1;
}

// What a later start takes: CPU seconds until idle, wall seconds until the window is built and
// until the statistics are done, peak memory.
struct TLaterRun
{
    double cpu = 0;
    double window = 0;
    double stats = 0;
    double peakMB = 0;
    double floor = 0; // CPU seconds of sqlite3 and du, measured by the table
};

int RunLater(int argc, char** argv, const QString& dir)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    UseGermanLocale();
    TApplication app(argc, argv);
    MessageRecorder messages;
    QElapsedTimer clock;
    clock.start();
    TLaterRun run;
    auto network = CreateEmbeddedNetwork(QDir(dir).filePath(QStringLiteral("net")), QByteArray(), scale::AdminUser());
    TFProjekt window(network, QStringList(), dir);
    run.window = Seconds(clock);
    window.show();
    if (!WaitForStatistics(window)) {
        std::fprintf(stderr, "statistics not done\n");
        return 1;
    }
    run.stats = Seconds(clock);
    run.cpu = CpuSeconds(RUSAGE_SELF);
    run.peakMB = PeakMB();
    for (const QString& text : messages.texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    std::printf("%.3f %.3f %.3f %.1f\n", run.cpu, run.window, run.stats, run.peakMB);
    std::fflush(stdout);
    return messages.texts().isEmpty() ? 0 : 1;
}

// Reading what a start reads without the program: the projects' groups with their owners and
// descriptions and the folders' rows with sqlite3, the volumes' sizes with du. CPU seconds of both.
double MeasureFloor(const QString& dir)
{
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    QProcess sqlite;
    sqlite.setStandardOutputFile(QProcess::nullDevice());
    sqlite.start(
        QStringLiteral("sqlite3"),
        {QDir(dir).filePath(QStringLiteral("net/network.sqlite")),
         QStringLiteral("SELECT o.full_name, a.name, a.value FROM objects o JOIN attributes a ON a.object = o.id "
                        "WHERE o.class = 'Group'; SELECT f.path, o.full_name, f.created, f.space_limit, "
                        "f.identity FROM folders f LEFT JOIN objects o ON o.id = f.owner;")});
    QProcess du;
    du.setStandardOutputFile(QProcess::nullDevice());
    if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0)
        return -1;
    du.start(QStringLiteral("du"), {QStringLiteral("-sb"), QDir(dir).filePath(QStringLiteral("net/volumes"))});
    if (!du.waitForFinished(-1) || du.exitCode() != 0)
        return -1;
    return CpuSeconds(RUSAGE_CHILDREN) - before;
}

bool RunLaterChild(const QString& program, const QString& dir, TLaterRun& run)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--later"), dir});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    if (fields.size() != 4)
        return false;
    run.cpu = fields[0].toDouble();
    run.window = fields[1].toDouble();
    run.stats = fields[2].toDouble();
    run.peakMB = fields[3].toDouble();
    run.floor = MeasureFloor(dir);
    return run.floor >= 0;
}

template <typename TRow> double Median(std::vector<TRow>& runs, double TRow::*field)
{
    std::sort(runs.begin(), runs.end(), [field](const TRow& a, const TRow& b) { return a.*field < b.*field; });
    return runs[runs.size() / 2].*field;
}

bool RunChild(const QString& program, int projects, TDirectory kind, TRun& run, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args {QStringLiteral("--one"), QString::number(projects)};
    if (kind != TDirectory::Embedded)
        args.append(QLatin1String(Flag(kind)));
#ifdef VELMORA_AD_BENCH
    // Each run's DC in a network namespace of its own: its ports and address meet no other.
    if (kind == TDirectory::Ad) {
        args.prepend(program);
        child.start(QStringLiteral(VELMORA_IN_NETNS), args);
    } else
#endif
        child.start(program, args);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    if (fields.size() != 8)
        return false;
    run.created = fields[0].toDouble();
    run.window = fields[1].toDouble();
    run.stats = fields[2].toDouble();
    run.list = fields[3].toDouble();
    run.peakMB = fields[4].toDouble();
    run.whole = fields[5].toDouble();
    run.counts = fields[6].toDouble();
    run.opsPerProject = fields[7].toDouble();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    TDirectory kind = TDirectory::Embedded;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], Flag(TDirectory::Slapd)) == 0)
            kind = TDirectory::Slapd;
        else if (qstrcmp(argv[i], Flag(TDirectory::Ad)) == 0)
            kind = TDirectory::Ad;
    }
    if (argc >= 3 && qstrcmp(argv[1], "--one") == 0) {
        // A server that does not start (samba without root or a namespace) ends the run with its reason.
        try {
            return RunOne(argc, argv, QByteArray(argv[2]).toInt(), kind);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", qPrintable(ExceptionText(e)));
            return 1;
        }
    }
    if (argc == 3 && qstrcmp(argv[1], "--later") == 0)
        return RunLater(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && qstrcmp(argv[1], "--generate") == 0) {
        QFile file(QString::fromLocal8Bit(argv[3]));
        const QByteArray description = scale::GenerateSchool(QByteArray(argv[2]).toInt());
        return file.open(QIODevice::WriteOnly) && file.write(description) == description.size() ? 0 : 1;
    }

    int runs = 1;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, QByteArray(argv[++i]).toInt());
        else if (QByteArray(argv[i]).toInt() > 0)
            sizes.push_back(QByteArray(argv[i]).toInt());
        else if (qstrcmp(argv[i], Flag(TDirectory::Slapd)) != 0 && qstrcmp(argv[i], Flag(TDirectory::Ad)) != 0) {
            std::fprintf(stderr, "usage: %s [--runs R] [--ldap|--ad] SIZE...\n", argv[0]);
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {100, 1000};

    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    std::printf("| Projects | Network created | Window built | Statistics done | Project list | Member counts | Peak "
                "memory | Whole run | Directory requests per project |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    std::vector<std::pair<int, TLaterRun>> later; // size, medians
    for (int size : sizes) {
        QTemporaryDir folder;
        const QString seed = folder.filePath(QStringLiteral("school.json"));
        // Made by a process of its own: a child inherits its parent's peak memory with the fork.
        if (QProcess::execute(program, {QStringLiteral("--generate"), QString::number(size), seed}) != 0)
            return 1;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_BENCH_SEED"), seed);
        std::vector<TRun> done;
        for (int r = 0; r < runs; ++r) {
            // The last first start leaves its network for the later ones.
            if (kind == TDirectory::Embedded && r + 1 == runs)
                env.insert(QStringLiteral("VELMORA_BENCH_KEEP"), folder.path());
            TRun run;
            if (!RunChild(program, size, kind, run, env)) {
                std::fprintf(stderr, "run of %d projects failed\n", size);
                return 1;
            }
            done.push_back(run);
        }
        std::vector<TLaterRun> starts;
        for (int r = 0; r < runs && kind == TDirectory::Embedded; ++r) {
            TLaterRun run;
            if (!RunLaterChild(program, folder.path(), run)) {
                std::fprintf(stderr, "later start of %d projects failed\n", size);
                return 1;
            }
            starts.push_back(run);
        }
        if (!starts.empty())
            later.emplace_back(size,
                               TLaterRun {Median(starts, &TLaterRun::cpu), Median(starts, &TLaterRun::window),
                                          Median(starts, &TLaterRun::stats), Median(starts, &TLaterRun::peakMB),
                                          Median(starts, &TLaterRun::floor)});
        const double ops = Median(done, &TRun::opsPerProject);
        std::printf("| %d | %.2f s | %.2f s | %.2f s | %.0f ms | %.0f ms | %.0f MB | %.2f s | %s |\n", size,
                    Median(done, &TRun::created), Median(done, &TRun::window), Median(done, &TRun::stats),
                    Median(done, &TRun::list), Median(done, &TRun::counts), Median(done, &TRun::peakMB),
                    Median(done, &TRun::whole), ops < 0 ? "–" : qPrintable(QString::number(ops, 'f', 3)));
        std::fflush(stdout);
    }
    if (!later.empty()) {
        std::printf("\nLater start (median of %d), CPU seconds until idle against the floor (sqlite3 and du -sb):\n\n"
                    "| Projects | Velmora | Floor | Ratio | Window built | Statistics done | Peak memory | Growth "
                    "exponent |\n|---|---|---|---|---|---|---|---|\n",
                    runs);
        for (std::size_t i = 0; i < later.size(); ++i) {
            const auto& [size, run] = later[i];
            QString exponent = QStringLiteral("–");
            if (i > 0 && later[i - 1].second.cpu > 0 && size != later[i - 1].first)
                exponent = QString::number(
                    std::log(run.cpu / later[i - 1].second.cpu) / std::log(double(size) / later[i - 1].first), 'f', 2);
            std::printf("| %d | %.2f s | %.2f s | %.1f | %.2f s | %.2f s | %.0f MB | %s |\n", size, run.cpu, run.floor,
                        run.floor > 0 ? run.cpu / run.floor : 0.0, run.window, run.stats, run.peakMB,
                        qPrintable(exponent));
        }
    }
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("\nLoad average at the end (1, 5, 15 min): %s\n",
                    load.readAll().split(' ').mid(0, 3).join(' ').constData());
    return 0;
}
