// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"
#include "main/Catalogue.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "scan/FileScanThread.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QLatin1Char(' ')).toStdString() << ']';
}

// UNC folder that holds the projects of the test network.
inline const QString kProjectRoot = QStringLiteral("\\\\SRV1\\DATA\\Projekte");

// Whether the process is refused a folder without rights (it is not when it may override them).
bool PermissionsEnforced();

// A file of `size` bytes (sparse: no data is written) with the modification time `mtime`
// (seconds since the epoch); folders are created as needed.
void MakeFile(const QString& path, qint64 size, qint64 mtime = 1'600'000'000);
void MakeFolder(const QString& path);
void SetTime(const QString& path, qint64 mtime);
// The date-time value of a file time, as the program shows it.
TDateTime TimeValue(qint64 mtime);

// An embedded network with the project root \\SRV1\DATA\Projekte, a facade logged in as ADMIN,
// and helpers that make project folders and run scans to their end.
class ScanFixture : public ::testing::Test
{
protected:
    ScanFixture();
    ~ScanFixture() override;

    // Local folder of a project (need not exist).
    QString Local(const QString& project) const;
    // A catalogue record for the project folder of that name.
    TProjectPtr Record(const QString& name) const;
    // Makes the folder with its missing parents, remembering folders whose rights a test takes
    // away so that they can be removed afterwards.
    void Restrict(const QString& path, int mode);

    // Runs one scan over the records to its end, processing the main thread's events meanwhile;
    // returns the progress texts in order. Fails the test (and stops the scan) after a minute.
    // clock: the scan's progress clock; by default one that stands still, so that only the first
    // and the last entry are shown whatever the machine's speed.
    QStringList RunScan(
        const QList<TProjectPtr>& projects, std::function<qint64()> clock = [] { return qint64(0); });

    QTemporaryDir Dir;
    std::shared_ptr<TEmbeddedBackend> Backend;
    std::unique_ptr<TNDK> NDK;

private:
    std::vector<QString> m_restricted;
};
