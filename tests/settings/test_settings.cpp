// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving the settings against a real (embedded) network.
#include "settings/Settings.h"

#include "platform/core/Errors.h"
#include "settings/IniFile.h"
#include "tests/network/Fixture.h"
#include "tests/settings/FsIdentity.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Writes content to Velmora.ini inside dir and returns the full path; every call in one folder
// replaces the same file, so a test that writes twice loads the second text.
QString WriteIni(const QTemporaryDir& dir, const QByteArray& content)
{
    const QString name = dir.filePath(QStringLiteral("Velmora.ini"));
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return name;
}

// Returns the bytes unchanged, so a saved file can be compared byte for byte, line endings and
// non-UTF-8 bytes included.
QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The loaded values live in one shared object reached through Settings(), so they are reset before
// and after each test; without that, one test's values would show up in the next. Load writes the
// text into the fixture's folder and loads it against the fixture's network.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetSettings(); }
    void TearDown() override { ResetSettings(); }
    void Load(const QByteArray& ini) { LoadSettings(WriteIni(dir, ini), *net.NDK); }

    QTemporaryDir dir;
    TNetworkFixture net;
};

// An empty file yields every default: both containers are built under the default tree, the three
// member slots hold two names and one null string, and the title puts 80 blanks between the
// program name and the version text.
TEST_F(SettingsTest, DefaultsForAnEmptyFile)
{
    Load("");
    const TSettings& s = Settings();
    // The C++ literal holds NDS: followed by two backslashes, with the tree name directly after
    // them.
    const QString root = QStringLiteral("NDS:\\\\") + Defaults::TreeName;
    EXPECT_EQ(s.ProjectsOU, root + QStringLiteral("\\Unterricht\\Projekte"));
    EXPECT_EQ(s.OwnerOU, root + QStringLiteral("\\Unterricht\\Lehrer"));
    EXPECT_EQ(s.TreeName, Defaults::TreeName);
    EXPECT_EQ(s.ConfiguredSpaceLimit, 0);
    EXPECT_EQ(s.MemberOUs, (QStringList{QStringLiteral("Lehrer.Unterricht"), QStringLiteral("Schueler.Unterricht"), QString()}));
    EXPECT_FALSE(s.ShowInfo);
    EXPECT_EQ(s.FolderFlags, QStringLiteral("+DI +RI"));
    EXPECT_EQ(s.IconIndex, 0);
    EXPECT_EQ(s.WindowTitle, QStringLiteral("Projekte - Projekte verwalten") + QString(80, QLatin1Char(' ')) + QStringLiteral("27.03.04"));
    EXPECT_EQ(s.InstitutionName, QString());
}

// One table row: name becomes the test's name, ini is the file text, actual reads one value after
// loading and renders it as text, and expected is compared as Latin-1.
struct LoadRow
{
    const char* name;
    const char* ini;
    // Checks one value of the loaded settings.
    std::function<QString()> actual;
    const char* expected;
};

// The parameter is the row's index rather than the row, so gtest never has to print a LoadRow with
// its std::function.
class SettingsLoadTable : public SettingsTest, public ::testing::WithParamInterface<int>
{
};

// ShowInfo is true only for the word true in any letters (section and key names also match in any
// letters), so 1 and yes read as false. An empty Auswahl_2 stays empty; a missing one takes its
// default. SpaceLimit takes 0x and $ as hex prefixes (0x400 = 1024, $800 = 2048) and reads words
// as 0; Icon reads 2x as 0. A dotted OU is reversed under the Tree key: Projekte.O with Tree=NETZ
// gives NDS:\\NETZ\O\Projekte. An empty Pfad is derived from the network.
const LoadRow kLoadRows[] = {
    {"ShowInfoTrue", "[Einstellungen]\nShowInfo=True\n", [] { return QString::number(Settings().ShowInfo); }, "1"},
    {"ShowInfoUpper", "[einstellungen]\nshowinfo=TRUE\n", [] { return QString::number(Settings().ShowInfo); }, "1"},
    {"ShowInfoOne", "[Einstellungen]\nShowInfo=1\n", [] { return QString::number(Settings().ShowInfo); }, "0"},
    {"ShowInfoYes", "[Einstellungen]\nShowInfo=yes\n", [] { return QString::number(Settings().ShowInfo); }, "0"},
    {"EmptySecondContainer", "[Einstellungen]\nAuswahl_2=\n", [] { return Settings().MemberOUs.at(1); }, ""},
    {"MissingSecondContainer", "[Einstellungen]\n", [] { return Settings().MemberOUs.at(1); }, "Schueler.Unterricht"},
    {"SpaceLimitHex", "[Einstellungen]\nSpaceLimit=0x400\n", [] { return QString::number(Settings().ConfiguredSpaceLimit); }, "1024"},
    {"SpaceLimitDollar", "[Einstellungen]\nSpaceLimit=$800\n", [] { return QString::number(Settings().ConfiguredSpaceLimit); }, "2048"},
    {"SpaceLimitJunk", "[Einstellungen]\nSpaceLimit=viel\n", [] { return QString::number(Settings().ConfiguredSpaceLimit); }, "0"},
    {"IconJunk", "[Einstellungen]\nIcon=2x\n", [] { return QString::number(Settings().IconIndex); }, "0"},
    {"FullNameOU", "[Einstellungen]\nOU=NDS:\\\\X\\Y\\Z\n", [] { return Settings().ProjectsOU; }, "NDS:\\\\X\\Y\\Z"},
    {"DottedOU", "[Einstellungen]\nTree=NETZ\nOU=Projekte.O\n", [] { return Settings().ProjectsOU; }, "NDS:\\\\NETZ\\O\\Projekte"},
    {"DottedOwnerOtherTree", "[Einstellungen]\nTree=ANDERS\nOwner=Lehrer.O\n", [] { return Settings().OwnerOU; }, "NDS:\\\\ANDERS\\O\\Lehrer"},
    {"School", "[Schule]\nName=Gymnasium\nOrt=Bonn\n", [] { return Settings().InstitutionName + QLatin1Char('/') + Settings().InstitutionPlace; }, "Gymnasium/Bonn"},
    {"Title", "[Einstellungen]\nTitle=Projekte am GSG\n", [] { return Settings().WindowTitle; }, "Projekte am GSG"},
    {"PathAsRead", "[Einstellungen]\nPfad=\\\\SRV2\\HOME\\AGs\n", [] { return Settings().ProjectRoot; }, "\\\\SRV2\\HOME\\AGs"},
    {"PathDerived", "[Einstellungen]\nPfad=\n", [] { return Settings().ProjectRoot; }, "\\\\SRV1\\DATA\\Projekte"},
};

// Loads the row's file into the fixture and compares the one value the row reads.
TEST_P(SettingsLoadTable, ReadsTheKeyAsTheRulesSay)
{
    const LoadRow& row = kLoadRows[GetParam()];
    Load(row.ini);
    EXPECT_EQ(row.actual(), QString::fromLatin1(row.expected));
}

// One instance per row, named after the row, so a failure reports as
// Keys/SettingsLoadTable.ReadsTheKeyAsTheRulesSay/ShowInfoOne; gtest needs these names unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, SettingsLoadTable, ::testing::Range(0, int(std::size(kLoadRows))),
    [](const ::testing::TestParamInfo<int>& info) { return std::string(kLoadRows[info.param].name); });

// The project root comes from the session's volumes when "Pfad" is missing.
QByteArray Servers(const char* servers)
{
    // Builds the network as JSON: tree NETZ with organisation SCHULE holding user ADMIN, and the
    // given server objects pasted into the servers array.
    return QByteArray(R"({"tree": "NETZ", "objects": [{"name": "SCHULE", "class": "Organization", "children": [
        {"name": "ADMIN", "class": "User"}]}], "servers": [)")
        + servers + "]}";
}

// The rows show the rule: the last server with a DATA volume (matched in any letters, kept in its
// own letters) gives \\server\volume\Projekte, and with no such volume only \Projekte is left.
TEST(SettingsProjectRoot, DerivedFromTheConnections)
{
    struct Row
    {
        const char* name;
        QByteArray servers;
        const char* expected;
    } rows[] = {
        {"one DATA volume", Servers(R"({"name": "SRV1", "context": "SCHULE", "volumes": [{"name": "SYS"}, {"name": "DATA"}]})"), "\\\\SRV1\\DATA\\Projekte"},
        {"no DATA volume", Servers(R"({"name": "SRV1", "context": "SCHULE", "volumes": [{"name": "SYS"}]})"), "\\Projekte"},
        {"small letters", Servers(R"({"name": "SRV1", "context": "SCHULE", "volumes": [{"name": "data"}]})"), "\\\\SRV1\\data\\Projekte"},
        {"last of two wins", Servers(R"({"name": "ALT", "context": "SCHULE", "volumes": [{"name": "DATA"}]},
                                      {"name": "NEU", "context": "SCHULE", "volumes": [{"name": "DATA"}]})"), "\\\\NEU\\DATA\\Projekte"},
    };
    // Each row gets fresh settings and a fresh network logged in as ADMIN.SCHULE, because a root
    // left in the shared settings by the previous row would pass for this one's.
    for (const Row& r : rows) {
        ResetSettings();
        TNetworkFixture net(QStringLiteral("ADMIN.SCHULE"), r.servers);
        QTemporaryDir dir;
        // The section has no Pfad key, which is what makes the loader derive the root.
        LoadSettings(WriteIni(dir, "[Einstellungen]\n"), *net.NDK);
        EXPECT_EQ(Settings().ProjectRoot, QString::fromLatin1(r.expected)) << r.name;
    }
    ResetSettings();
}

// The leading comment, the CR LF endings, the keys the test does not touch and the second section
// must all survive the save.
TEST_F(SettingsTest, SaveWritesEditedKeysAndKeepsTheRest)
{
    const QString name = WriteIni(dir, "; Schule\r\n[Einstellungen]\r\nTree=NETZ\r\nIcon=2\r\nTitle=Mein Titel\r\n"
                                       "Auswahl_2=Schueler.SCHULE\r\nAuswahl_3=Gaeste.SCHULE\r\n\r\n"
                                       "[Schule]\r\nName=Gymnasium\r\nOrt=Bonn\r\n");
    LoadSettings(name, *net.NDK);
    TSettings& s = Settings();
    // Full names are saved in dotted form: NDS:\\NETZ\SCHULE\AGs is written as OU=AGs.SCHULE.
    s.ProjectsOU = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\AGs");
    s.OwnerOU = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer");
    // Empty member slots remove their keys, so Auswahl_2 and Auswahl_3 are missing from the
    // expected text.
    s.MemberOUs = QStringList{QStringLiteral("Lehrer.SCHULE"), QString(), QString()};
    s.ShowInfo = true;
    s.ConfiguredSpaceLimit = 204800;
    s.FolderFlags = QStringLiteral("+DI");
    SaveSettings(name);
    // Kept keys stay in place; edited keys the file lacked are added after the section's last key
    // and before its blank line, and Pfad is written with the root derived at load though the test
    // never set it.
    EXPECT_EQ(ReadFile(name),
        QByteArray("; Schule\r\n[Einstellungen]\r\nTree=NETZ\r\nIcon=2\r\nTitle=Mein Titel\r\n"
                   "Pfad=\\\\SRV1\\DATA\\Projekte\r\nOU=AGs.SCHULE\r\nOwner=Lehrer.SCHULE\r\nAuswahl_1=Lehrer.SCHULE\r\n"
                   "ShowInfo=true\r\nSpaceLimit=204800\r\nFlags=+DI\r\n\r\n[Schule]\r\nName=Gymnasium\r\nOrt=Bonn\r\n"));
    // A removed container reads as its default again.
    LoadSettings(name, *net.NDK);
    // With Auswahl_2 removed, reloading gives its default, not the name it held before the save.
    EXPECT_EQ(Settings().MemberOUs.at(1), QStringLiteral("Schueler.Unterricht"));
    EXPECT_EQ(Settings().MemberOUs.at(2), QString());
}

// A save that changes nothing leaves the file as it was: a lone CR in a CR LF file ends a line
// (no second "Owner" added), and one Windows-1252 byte in a UTF-8 file re-encodes nothing.
TEST_F(SettingsTest, SaveWithoutChangesKeepsTheBytes)
{
    // The text holds what a rewrite would change: blanks around an equals sign, a lone CR after
    // the OU line, UTF-8 bytes for ü in the name and a single Windows-1252 byte in the place.
    const QByteArray original
        = "[Einstellungen]\r\nOU = Projekte.SCHULE\rOwner=Lehrer.SCHULE\r\n"
          "Pfad=\\\\SRV1\\DATA\\Projekte\r\nAuswahl_1=Lehrer.SCHULE\r\nAuswahl_2=Schueler.SCHULE\r\n"
          "Auswahl_3=AGs.SCHULE\r\nShowInfo=false\r\nSpaceLimit=0\r\nFlags=+DI +RI\r\n"
          "[Schule]\r\nName=Gymnasium M\xc3\xbcnchen\r\nOrt=K\xf6ln\r\n";
    const QString name = WriteIni(dir, original);
    LoadSettings(name, *net.NDK);
    // Had the lone CR not ended the OU line, Owner would have been read into it and OwnerOU would
    // not end in \SCHULE\Lehrer.
    EXPECT_TRUE(Settings().OwnerOU.endsWith(QStringLiteral("\\SCHULE\\Lehrer"))) << qPrintable(Settings().OwnerOU);
    EXPECT_EQ(Settings().InstitutionName, QStringLiteral("Gymnasium München"));
    // Nothing was edited, so the save must put back exactly the bytes it read.
    SaveSettings(name);
    EXPECT_EQ(ReadFile(name), original);
}

// Taking defaults for a file that cannot be read, and saving them, would replace everything the
// dialog does not edit ("Tree", "Title", "[Schule]") with nothing.
TEST_F(SettingsTest, UnreadableFileIsAnErrorAtLoadAndSaveAndStaysAsItWas)
{
    const QByteArray original
        = "[Einstellungen]\r\nTree=NETZ\r\nTitle=Projekte am GSG\r\n\r\n[Schule]\r\nName=Gymnasium\r\n";
    const QString name = WriteIni(dir, original);
    // Folder and file may be written by everyone but the file read by no one, so only reading
    // stands in the way of a save.
    QFile::setPermissions(dir.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::WriteOther
                              | QFile::ExeOther);
    // No read bit for anyone, so under the other identity only reading the file fails.
    QFile::setPermissions(name, QFile::WriteOwner | QFile::WriteOther);
    QString loadError;
    QString saveError;
    {
        // The other identity is held only inside this block; permissions are restored and the file
        // read back after it is released.
        const TOtherFsIdentity other;
        try {
            LoadSettings(name, *net.NDK);
        } catch (const EVelmoraError& e) {
            loadError = e.message();
        }
        // A value is edited before saving; the save must still refuse with the read error instead
        // of writing over a file it could not read.
        Settings().ProjectRoot = QStringLiteral("\\\\SRV1\\DATA\\Projekte");
        try {
            SaveSettings(name);
        } catch (const EVelmoraError& e) {
            saveError = e.message();
        }
    }
    // Read permission is given back so ReadFile below and the removal of the temporary folder can
    // open the file.
    QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner);
    // Load and save report the same message start; the text after the colon is not compared.
    const QString expected
        = QStringLiteral("Die Einstellungsdatei ") + name + QStringLiteral(" kann nicht gelesen werden: ");
    EXPECT_TRUE(loadError.startsWith(expected)) << qPrintable(loadError);
    EXPECT_TRUE(saveError.startsWith(expected)) << qPrintable(saveError);
    // TreeName stays empty because the failed load took no defaults; an empty file would have
    // filled it.
    EXPECT_EQ(Settings().TreeName, QString()) << "defaults taken";
    EXPECT_EQ(ReadFile(name), original);
    // The refused save left no new or temporary file beside the original.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Velmora.ini")});
}

// With no arguments the file is Velmora.ini in the given folder; the first argument replaces the
// name and later ones are ignored; a bare name goes into the folder, while a name with a slash, a
// backslash or a drive colon is taken as given, relative or not.
TEST(IniLocation, FollowsTheCommandLine)
{
    struct Row
    {
        QStringList arguments;
        const char* expected;
    } rows[] = {
        {{}, "/opt/velmora/Velmora.ini"},
        {{QStringLiteral("Schule.ini")}, "/opt/velmora/Schule.ini"},
        {{QStringLiteral("Schule.ini"), QStringLiteral("ignored")}, "/opt/velmora/Schule.ini"},
        {{QStringLiteral("/etc/velmora/Schule.ini")}, "/etc/velmora/Schule.ini"},
        {{QStringLiteral("conf/Schule.ini")}, "conf/Schule.ini"},
        {{QStringLiteral("C:Schule.ini")}, "C:Schule.ini"},
        {{QStringLiteral("conf\\Schule.ini")}, "conf\\Schule.ini"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IniFileNameFor(r.arguments, QStringLiteral("/opt/velmora")), QString::fromLatin1(r.expected)) << r.expected;
}

} // namespace
