// SPDX-License-Identifier: GPL-3.0-or-later
// The scan tests' entry and fixture: a Qt event loop on the main thread for the progress
// hand-over, German local time (with its summer-time changes), and no file-access override.
#include "tests/scan/ScanFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace {

// Run as root (containers, CI), the process would read every folder regardless of its rights.
// Dropping the override from the effective set makes rights count as for a normal user; threads
// started later inherit it.
void DropFileAccessOverride()
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header, data);
}

QByteArray TestNetwork()
{
    return R"({
  "tree": "NETZ",
  "objects": [
    {"name": "SCHULE", "class": "Organization", "children": [
      {"name": "DIENSTE", "class": "Organizational Unit", "children": [
        {"name": "ADMIN", "class": "User", "attributes": {"Surname": "Verwalter"}}]}]}],
  "servers": [
    {"name": "SRV1", "context": "SCHULE", "volumes": [
      {"name": "DATA", "folders": [
        {"path": "", "trustees": {"ADMIN.DIENSTE.SCHULE": "S"}},
        {"path": "Projekte"}]}]}]
})";
}

} // namespace

bool PermissionsEnforced()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("closed")));
    ::mkdir(path.constData(), 0);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
        ::close(fd);
    ::chmod(path.constData(), 0700);
    return fd < 0;
}

void MakeFolder(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

void SetTime(const QString& path, qint64 mtime)
{
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

void MakeFile(const QString& path, qint64 size, qint64 mtime)
{
    MakeFolder(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(f.resize(size));
    f.close();
    SetTime(path, mtime);
}

TDateTime TimeValue(qint64 mtime)
{
    return ToTDateTime(QDateTime::fromSecsSinceEpoch(mtime));
}

ScanFixture::ScanFixture()
{
    ResetSettings();
    Backend = CreateEmbeddedNetwork(Dir.path(), TestNetwork(), QStringLiteral("ADMIN.DIENSTE.SCHULE"));
    NDK = std::make_unique<TNDK>(Backend);
}

ScanFixture::~ScanFixture()
{
    for (const QString& path : m_restricted)
        ::chmod(QFile::encodeName(path).constData(), 0700);
}

QString ScanFixture::Local(const QString& project) const
{
    return Backend->LocalPath(kProjectRoot + QLatin1Char('\\') + project);
}

TProjectPtr ScanFixture::Record(const QString& name) const
{
    auto p = std::make_shared<TProject>();
    p->Name = name;
    p->FolderPath = kProjectRoot + QLatin1Char('\\') + name;
    return p;
}

void ScanFixture::Restrict(const QString& path, int mode)
{
    MakeFolder(path);
    m_restricted.insert(m_restricted.begin(), path); // innermost first when restoring
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QStringList ScanFixture::RunScan(const QList<TProjectPtr>& projects, std::function<qint64()> clock)
{
    QStringList progress;
    TFileScanThread scan(*NDK);
    scan.projects = projects;
    scan.ProgressClock = std::move(clock);
    QObject::connect(&scan, &TFileScanThread::Progress, [&](const QString& text) { progress << text; });
    QEventLoop loop;
    QObject::connect(&scan, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(60'000, &loop, [&] {
        ADD_FAILURE() << "scan did not end";
        loop.quit();
    });
    scan.start(QThread::HighPriority);
    loop.exec();
    return progress;
}

int main(int argc, char** argv)
{
    // A zone with summer time, so that the newest file is chosen by local time as shown.
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    DropFileAccessOverride();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
