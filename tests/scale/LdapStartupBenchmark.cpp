// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a generated school on slapd, a later start: built and statistics done, against the
// floor of a paged ldapsearch of the projects container (the attributes the listing asks for)
// plus `du -sb` of the volumes, in the same run; the directory requests of the start stated.
//   build/tests/scale/bench_ldap_startup [--runs R] 1000 5000 20000
// Each run is a process of its own (--one SIZE), the median of R runs is printed; wall-clock
// seconds, so the machine's load belongs with the figures.
#include "main/FProjekt.h"
#include "platform/gui/Application.h"
#include "platform/network/embedded/EmbeddedStore.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "settings/Settings.h"
#include "tests/scale/SchoolGenerator.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/Slapd.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One child's figures. RunChild fills them from the four numbers RunOne prints in this field
// order, so the struct and that printf must stay in step.
struct TRun
{
    double window = 0; // s, main window constructed (catalogue built)
    double stats = 0; // s, from the window's start until the statistics are done
    double floor = 0; // s, the paged ldapsearch plus du -sb
    int requests = 0; // directory requests until the statistics are done (searches by page)
};

// Converts nanoseconds to seconds, e.g. 2,500,000,000 ns to 2.5.
double Seconds(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// The child's work: a fresh school of `projects` projects on its own slapd and temporary folder.
// It measures the floor, then the window, and prints four numbers. It returns 2 if the ini cannot
// be written, 1 on a failed check or a shown message, and 0 otherwise.
int RunOne(int argc, char** argv, int projects)
{
    // This is set before TApplication is constructed, so the window can be shown without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    UseGermanLocale();
    TApplication app(argc, argv);
    MessageRecorder messages;
    QTemporaryDir dir;
    const QByteArray description = scale::GenerateSchool(projects);
    QFile ini(dir.filePath(QStringLiteral("Velmora.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write(scale::SchoolIni()) < 0)
        return 2;
    ini.close();
    TSlapdOptions options;
    options.ExternalUser = scale::AdminUser();
    TSlapd server(description, options);
    const QString files = dir.filePath(QStringLiteral("files"));
    QDir().mkpath(files);
    TLdapConfig config;
    config.Uri = server.LdapiUri();
    config.Base = server.Base();
    config.Tree = server.Tree();
    config.Bind = TLdapConfig::TBind::External;
    // Each call makes a new backend and store over the same files, so the second call opens an
    // already seeded network.
    const auto open = [&] {
        return CreateLdapNetwork(config,
                                 std::make_shared<embedded::TEmbeddedStore>(files + QStringLiteral("/network.sqlite"),
                                                                            files + QStringLiteral("/volumes"),
                                                                            description));
    };
    // The returned backend is discarded. The measured start below is the second one, the "later
    // start" the benchmark is about.
    open(); // the first start seeds the file servers

    TRun run;
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    // The floor query: a one-level search of Projekte in pages of 500, asking for the listing's
    // attributes. The output is captured so its entries can be counted.
    const int searched = TSlapd::RunTool(QStringLiteral("ldapsearch"),
                                         {QStringLiteral("-LLL"),
                                          QStringLiteral("-Q"),
                                          QStringLiteral("-Y"),
                                          QStringLiteral("EXTERNAL"),
                                          QStringLiteral("-H"),
                                          server.LdapiUri(),
                                          QStringLiteral("-b"),
                                          server.Dn(QStringLiteral("Projekte.SCHULE")),
                                          QStringLiteral("-s"),
                                          QStringLiteral("one"),
                                          QStringLiteral("-E"),
                                          QStringLiteral("pr=500/noprompt"),
                                          QStringLiteral("(objectClass=*)"),
                                          QStringLiteral("objectClass"),
                                          QStringLiteral("cn"),
                                          QStringLiteral("ou"),
                                          QStringLiteral("o"),
                                          QStringLiteral("owner"),
                                          QStringLiteral("description"),
                                          QStringLiteral("sn"),
                                          QStringLiteral("givenName")},
                                         &out);
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-sb"), files + QStringLiteral("/volumes")});
    // Entries are counted as lines beginning with "dn: ". The first has no newline before it,
    // hence the extra one when the output starts with it. For 1,000 projects at least 1,000 must
    // appear, or the floor would time an incomplete search.
    if (searched != 0 || !du.waitForFinished(-1) || du.exitCode() != 0
        || out.count("\ndn: ") + (out.startsWith("dn: ") ? 1 : 0) < projects) {
        std::fprintf(stderr, "the floor's ldapsearch or du failed\n");
        return 1;
    }
    // The floor covers both the ldapsearch and du, timed from the clock start above.
    run.floor = Seconds(clock);

    const std::shared_ptr<TLdapBackend> network = open();
    // The reset drops any requests sent while opening, so the count starts with the window's
    // construction.
    network->ResetStats();
    clock.restart();
    // Both the window time and the statistics time are measured from this restart.
    TFProjekt window(network, QStringList(), dir.path());
    run.window = Seconds(clock);
    window.show();
    // The repeating timer wakes the event loop at least every 100 ms, so ScanFinished is rechecked
    // even when no other event arrives.
    QTimer wake;
    wake.start(100);
    while (!Settings().ScanFinished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.stats = Seconds(clock);
    const TLdapStats s = network->Stats();
    run.requests = s.Pages + s.Adds + s.Modifies + s.Deletes + s.Binds;
    // A window with too few projects or an unfinished scan fails the run instead of reporting a
    // short time.
    if (window.ProjectCount != projects || !window.ProjectList.AllScanned()) {
        std::fprintf(stderr, "statistics not done: %d of %d projects listed\n", window.ProjectCount, projects);
        return 1;
    }
    for (const auto& shown : messages.shown())
        std::fprintf(stderr, "message: %s\n", qPrintable(shown.text));
    // The output is flushed so the parent can read the four fields once the child exits.
    std::printf("%.3f %.3f %.3f %d\n", run.window, run.stats, run.floor, run.requests);
    std::fflush(stdout);
    return messages.shown().isEmpty() ? 0 : 1;
}

// Runs this same program with --one SIZE and forwards its stderr. simplified() folds the trailing
// newline, so "1.2 5.6 0.9 312\n" splits into exactly four fields. Any other count, a crash or a
// non-zero exit returns false.
bool RunChild(const QString& program, int projects, TRun& run)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--one"), QString::number(projects)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    if (fields.size() != 4)
        return false;
    run = {fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble(), fields[3].toInt()};
    return true;
}

// Sorts the runs by the field and takes the middle one. With an even count this is the upper
// middle, e.g. index 2 of 4. Each call re-sorts, so the order left by earlier calls does not
// matter.
template <class T> T Median(std::vector<TRun>& runs, T TRun::*field)
{
    std::sort(runs.begin(), runs.end(), [field](const TRun& a, const TRun& b) { return a.*field < b.*field; });
    return runs[runs.size() / 2].*field;
}

} // namespace

int main(int argc, char** argv)
{
    // Child mode is checked first, with exactly two arguments, before the parent's argument
    // parsing.
    if (argc == 3 && qstrcmp(argv[1], "--one") == 0)
        return RunOne(argc, argv, QByteArray(argv[2]).toInt());
    int runs = 1;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        // --runs takes the next argument and is clamped to at least 1. A trailing --runs without a
        // value, or any argument that is not a positive number, ends in the usage message.
        if (qstrcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, QByteArray(argv[++i]).toInt());
        else if (QByteArray(argv[i]).toInt() > 0)
            sizes.push_back(QByteArray(argv[i]).toInt());
        else {
            std::fprintf(stderr, "usage: %s [--runs R] SIZE...\n", argv[0]);
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {1000, 5000};
    // The application object is made after parsing; applicationFilePath needs it to relaunch this
    // program as a child.
    QCoreApplication app(argc, argv);
    if (!TSlapd::Available()) {
        std::fprintf(stderr, "slapd is not installed\n");
        return 1;
    }
    std::printf("| Projects | Window built | Statistics done | Floor (ldapsearch + du) | Ratio | Directory requests |\n"
                "|---|---|---|---|---|---|\n");
    for (int size : sizes) {
        std::vector<TRun> done;
        for (int r = 0; r < runs; ++r) {
            TRun run;
            if (!RunChild(QCoreApplication::applicationFilePath(), size, run)) {
                std::fprintf(stderr, "run of %d projects failed\n", size);
                return 1;
            }
            done.push_back(run);
        }
        const double stats = Median(done, &TRun::stats);
        const double floor = Median(done, &TRun::floor);
        // The ratio divides the median statistics time by the median floor; it is not the median
        // of the per-run ratios.
        std::printf("| %d | %.2f s | %.2f s | %.2f s | %.1f | %d |\n", size, Median(done, &TRun::window), stats, floor,
                    stats / floor, Median(done, &TRun::requests));
        std::fflush(stdout);
    }
    return 0;
}
