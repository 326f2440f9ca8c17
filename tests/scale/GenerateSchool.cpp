// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a generated school into a folder, ready for the program:
//   generate_school PROJECTS DIR
// gives DIR/school.json (the network description), DIR/Velmora.ini (statistics on) and
// DIR/velmora-client.json (the administrator; the network is made on the first start).
#include "tests/scale/SchoolGenerator.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

bool Write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}

} // namespace

int main(int argc, char** argv)
{
    const int projects = argc == 3 ? QByteArray(argv[1]).toInt() : 0;
    if (projects <= 0) {
        std::fprintf(stderr, "usage: %s PROJECTS DIR\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[2]));
    const QByteArray client = "{\n  \"database\": \"state/network.sqlite\",\n  \"volumes\": \"state/volumes\",\n"
                              "  \"seed\": \"school.json\",\n  \"user\": \""
        + scale::AdminUser().toUtf8() + "\"\n}\n";
    if (!dir.mkpath(QStringLiteral("."))
        || !Write(dir.filePath(QStringLiteral("school.json")), scale::GenerateSchool(projects))
        || !Write(dir.filePath(QStringLiteral("Velmora.ini")), scale::SchoolIni())
        || !Write(dir.filePath(QStringLiteral("velmora-client.json")), client)) {
        std::fprintf(stderr, "cannot write into %s\n", argv[2]);
        return 1;
    }
    return 0;
}
