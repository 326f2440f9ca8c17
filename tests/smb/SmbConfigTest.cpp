// SPDX-License-Identifier: GPL-3.0-or-later
// The client configuration of the SMB file servers: the volume map read or refused naming the
// file, and "fileServer": "smb" refused before any login where no directory server names the SIDs.
#include "platform/core/Errors.h"
#include "platform/network/OpenNetwork.h"
#include "platform/network/smb/SmbFileServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QJsonObject Json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

TEST(SmbConfig, MapsEachVolumeToItsShare)
{
    const TSmbConfig config = ReadSmbConfig(
        Json(R"({"smb": {"volumes": {"\\\\srv1\\data": "smb://dc1/daten/", "//SRV1/SYS": "smb://dc1/daten/sys"}}})"),
        QStringLiteral("c.json"));
    EXPECT_EQ(config.Volumes.value(QStringLiteral("\\\\srv1\\data")), QStringLiteral("smb://dc1/daten"));
    EXPECT_EQ(config.Volumes.value(QStringLiteral("\\\\SRV1\\SYS")), QStringLiteral("smb://dc1/daten/sys"));
    TSmbFileServer files(config, TSmbLogin {}, nullptr);
    // The volume part matches whatever its case or slash form, and the rest of the path is
    // percent-encoded as UTF-8 after the share URL, so ü becomes %C3%BC and ß becomes %C3%9F.
    EXPECT_EQ(files.UrlOf(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Grüße")),
              QStringLiteral("smb://dc1/daten/Projekte/Gr%C3%BC%C3%9Fe"));
    // A volume named alone, even with a trailing slash, gives the share URL itself with no
    // trailing slash.
    EXPECT_EQ(files.UrlOf(QStringLiteral("//srv1/sys/")), QStringLiteral("smb://dc1/daten/sys"));
    // A server with no mapped volume is refused, not guessed.
    EXPECT_THROW(files.UrlOf(QStringLiteral("\\\\SRV2\\DATA\\x")), ERefusedError);
    // Both volumes sit on SRV1, so they come back as one file server holding two volumes.
    ASSERT_EQ(files.FileServers().size(), 1);
    EXPECT_EQ(files.FileServers().first().Volumes.size(), 2);
}

TEST(SmbConfig, RefusesAMapThatNamesNoVolumeOrShare)
{
    for (const char* text : {R"({})", R"({"smb": {}})", R"({"smb": {"volumes": {"\\\\SRV1": "smb://dc1/daten"}}})",
                             R"({"smb": {"volumes": {"SRV1\\DATA": "smb://dc1/daten"}}})",
                             R"({"smb": {"volumes": {"\\\\SRV1\\DATA": "//dc1/daten"}}})",
                             R"({"smb": {"volumes": {"\\\\SRV1\\DATA": "smb://"}}})"}) {
        SCOPED_TRACE(text);
        try {
            ReadSmbConfig(Json(text), QStringLiteral("client.json"));
            ADD_FAILURE() << "accepted";
        } catch (const EVelmoraError& e) {
            // Every refusal must name the configuration file it came from.
            EXPECT_TRUE(e.message().contains(QStringLiteral("client.json"))) << e.what();
        }
    }
}

TEST(SmbConfig, SmbFileServersNeedADirectoryServer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("client.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"({"fileServer": "smb", "smb": {"volumes": {"\\\\SRV1\\DATA": "smb://dc1/daten"}}})");
    out.close();
    // OpenNetwork finds the client configuration through this variable, so it is cleared again at
    // the end to keep it away from later tests.
    qputenv("VELMORA_CLIENT_CONFIG", file.toUtf8());
    try {
        OpenNetwork(dir.path());
        ADD_FAILURE() << "opened";
    } catch (const EVelmoraError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"fileServer\": \"smb\" braucht \"directory\": \"ldap\"")))
            << e.what();
        EXPECT_TRUE(e.message().contains(file)) << e.what();
    }
    qunsetenv("VELMORA_CLIENT_CONFIG");
}

} // namespace
