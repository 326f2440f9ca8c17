// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniFile.h"

#include "platform/core/Errors.h"
#include "tests/settings/FsIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/fsuid.h>
#include <unistd.h>

namespace {

// Gives each test its own temporary folder, so tests can compare a file's exact bytes before and
// after a save. When the fixture is destroyed, QTemporaryDir removes the folder and everything in
// it.
class IniFileTest : public ::testing::Test
{
protected:
    // Creates or truncates the file and returns its path. The QFile closes when it leaves scope,
    // so the bytes are on disk before a TMemIniFile opens the path. Every call uses the same name,
    // so a second call in one test overwrites the first file.
    QString write(const QByteArray& bytes)
    {
        const QString name = dir.filePath(QStringLiteral("Velmora.ini"));
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return name;
    }
    // Returns the whole file as raw bytes, with no decoding, so encoding and line ends can be
    // compared exactly. A failed open is recorded as a test failure.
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
    // Covers several cases at once: a lower-case section header, a key "ou" with a trailing space
    // before the line end, a later duplicate "OU", a key present with no value, and a second
    // section.
    const QString name = write("; comment\r\n[einstellungen]\r\nou = Projekte.SCHULE \r\nEmpty=\r\n"
                               "OU=second\r\n[Other]\r\nKey=x\r\n");
    const TMemIniFile ini(name);
    // Each row is one lookup with "default" as the fallback. The last three rows show that a
    // missing key or a missing section gives the fallback, and that section and key names match
    // regardless of case.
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

// ParseInteger accepts one whole integer, with optional blanks around it. A sign may stand before
// a single hex prefix (0x, 0X or $), as in "-0x10" giving -16. Blanks inside the number, a second
// prefix, a decimal point, non-ASCII digits and values past 32 bits are rejected. "$FFFFFFFF" has
// all 32 bits set and reads as the signed int -1, and "0x400" is 4 * 256 = 1024.
TEST(IniInteger, ParsesDecimalAndHexadecimal)
{
    struct Row
    {
        const char* text;
        bool ok;
        int value;
    } rows[] = {
        {"1024", true, 1024},    {" 42 ", true, 42},    {"-5", true, -5},
        {"0x400", true, 1024},   {"0X400", true, 1024}, {"$400", true, 1024},
        {"$FFFFFFFF", true, -1}, {"", false, 0},        {"12abc", false, 0},
        {"1.5", false, 0},       {"0x", false, 0},      {"99999999999", false, 0},
        {"- 5", false, 0},       {"-0x10", true, -16},  {"0x0x10", false, 0}, // one prefix only
        {"0X0x10", false, 0},    {"$0x10", false, 0},   {"0x$10", false, 0},
        {"$$10", false, 0},      {"0x+10", false, 0},   {"$ 10", false, 0},
        {"10 0", false, 0},      {"0x1g", false, 0},    {"\xd9\xa1\xd9\xa0", false, 0}, // Arabic-Indic digits
    };
    for (const Row& r : rows) {
        // value is reset for each row and checked only when parsing succeeds, so what a failed
        // parse leaves in it is not part of what is tested.
        int value = 0;
        EXPECT_EQ(TMemIniFile::ParseInteger(QString::fromUtf8(r.text), value), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(value, r.value) << r.text;
        }
    }
}

TEST_F(IniFileTest, SaveKeepsEverythingItDoesNotTouch)
{
    // The original file has a comment, CR LF line ends, a blank line between sections, and keys
    // that the test never touches.
    const QByteArray original = "; Velmora\r\n[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\n"
                                "Auswahl_2=Schueler.SCHULE\r\nIcon=2\r\n\r\n[Schule]\r\nName=Gymnasium\r\nOrt=Bonn\r\n";
    const QString name = write(original);
    TMemIniFile ini(name);
    // The existing key is matched regardless of case, and the expected bytes show its line
    // rewritten with the spelling passed here ("ou").
    ini.WriteString(QStringLiteral("einstellungen"), QStringLiteral("ou"), QStringLiteral("AGs.SCHULE"));
    ini.DeleteKey(QStringLiteral("Einstellungen"), QStringLiteral("Auswahl_2"));
    // A new key in an existing section goes after that section's last key (Icon), before the blank
    // line that separates it from the next section.
    ini.WriteString(QStringLiteral("Einstellungen"), QStringLiteral("Flags"), QStringLiteral("+DI"));
    // A new section is appended at the end of the file, with a blank line before it.
    ini.WriteString(QStringLiteral("Neu"), QStringLiteral("A"), QStringLiteral("1"));
    // Nothing reaches the disk before UpdateFile. The expected bytes show that only the changed,
    // deleted and added lines differ from the original.
    ini.UpdateFile();
    EXPECT_EQ(read(name),
              QByteArray("; Velmora\r\n[Einstellungen]\r\nTree=NETZ\r\nou=AGs.SCHULE\r\nIcon=2\r\nFlags=+DI\r\n\r\n"
                         "[Schule]\r\nName=Gymnasium\r\nOrt=Bonn\r\n\r\n[Neu]\r\nA=1\r\n"));
}

TEST_F(IniFileTest, ReadsWindows1252WhenNotUtf8AndWritesItBack)
{
    // These bytes are not valid UTF-8, so the file is read as Windows-1252. The line ends are a
    // bare LF.
    const QString name = write("[Schule]\nName=Gymnasium M\xfcnchen\nOrt=K\xf6ln\n");
    TMemIniFile ini(name);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Schule"), QStringLiteral("Name"), QString()),
              QStringLiteral("Gymnasium München"));
    // Writing the value the key already holds leaves the file byte for byte as it was, in both
    // encoding and line ends.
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

// Deleting is case-insensitive and removes every matching key line in the section, including the
// one with an empty value. The commented-out line and the same key in another section stay.
TEST_F(IniFileTest, DeletingAKeyRemovesEveryDuplicateInItsSection)
{
    const QString name = write("[Einstellungen]\r\nAuswahl_2=A.SCHULE\r\nIcon=2\r\nauswahl_2 = B.SCHULE\r\n"
                               "; Auswahl_2=C.SCHULE\r\nAUSWAHL_2=\r\n\r\n[Schule]\r\nAuswahl_2=D\r\n");
    TMemIniFile ini(name);
    ini.DeleteKey(QStringLiteral("Einstellungen"), QStringLiteral("Auswahl_2"));
    // The deletion is already visible in memory, before the file is saved.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Einstellungen"), QStringLiteral("Auswahl_2")));
    ini.UpdateFile();
    EXPECT_EQ(read(name),
              QByteArray("[Einstellungen]\r\nIcon=2\r\n; Auswahl_2=C.SCHULE\r\n\r\n[Schule]\r\nAuswahl_2=D\r\n"));
}

// Each save of a changed value: the bytes written, and what a fresh reader then finds.
struct SaveRow
{
    // Used as the name of the parameterized test instance, so it may contain only letters, digits
    // and underscores.
    const char* name;
    QByteArray original;
    const char* path; // the new "Pfad", UTF-8
    // The exact bytes expected on disk after the new "Pfad" is written and the file is saved.
    QByteArray expected;
    const char* title; // "Title" as read afterwards, UTF-8
    const char* place; // "Ort" as read afterwards, UTF-8
};

// A literal such as "\xc5\x9e" is split before "ahin" because a hex escape would otherwise swallow
// the following hex letter "a". In the last row the original has no Title key, so the re-read
// expects the "<fehlt>" fallback.
const SaveRow kSaveRows[] = {
    {"Windows1252StaysWhenItHoldsTheValue",
     "[Einstellungen]\r\nTitle=Projekte f\xfcr alle\r\nPfad=x\r\n[Schule]\r\nOrt=K\xf6ln\r\n",
     "\\\\SRV1\\DATA\\M\xc3\xbcller",
     "[Einstellungen]\r\nTitle=Projekte f\xfcr alle\r\nPfad=\\\\SRV1\\DATA\\M\xfcller\r\n[Schule]\r\nOrt=K\xf6ln\r\n",
     "Projekte f\xc3\xbcr alle", "K\xc3\xb6ln"},
    // "Ş" is not in Windows-1252: its line is written in UTF-8, the others keep their bytes.
    {"ValueOutsideWindows1252IsWrittenUtf8OnItsLine",
     "[Einstellungen]\r\nTitle=Projekte f\xfcr alle\r\nPfad=x\r\n[Schule]\r\nOrt=K\xf6ln\r\n",
     "\\\\SRV1\\DATA\\\xc5\x9e"
     "ahin",
     "[Einstellungen]\r\nTitle=Projekte f\xfcr alle\r\nPfad=\\\\SRV1\\DATA\\\xc5\x9e"
     "ahin\r\n[Schule]\r\nOrt=K\xf6ln\r\n",
     "Projekte f\xc3\xbcr alle", "K\xc3\xb6ln"},
    // A line that passes for UTF-8 reads as UTF-8 even beside Windows-1252 lines, and keeps its bytes.
    {"LineThatPassesForUtf8KeepsItsBytes",
     "[Einstellungen]\r\nTitle=Projekte \xc4\x96Z\r\nPfad=\\\\SRV1\\DATA\\M\xfcller\r\n[Schule]\r\nOrt=Bonn\r\n",
     "\\\\SRV1\\DATA\\Projekte",
     "[Einstellungen]\r\nTitle=Projekte \xc4\x96Z\r\nPfad=\\\\SRV1\\DATA\\Projekte\r\n[Schule]\r\nOrt=Bonn\r\n",
     "Projekte \xc4\x96Z", "Bonn"},
    // A UTF-8 file with one Windows-1252 byte from another editor: the other lines stay UTF-8, read
    // and written, whichever encoding the new value needs.
    {"Utf8FileWithOneWindows1252ByteValueOutsideIt",
     "[Einstellungen]\r\nTitle=Projekte f\xc3\xbcr "
     "alle\r\nPfad=x\r\n[Schule]\r\nName=M\xfcnchen\r\nOrt=K\xc3\xb6ln\r\n",
     "\\\\SRV1\\DATA\\\xc5\x9e"
     "ahin",
     "[Einstellungen]\r\nTitle=Projekte f\xc3\xbcr alle\r\nPfad=\\\\SRV1\\DATA\\\xc5\x9e"
     "ahin\r\n[Schule]\r\nName=M\xfcnchen\r\nOrt=K\xc3\xb6ln\r\n",
     "Projekte f\xc3\xbcr alle", "K\xc3\xb6ln"},
    {"Utf8FileWithOneWindows1252ByteValueInIt",
     "[Einstellungen]\r\nTitle=Projekte f\xc3\xbcr "
     "alle\r\nPfad=x\r\n[Schule]\r\nName=M\xfcnchen\r\nOrt=K\xc3\xb6ln\r\n",
     "\\\\SRV1\\DATA\\M\xc3\xbcller",
     "[Einstellungen]\r\nTitle=Projekte f\xc3\xbcr alle\r\nPfad=\\\\SRV1\\DATA\\M\xc3\xbcller\r\n[Schule]\r\n"
     "Name=M\xfcnchen\r\nOrt=K\xc3\xb6ln\r\n",
     "Projekte f\xc3\xbcr alle", "K\xc3\xb6ln"},
    // A lone CR in a CR LF file ends a line: the key after it is a key of its own and stays.
    {"LoneCarriageReturnInACrLfFile", "[Einstellungen]\r\nPfad=x\rTitle=AGs\r\n[Schule]\r\nOrt=Bonn\r\n", "y",
     "[Einstellungen]\r\nPfad=y\rTitle=AGs\r\n[Schule]\r\nOrt=Bonn\r\n", "AGs", "Bonn"},
    {"LoneLineFeedInACrLfFile", "[Einstellungen]\r\nPfad=x\nTitle=AGs\r\n[Schule]\r\nOrt=Bonn\r\n", "y",
     "[Einstellungen]\r\nPfad=y\nTitle=AGs\r\n[Schule]\r\nOrt=Bonn\r\n", "AGs", "Bonn"},
    // The same value again leaves its line as it was.
    {"SameValueKeepsTheLine", "[Einstellungen]\r\n pfad = y \r\nTitle=AGs\r\n[Schule]\r\nOrt=Bonn\r\n", "y",
     "[Einstellungen]\r\n pfad = y \r\nTitle=AGs\r\n[Schule]\r\nOrt=Bonn\r\n", "AGs", "Bonn"},
    {"NewKeyAfterALastLineWithoutEnd", "[Schule]\nOrt=Bonn\n[Einstellungen]\nTitle=AGs", "y",
     "[Schule]\nOrt=Bonn\n[Einstellungen]\nTitle=AGs\nPfad=y", "AGs", "Bonn"},
    {"Utf8ByteOrderMarkKept",
     "\xef\xbb\xbf[Einstellungen]\r\nTitle=Projekte f\xc3\xbcr alle\r\nPfad=x\r\n[Schule]\r\nOrt=K\xc3\xb6ln\r\n",
     "\\\\SRV1\\DATA\\\xc5\x9e"
     "ahin",
     "\xef\xbb\xbf[Einstellungen]\r\nTitle=Projekte f\xc3\xbcr alle\r\nPfad=\\\\SRV1\\DATA\\\xc5\x9e"
     "ahin\r\n"
     "[Schule]\r\nOrt=K\xc3\xb6ln\r\n",
     "Projekte f\xc3\xbcr alle", "K\xc3\xb6ln"},
    {"CarriageReturnLines", "[Einstellungen]\rTitle=AGs\rPfad=x\r\r[Schule]\rOrt=Bonn\r", "y",
     "[Einstellungen]\rTitle=AGs\rPfad=y\r\r[Schule]\rOrt=Bonn\r", "AGs", "Bonn"},
    {"CarriageReturnLinesWithoutFinalEnd", "[Einstellungen]\rPfad=x\r[Schule]\rOrt=Bonn", "y",
     "[Einstellungen]\rPfad=y\r[Schule]\rOrt=Bonn", "<fehlt>", "Bonn"},
};

// The parameter is an index into kSaveRows.
class IniFileSave : public IniFileTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(IniFileSave, WritesBytesThatReadBackAsWritten)
{
    const SaveRow& row = kSaveRows[GetParam()];
    const QString name = write(row.original);
    const QString settings = QStringLiteral("Einstellungen");
    {
        // The writer lives in its own scope, so it is destroyed before the file is checked and
        // read back by a fresh instance.
        TMemIniFile ini(name);
        ini.WriteString(settings, QStringLiteral("Pfad"), QString::fromUtf8(row.path));
        ini.UpdateFile();
    }
    EXPECT_EQ(read(name), row.expected);
    // A new reader checks three things: the saved bytes decode back to the path that was written,
    // and the untouched Title and Ort lines still decode as the table expects.
    const TMemIniFile again(name);
    const QString missing = QStringLiteral("<fehlt>");
    EXPECT_EQ(again.ReadString(settings, QStringLiteral("Pfad"), missing), QString::fromUtf8(row.path));
    EXPECT_EQ(again.ReadString(settings, QStringLiteral("Title"), missing), QString::fromUtf8(row.title));
    EXPECT_EQ(again.ReadString(QStringLiteral("Schule"), QStringLiteral("Ort"), missing), QString::fromUtf8(row.place));
}

// Range creates one instance for each row. The lambda names each instance after its row, so a
// failure report shows which case broke.
INSTANTIATE_TEST_SUITE_P(Files, IniFileSave, ::testing::Range(0, int(std::size(kSaveRows))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kSaveRows[info.param].name);
                         });

// An INI file that is a symbolic link (one file for several installations): the save writes the
// file it names and the link stays.
TEST_F(IniFileTest, SaveThroughALinkWritesTheFileItNames)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("gemeinsam")));
    const QString target = dir.filePath(QStringLiteral("gemeinsam/Velmora.ini"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Einstellungen]\r\nPfad=x\r\n");
    }
    const QString link = dir.filePath(QStringLiteral("Velmora.ini"));
    // QFile::link creates a symbolic link at "link" that points to "target".
    ASSERT_TRUE(QFile::link(target, link));
    TMemIniFile ini(link);
    ini.WriteString(QStringLiteral("Einstellungen"), QStringLiteral("Pfad"), QStringLiteral("y"));
    ini.UpdateFile();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read(target), QByteArray("[Einstellungen]\r\nPfad=y\r\n"));
    // Hidden is included so that a dot-named temporary file would also be seen. The only entry
    // must be the link itself, which shows the save neither replaced the link with a regular file
    // nor left anything beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("Velmora.ini")});
}

// A file that is there but cannot be read is no empty INI: its contents would be lost at the next save.
TEST_F(IniFileTest, UnreadableFileIsAnErrorNamingFileAndCause)
{
    // Others may pass the folder, so that the file's own rights are what fails.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    const QString noRights = write("[Einstellungen]\r\nTree=NETZ\r\n");
    // Empty permissions give the file mode 0, so only an identity that honours file rights fails
    // to read it.
    QFile::setPermissions(noRights, QFile::Permissions());
    const QString folder = dir.filePath(QStringLiteral("Ordner.ini"));
    ASSERT_TRUE(QDir().mkdir(folder));
    struct Row
    {
        const char* name;
        QString fileName;
        // Only the mode-0 file needs root to give up its file-system identity. The other two rows
        // fail for root as well.
        bool otherIdentity;
        const char* cause;
    } rows[] = {
        {"no read right", noRights, true, "Permission denied"},
        {"a folder", folder, false, "Ordner"},
        {"I/O error", QStringLiteral("/proc/self/mem"), false, "Input/output error"}, // reading address 0 fails
    };
    for (const Row& r : rows) {
        QString error;
        {
            // The optional creates the identity change only for rows that need it. Its scope ends
            // before the checks, so root's identity is back by then.
            std::optional<TOtherFsIdentity> other;
            if (r.otherIdentity)
                other.emplace();
            try {
                // The error is expected from the constructor itself, because it reads the file at
                // once.
                const TMemIniFile ini(r.fileName);
            } catch (const EVelmoraError& e) {
                error = e.message();
            }
        }
        // The message first names the file and then gives the cause from the system. The cause is
        // checked on its own below.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Die Einstellungsdatei ") + r.fileName
                                     + QStringLiteral(" kann nicht gelesen werden: ")))
            << r.name << ": " << qPrintable(error);
        EXPECT_TRUE(error.contains(QLatin1String(r.cause))) << r.name << ": " << qPrintable(error);
    }
    // A missing file still reads as empty.
    EXPECT_FALSE(TMemIniFile(dir.filePath(QStringLiteral("fehlt.ini")))
                     .ValueExists(QStringLiteral("Einstellungen"), QStringLiteral("Tree")));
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
    // Root ignores folder rights, so only the file-system user is dropped, and only for the
    // duration of the save.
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
    // Restores the write right so the checks below, and QTemporaryDir's cleanup, can work in the
    // folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(error.contains(name)) << qPrintable(error);
    // The failed save must leave the old bytes in place, and no extra file may remain in the
    // folder.
    EXPECT_EQ(read(name), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("Velmora.ini")})
        << "temporary file left";
}

} // namespace
