// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program finds its INI file and client configuration when it is installed, and the
// "~/" that keeps a shared client configuration's state in each user's home.
#include "platform/core/InstalledFiles.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

void WriteFile(const QString& fileName, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fileName).absolutePath()));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(fileName);
    file.write(bytes);
}

// Sets an environment variable for the object's lifetime.
class TEnv
{
public:
    TEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~TEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    TEnv(const TEnv&) = delete;
    TEnv& operator=(const TEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// An installation unpacked below a temporary root: the program's folder and its configuration
// folder as the install rules place them.
struct TInstallation
{
    QTemporaryDir root;
    QString programDir = root.filePath(QStringLiteral("usr/bin"));
    QString configDir = InstalledConfigDir(programDir);

    TInstallation() { QDir().mkpath(programDir); }
};

TEST(InstalledFiles, ConfigurationFolderLiesOutsideTheProgramsFolder)
{
    TInstallation inst;
    EXPECT_TRUE(QDir::isAbsolutePath(inst.configDir));
    EXPECT_FALSE(inst.configDir.startsWith(inst.programDir + QLatin1Char('/'))) << qPrintable(inst.configDir);
    EXPECT_TRUE(inst.configDir.startsWith(inst.root.path() + QLatin1Char('/'))) << qPrintable(inst.configDir);
    EXPECT_TRUE(inst.configDir.endsWith(QLatin1String("/velmora"))) << qPrintable(inst.configDir);
}

// Each configuration file is looked for beside the program first, then in the configuration
// folder; every way of naming it follows that rule.
TEST(InstalledFiles, BesideTheProgramWinsOverTheConfigurationFolder)
{
    enum class Where { Beside, Installed };
    struct Row
    {
        const char* what;
        bool beside;
        bool installed;
        Where expected;
    } rows[] = {
        {"only beside the program", true, false, Where::Beside},
        {"only in the configuration folder", false, true, Where::Installed},
        {"in both", true, true, Where::Beside},
        {"nowhere: the name beside the program", false, false, Where::Beside},
    };
    struct Lookup
    {
        const char* what;
        QString name;
        std::function<QString(const QString& programDir)> find;
    } lookups[] = {
        {"INI without arguments", QStringLiteral("Velmora.ini"),
         [](const QString& dir) { return IniFileNameFor({}, dir); }},
        {"INI named without folder", QStringLiteral("Schule.ini"),
         [](const QString& dir) { return IniFileNameFor({QStringLiteral("Schule.ini")}, dir); }},
        {"client configuration", QStringLiteral("velmora-client.json"),
         [](const QString& dir) { return ClientConfigFile(dir); }},
    };
    const TEnv noConfig("VELMORA_CLIENT_CONFIG", QByteArray());
    for (const Lookup& lookup : lookups) {
        for (const Row& r : rows) {
            TInstallation inst;
            const QString beside = QDir(inst.programDir).filePath(lookup.name);
            const QString installed = QDir(inst.configDir).filePath(lookup.name);
            if (r.beside)
                WriteFile(beside, "x");
            if (r.installed)
                WriteFile(installed, "x");
            EXPECT_EQ(lookup.find(inst.programDir), r.expected == Where::Beside ? beside : installed)
                << lookup.what << ", " << r.what;
        }
    }
}

TEST(InstalledFiles, NamedFilesIgnoreTheConfigurationFolder)
{
    TInstallation inst;
    const QString installedIni = QDir(inst.configDir).filePath(QStringLiteral("Velmora.ini"));
    const QString installedClient = QDir(inst.configDir).filePath(QStringLiteral("velmora-client.json"));
    WriteFile(installedIni, "x");
    WriteFile(installedClient, "x");

    const QString ownIni = inst.root.filePath(QStringLiteral("eigene/Velmora.ini"));
    EXPECT_EQ(IniFileNameFor({ownIni}, inst.programDir), ownIni);
    const QString ownClient = inst.root.filePath(QStringLiteral("eigene/velmora-client.json"));
    const TEnv named("VELMORA_CLIENT_CONFIG", ownClient.toLocal8Bit());
    EXPECT_EQ(ClientConfigFile(inst.programDir), ownClient);
}

// The shipped client configuration lives in a folder no user may write: its state goes to the
// user's home, its seed is found relative to the configuration.
TEST(InstalledFiles, TildeInTheClientConfigurationMeansTheUsersHome)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home/lehrer"));
    ASSERT_TRUE(QDir().mkpath(home));
    const TEnv homeEnv("HOME", home.toLocal8Bit());
    QFile::copy(QStringLiteral(DEMO_DIR "/demo-network.json"), dir.filePath(QStringLiteral("netz.json")));
    const QString config = dir.filePath(QStringLiteral("etc/velmora/velmora-client.json"));
    WriteFile(config, R"({"database": "~/.local/share/velmora/network.sqlite",
                          "volumes": "~/.local/share/velmora/volumes",
                          "seed": "../../netz.json", "user": "bauer.Lehrer.SCHULE"})");

    {
        auto network = OpenEmbeddedNetwork(config);
    }
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/.local/share/velmora/network.sqlite")).isFile());
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/.local/share/velmora/volumes/SRV1_DATA/Projekte/Schulchor")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("etc/velmora/~"))));
    // Only a leading "~/" is the home: a folder named "~" elsewhere stays relative.
    WriteFile(config, R"({"database": "state/~/network.sqlite", "volumes": "state/~/volumes",
                          "seed": "../../netz.json", "user": "bauer.Lehrer.SCHULE"})");
    {
        auto network = OpenEmbeddedNetwork(config);
    }
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("etc/velmora/state/~/network.sqlite"))).isFile());
}

} // namespace
