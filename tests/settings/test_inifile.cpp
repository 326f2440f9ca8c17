// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniFile.h"

#include "platform/core/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes)
    {
        const QString name = dir.filePath(QStringLiteral("Velmora.ini"));
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return name;
    }
    static QByteArray read(const QString& name)
    {
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QTemporaryDir dir;
};

TEST_F(IniFileTest, ReadsStringsByTheFileRules)
{
    const QString name = write("; comment\r\n[einstellungen]\r\nou = Projekte.SCHULE \r\nEmpty=\r\n"
                               "OU=second\r\n[Other]\r\nKey=x\r\n");
    const TMemIniFile ini(name);
    struct Row
    {
        const char* section;
        const char* key;
        const char* expected;
    } rows[] = {
        {"Einstellungen", "OU", "Projekte.SCHULE"}, // names ignore case, value trimmed, first key wins
        {"EINSTELLUNGEN", "empty", ""}, // present but empty: empty, not the default
        {"Einstellungen", "Missing", "default"},
        {"Missing", "OU", "default"},
        {"other", "KEY", "x"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ini.ReadString(QString::fromLatin1(r.section), QString::fromLatin1(r.key), QStringLiteral("default")),
            QString::fromLatin1(r.expected))
            << r.section << "/" << r.key;
    }
}

TEST(IniInteger, ParsesDecimalAndHexadecimal)
{
    struct Row
    {
        const char* text;
        bool ok;
        int value;
    } rows[] = {
        {"1024", true, 1024},
        {" 42 ", true, 42},
        {"-5", true, -5},
        {"0x400", true, 1024},
        {"0X400", true, 1024},
        {"$400", true, 1024},
        {"$FFFFFFFF", true, -1},
        {"", false, 0},
        {"12abc", false, 0},
        {"1.5", false, 0},
        {"0x", false, 0},
        {"99999999999", false, 0},
        {"- 5", false, 0},
    };
    for (const Row& r : rows) {
        int value = 0;
        EXPECT_EQ(TMemIniFile::ParseInteger(QString::fromLatin1(r.text), value), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(value, r.value) << r.text;
        }
    }
}

TEST_F(IniFileTest, SaveKeepsEverythingItDoesNotTouch)
{
    const QByteArray original = "; Velmora\r\n[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\n"
                                "Auswahl_2=Schueler.SCHULE\r\nIcon=2\r\n\r\n[Schule]\r\nName=Gymnasium\r\nOrt=Bonn\r\n";
    const QString name = write(original);
    TMemIniFile ini(name);
    ini.WriteString(QStringLiteral("einstellungen"), QStringLiteral("ou"), QStringLiteral("AGs.SCHULE"));
    ini.DeleteKey(QStringLiteral("Einstellungen"), QStringLiteral("Auswahl_2"));
    ini.WriteString(QStringLiteral("Einstellungen"), QStringLiteral("Flags"), QStringLiteral("+DI"));
    ini.WriteString(QStringLiteral("Neu"), QStringLiteral("A"), QStringLiteral("1"));
    ini.UpdateFile();
    EXPECT_EQ(read(name),
        QByteArray("; Velmora\r\n[Einstellungen]\r\nTree=NETZ\r\nou=AGs.SCHULE\r\nIcon=2\r\nFlags=+DI\r\n\r\n"
                   "[Schule]\r\nName=Gymnasium\r\nOrt=Bonn\r\n\r\n[Neu]\r\nA=1\r\n"));
}

TEST_F(IniFileTest, ReadsWindows1252WhenNotUtf8AndWritesItBack)
{
    const QString name = write("[Schule]\nName=Gymnasium M\xfcnchen\nOrt=K\xf6ln\n");
    TMemIniFile ini(name);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Schule"), QStringLiteral("Name"), QString()),
        QStringLiteral("Gymnasium München"));
    ini.WriteString(QStringLiteral("Schule"), QStringLiteral("Ort"), QStringLiteral("Köln"));
    ini.UpdateFile();
    EXPECT_EQ(read(name), QByteArray("[Schule]\nName=Gymnasium M\xfcnchen\nOrt=K\xf6ln\n"));
}

TEST_F(IniFileTest, ReadsUtf8)
{
    const QString name = write("[Schule]\r\nName=Gymnasium M\xc3\xbcnchen\r\n");
    EXPECT_EQ(TMemIniFile(name).ReadString(QStringLiteral("Schule"), QStringLiteral("Name"), QString()),
        QStringLiteral("Gymnasium München"));
}

TEST_F(IniFileTest, FailedSaveThrowsAndKeepsTheOldFile)
{
    const QByteArray original = "[Einstellungen]\r\nOU=Projekte.SCHULE\r\n";
    const QString name = write(original);
    TMemIniFile ini(name);
    ini.WriteString(QStringLiteral("Einstellungen"), QStringLiteral("OU"), QString(200, QLatin1Char('x')));
    // A read-only folder; root ignores folder rights, so it gives up its file-system identity meanwhile.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool root = ::geteuid() == 0;
    if (root)
        ::setfsuid(65534);
    QString error;
    try {
        ini.UpdateFile();
    } catch (const EVelmoraError& e) {
        error = e.message();
    }
    if (root)
        ::setfsuid(0);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(error.contains(name)) << qPrintable(error);
    EXPECT_EQ(read(name), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Velmora.ini")}) << "temporary file left";
}

} // namespace
