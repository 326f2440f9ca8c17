// SPDX-License-Identifier: GPL-3.0-or-later
// The client configuration chooses the directory ("ldap" opens the LDAP backend, absent or
// "embedded" the embedded network as before) and the file servers (absent or "embedded"); anything
// else is named as the fault.
#include "platform/network/OpenNetwork.h"
#include "platform/core/Errors.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "tests/network/Fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One configuration to open, together with what opening it must give.
struct TChoice
{
    const char* Label;
    QJsonObject Config;
    const char* Fault; // part of the message; null: the embedded network opens
};

TEST(OpenNetwork, TheConfigurationChoosesTheDirectoryAndTheFileServers)
{
    // These are the keys of the embedded network, and each row except the last builds on them.
    // Every row that opens should therefore reach the embedded backend logged in as lehrer1.
    const QJsonObject files {{QStringLiteral("database"), QStringLiteral("network.sqlite")},
                             {QStringLiteral("volumes"), QStringLiteral("volumes")},
                             {QStringLiteral("seed"), QStringLiteral("seed.json")},
                             {QStringLiteral("user"), QStringLiteral("lehrer1.Lehrer.SCHULE")}};
    // Copies the base object and inserts the extra keys, so an extra key replaces a base key of
    // the same name.
    auto with = [&](std::initializer_list<std::pair<QString, QJsonValue>> extra) {
        QJsonObject config = files;
        for (const auto& [key, value] : extra)
            config.insert(key, value);
        return config;
    };
    const QJsonObject plainLdap {{QStringLiteral("uri"), QStringLiteral("ldap://127.0.0.1:9")},
                                 {QStringLiteral("base"), QStringLiteral("dc=schulnetz")},
                                 {QStringLiteral("tree"), QStringLiteral("NETZ")},
                                 {QStringLiteral("bind"), QStringLiteral("simple")},
                                 {QStringLiteral("user"), QStringLiteral("lehrer1.Lehrer.SCHULE")},
                                 {QStringLiteral("startTLS"), false}};
    // "Embedded" in capitals is accepted for fileServer. A number gives the same message as an
    // unknown text, so a value that is not a string counts as a wrong choice.
    const TChoice rows[] = {
        {"no choice", files, nullptr},
        {"embedded", with({{QStringLiteral("directory"), QStringLiteral("embedded")}}), nullptr},
        {"unknown", with({{QStringLiteral("directory"), QStringLiteral("nfs")}}),
         "\"directory\" muss \"embedded\" oder \"ldap\" sein"},
        {"ldap without its object", with({{QStringLiteral("directory"), QStringLiteral("ldap")}}), "\"ldap\" fehlt"},
        {"ldap in capitals",
         with({{QStringLiteral("directory"), QStringLiteral("LDAP")}, {QStringLiteral("ldap"), plainLdap}}),
         "unverschlüsselte Verbindung ist nicht erlaubt"},
        {"embedded file servers", with({{QStringLiteral("fileServer"), QStringLiteral("Embedded")}}), nullptr},
        {"unknown file servers", with({{QStringLiteral("fileServer"), QStringLiteral("nfs")}}),
         "\"fileServer\" muss \"embedded\""},
        {"file servers named by no text", with({{QStringLiteral("fileServer"), 1}}),
         "\"fileServer\" muss \"embedded\""},
        // Asked before the directory is: no login, no password prompt for a configuration at fault.
        {"unknown file servers of a directory server",
         with({{QStringLiteral("directory"), QStringLiteral("ldap")},
               {QStringLiteral("ldap"), plainLdap},
               {QStringLiteral("fileServer"), QStringLiteral("nfs")}}),
         "\"fileServer\" muss \"embedded\""},
        {"embedded keeps its own faults", QJsonObject {{QStringLiteral("volumes"), QStringLiteral("v")}},
         "\"database\" fehlt"},
    };
    for (const TChoice& row : rows) {
        SCOPED_TRACE(row.Label);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // Every row gets a seed, so a row that opens can build its network from the small school.
        QFile seed(dir.filePath(QStringLiteral("seed.json")));
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        seed.write(SmallSchool());
        seed.close();
        const QString file = dir.filePath(QStringLiteral("client.json"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(row.Config).toJson());
        out.close();
        // The environment variable points OpenNetwork at this row's client.json.
        qputenv("VELMORA_CLIENT_CONFIG", file.toUtf8());
        try {
            const auto network = OpenNetwork(dir.path());
            EXPECT_EQ(row.Fault, nullptr);
            // A successful open must give the embedded backend. A null cast fails the row.
            const auto embedded = std::dynamic_pointer_cast<TEmbeddedBackend>(network);
            ASSERT_TRUE(embedded);
            // The dotted user lehrer1.Lehrer.SCHULE from the configuration comes back as its full
            // NDS name in tree NETZ.
            EXPECT_EQ(embedded->LoginName(), QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer1"));
        } catch (const EVelmoraError& e) {
            // A fault is only expected where the row names one.
            ASSERT_NE(row.Fault, nullptr) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(row.Fault))) << e.what();
            // Every fault message also names the configuration file it came from.
            EXPECT_TRUE(e.message().contains(file)) << e.what();
        }
        // The variable is cleared so that the next row and later tests do not see this file.
        qunsetenv("VELMORA_CLIENT_CONFIG");
    }
}

} // namespace
