// SPDX-License-Identifier: GPL-3.0-or-later
// How start-up grows with the number of projects on generated schools.
//
//   bench_scale [--runs R] [--ldap|--ad] SIZE...   one row per size: the median of R runs (default 1)
//   bench_scale --one SIZE [--ldap|--ad]           one run, as one line of numbers (what each row runs)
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
// making the description and removing the temporary folder.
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
#include <cstdio>
#include <sys/resource.h>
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
std::shared_ptr<INetworkBackend> OpenSchool(TDirectory kind, const QByteArray& description, const QTemporaryDir& dir,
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

int RunOne(int argc, char** argv, int projects, TDirectory kind)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    UseGermanLocale();
    TApplication app(argc, argv);
    MessageRecorder messages;
    QTemporaryDir dir;
    const QByteArray description = scale::GenerateSchool(projects);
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
    TFProjekt window(network, QStringList(), dir.path());
    run.window = Seconds(clock);
    if (directory) {
        const TLdapStats ops = directory->Stats();
        run.opsPerProject
            = static_cast<double>(ops.Pages + ops.Adds + ops.Modifies + ops.Deletes + ops.Binds) / projects;
    }
    window.show();
    // The worker sets ScanFinished and then ends, which queues an event here; the timer only
    // guards against a scan that never finishes.
    QTimer wake;
    wake.start(100);
    QElapsedTimer limit;
    limit.start();
    while (!Settings().ScanFinished && limit.elapsed() < 30 * 60 * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.stats = Seconds(clock);
    if (!Settings().ScanFinished || !window.ProjectList.AllScanned() || window.ProjectCount != projects) {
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

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024;
    for (const QString& text : messages.texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    std::printf("%.3f %.3f %.3f %.1f %.1f %.3f %.1f %.4f\n", run.created, run.window, run.stats, run.list, run.peakMB,
                run.whole, run.counts, run.opsPerProject);
    std::fflush(stdout);
    return messages.texts().isEmpty() ? 0 : 1;
}

bool RunChild(const QString& program, int projects, TDirectory kind, TRun& run)
{
    QProcess child;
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

double Median(std::vector<TRun>& runs, double TRun::*field)
{
    std::sort(runs.begin(), runs.end(), [field](const TRun& a, const TRun& b) { return a.*field < b.*field; });
    return runs[runs.size() / 2].*field;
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
    if (argc >= 3 && qstrcmp(argv[1], "--one") == 0)
        return RunOne(argc, argv, QByteArray(argv[2]).toInt(), kind);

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
    for (int size : sizes) {
        std::vector<TRun> done;
        for (int r = 0; r < runs; ++r) {
            TRun run;
            if (!RunChild(program, size, kind, run)) {
                std::fprintf(stderr, "run of %d projects failed\n", size);
                return 1;
            }
            done.push_back(run);
        }
        const double ops = Median(done, &TRun::opsPerProject);
        std::printf("| %d | %.2f s | %.2f s | %.2f s | %.0f ms | %.0f ms | %.0f MB | %.2f s | %s |\n", size,
                    Median(done, &TRun::created), Median(done, &TRun::window), Median(done, &TRun::stats),
                    Median(done, &TRun::list), Median(done, &TRun::counts), Median(done, &TRun::peakMB),
                    Median(done, &TRun::whole), ops < 0 ? "–" : qPrintable(QString::number(ops, 'f', 3)));
        std::fflush(stdout);
    }
    return 0;
}
