// SPDX-License-Identifier: GPL-3.0-or-later
// Folder statistics over SMB: a project tree of 100,000 small files in 1,000 folders (three levels)
// on the share of a throwaway Samba AD DC, measured by Velmora's folder scan over the SMB file
// servers and by `smbclient -c 'recurse; ls'` with the same login (the domain's Administrator), on
// loopback, in the same run. Files per second for both, their ratio, and the SMB2 requests smbd
// answered per folder (its profile counts) for both.
//
//   tests/support/in-netns.sh build/tests/scale/bench_smb_scan [RUNS]   (the DC: root, a namespace)
#include "directory/ndk_u.h"
#include "platform/network/ldap/LdapDirectory.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "platform/network/ldap/LdapSchema.h"
#include "platform/network/smb/SmbFileServer.h"
#include "scan/FileScanThread.h"
#include "tests/support/Process.h"
#include "tests/support/SambaDc.h"
#include "tests/support/SmbdRequests.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double CpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int kFanOut = 10; // three levels of ten: 1,000 leaf folders
constexpr int kFilesPerFolder = 100;
const QString kProject = QStringLiteral("Projekte/Bench");
const QString kProjectUnc = QStringLiteral("\\\\DC1\\DATEN\\Projekte\\Bench");

const QByteArray kSchool = R"({"tree": "NETZ", "objects": [
  {"name": "SCHULE", "class": "Organization", "children": [
    {"name": "Projekte", "class": "Organizational Unit"}]}]})";

// Written straight into the share's folder on disk: smbd serves what is there. Owned by root,
// whom the DC maps to its Administrator, without NT ACLs of their own.
void SeedTree(const QString& root)
{
    for (int a = 0; a < kFanOut; ++a)
        for (int b = 0; b < kFanOut; ++b)
            for (int c = 0; c < kFanOut; ++c) {
                const QString folder = QStringLiteral("%1/a%2/b%3/c%4").arg(root).arg(a).arg(b).arg(c);
                if (!QDir().mkpath(folder))
                    throw EVelmoraError(QStringLiteral("%1 kann nicht angelegt werden").arg(folder));
                for (int i = 0; i < kFilesPerFolder; ++i) {
                    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/f%1.txt").arg(i));
                    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                    if (fd < 0 || ::ftruncate(fd, (a * 1000 + b * 100 + c * 10 + i) % 4096) != 0)
                        throw EVelmoraError(QStringLiteral("%1 kann nicht angelegt werden").arg(folder));
                    ::close(fd);
                }
            }
}

struct TRun
{
    double Seconds = 0;
    double CpuSeconds = 0; // the client's: the scan's threads, or the smbclient process
    qint64 Files = 0;
    qint64 Folders = 0;
    qint64 Requests = -1;
};

// The program's network on the DC: the directory as its Administrator, the share as the same
// login (the password: the DC has no cifs/ principal for a ticket, and smbclient uses it too).
std::unique_ptr<TNDK> Network(const TSambaDc& dc, const std::shared_ptr<TLdapDirectory>& directory)
{
    TSmbLogin login;
    std::tie(login.User, login.Password) = directory->LoginCredentials();
    login.Kerberos = false;
    const QJsonObject config
        = QJsonDocument::fromJson(
              QStringLiteral(R"({"smb": {"volumes": {"\\\\DC1\\DATEN": "%1"}}})").arg(dc.ShareUrl()).toUtf8())
              .object();
    auto files = std::make_shared<TSmbFileServer>(ReadSmbConfig(config, QStringLiteral("bench")), login, directory);
    return std::make_unique<TNDK>(
        std::make_shared<TLdapBackend>(directory, std::static_pointer_cast<IFileServerBackend>(files)));
}

// Velmora's scan of the project in a session logged in before, as the window's scans run.
TRun ScanOnce(TNDK& ndk)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuSeconds(RUSAGE_SELF);
    auto project = std::make_shared<TProject>();
    project->FolderPath = kProjectUnc;
    project->SpaceLimitRead = true; // the walk alone, as smbclient's listing
    TFileScanThread scan(ndk);
    scan.projects = {project};
    QEventLoop loop;
    QObject::connect(&scan, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    scan.start();
    loop.exec();
    TRun run;
    run.Seconds = double(timer.nsecsElapsed()) / 1e9;
    run.CpuSeconds = CpuSeconds(RUSAGE_SELF) - cpu;
    run.Files = project->FileCount;
    run.Folders = project->FolderCount;
    return run;
}

// smbclient listing the same tree recursively (commands: "" for its start and login alone);
// files counted from its output.
TRun SmbclientOnce(const TSambaDc& dc, const QString& commands)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    const TToolResult r = dc.Smbclient(QStringLiteral("Administrator"), TSambaDc::AdminPassword(), commands);
    TRun run;
    run.Seconds = double(timer.nsecsElapsed()) / 1e9;
    run.CpuSeconds = CpuSeconds(RUSAGE_CHILDREN) - cpu;
    if (r.Exit != 0)
        throw EVelmoraError(QStringLiteral("smbclient ist gescheitert: %1 %2").arg(Text(r.Out), Text(r.Err)));
    // "  f7.txt    A    7  Thu Dec 17 ..." for a file, "  c3    D    0  ..." for a folder.
    static const QRegularExpression entry(QStringLiteral("^  (\\S.*?)\\s+([A-Z]*)\\s+\\d+\\s+\\w{3} \\w{3}"),
                                          QRegularExpression::MultilineOption);
    for (auto it = entry.globalMatch(QString::fromUtf8(r.Out)); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) == QLatin1String(".") || m.captured(1) == QLatin1String(".."))
            continue;
        ++(m.captured(2).contains(QLatin1Char('D')) ? run.Folders : run.Files);
    }
    return run;
}

template <typename TMeasure> TRun Median(int runs, const TSmbdRequests& requests, TMeasure measure)
{
    measure(); // warm the server's caches
    std::vector<TRun> all;
    for (int i = 0; i < runs; ++i) {
        const TSmbdRequests::TCounts before = requests.Available() ? requests.Settled() : TSmbdRequests::TCounts();
        TRun run = measure();
        if (requests.Available())
            run.Requests = requests.Since(before).value(QString());
        all.push_back(run);
    }
    std::sort(all.begin(), all.end(), [](const TRun& a, const TRun& b) { return a.Seconds < b.Seconds; });
    return all[all.size() / 2];
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QString();
}

// ratio: smbclient's recursive listing's time over this one's (above 1: faster than it); the
// requests per folder over the project folder and the folders below it.
void Report(const char* name, const TRun& run, const TRun& base)
{
    const double perFolder = run.Requests >= 0 ? double(run.Requests) / double(run.Folders + 1) : -1;
    std::printf("%-22s %8lld %7lld %9.3f %10.0f %7.2f %12.2f %11.3f\n", name, static_cast<long long>(run.Files),
                static_cast<long long>(run.Folders), run.Seconds, double(run.Files) / run.Seconds,
                base.Seconds / run.Seconds, perFolder, run.CpuSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString unavailable = TSambaDc::Unavailable();
    if (!unavailable.isEmpty()) {
        std::fprintf(stderr, "bench_smb_scan: %s (run it through tests/support/in-netns.sh as root)\n",
                     qPrintable(unavailable));
        return 1;
    }
    try {
        TSambaDc dc(kSchool);
        QElapsedTimer seeding;
        seeding.start();
        SeedTree(dc.Folder() + QLatin1String("/daten/") + kProject);
        std::fprintf(stderr, "seeded in %.1f s\n", double(seeding.elapsed()) / 1000);

        TLdapConfig config;
        config.Uri = dc.LdapsUri();
        config.Base = dc.Base();
        config.Tree = dc.Tree();
        config.Bind = TLdapConfig::TBind::Simple;
        config.User = QStringLiteral("Administrator@") + dc.Realm().toLower();
        config.CaFile = dc.CaFile();
        config.Schema = *TLdapSchema::Profile(QStringLiteral("ad"));
        auto directory = std::make_shared<TLdapDirectory>(config, TSambaDc::AdminPassword());
        directory->Login();

        const TSmbdRequests requests(dc);
        const TRun tool = Median(runs, requests,
                                 [&] { return SmbclientOnce(dc, QStringLiteral("cd %1; recurse; ls").arg(kProject)); });
        const TRun login
            = Median(runs, requests, [&] { return SmbclientOnce(dc, QStringLiteral("cd %1").arg(kProject)); });
        const std::unique_ptr<TNDK> ndk = Network(dc, directory);
        const TRun ours = Median(runs, requests, [&] { return ScanOnce(*ndk); });
        std::printf("load average %s; median of %d runs; the scan in a session logged in before\n",
                    qPrintable(LoadAverage()), runs);
        std::printf("%-22s %8s %7s %9s %10s %7s %12s %11s\n", "", "files", "folders", "seconds", "files/s", "ratio",
                    "req/folder", "client cpu");
        Report("smbclient recurse ls", tool, tool);
        Report("Velmora scan", ours, tool);
        Report("smbclient start, login", login, tool);
        if (ours.Files != tool.Files || ours.Folders != tool.Folders) {
            std::fprintf(stderr, "the two counted differently\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_smb_scan: %s\n", e.what());
        return 1;
    }
    return 0;
}
