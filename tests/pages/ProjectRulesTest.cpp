// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the create, change and delete pages that need no widget.
#include "main/ProjectRules.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// One row of the name table: a label that names and prints the row, the candidate name, and
// whether IsValidProjectName should accept it.
struct TNameCase
{
    const char* label;
    QString name;
    bool valid;
};

// GoogleTest finds this overload through argument-dependent lookup, because it sits in the same
// namespace as TNameCase. It prints only the label, so a failing row is reported by a readable
// label and not by the raw QString.
void PrintTo(const TNameCase& c, std::ostream* os)
{
    *os << c.label;
}

// An empty fixture that only gives TEST_P and INSTANTIATE_TEST_SUITE_P a parameterized suite type
// carrying TNameCase.
class ProjectName : public testing::TestWithParam<TNameCase>
{
};

TEST_P(ProjectName, OnlyLettersDigitsAndUnderscoreUpToTwenty)
{
    // The table sets the rule. A valid name uses ASCII letters, digits and underscore and is 1 to
    // 20 characters long: twenty 'a' pass and twenty-one fail. Umlauts, sharp s, a fullwidth
    // letter and a superscript digit all fail, although Unicode counts them as letters or digits.
    // Separators, dots, "..", colon, whitespace and NUL also fail.
    EXPECT_EQ(IsValidProjectName(GetParam().name), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProjectName,
    testing::Values(
        TNameCase {"plain", QStringLiteral("Mathe_AG"), true}, TNameCase {"one char", QStringLiteral("x"), true},
        TNameCase {"digits and underscore only", QStringLiteral("_2025_"), true},
        TNameCase {"twenty chars", QString(20, QLatin1Char('a')), true},
        TNameCase {"twenty-one chars", QString(21, QLatin1Char('a')), false}, TNameCase {"empty", QString(), false},
        TNameCase {"slash", QStringLiteral("a/b"), false}, TNameCase {"backslash", QStringLiteral("a\\b"), false},
        TNameCase {"parent dir", QStringLiteral(".."), false}, TNameCase {"dot", QStringLiteral("Mathe.AG"), false},
        TNameCase {"blank", QStringLiteral("Mathe AG"), false}, TNameCase {"tab", QStringLiteral("a\tb"), false},
        TNameCase {"newline", QStringLiteral("a\nb"), false}, TNameCase {"nul", QStringLiteral("ab") + QChar(0), false},
        TNameCase {"umlaut", QStringLiteral("Müller"), false}, TNameCase {"sharp s", QStringLiteral("Fuß"), false},
        TNameCase {"fullwidth letter", QString(QChar(0xFF21)), false},
        TNameCase {"superscript digit", QString(QChar(0x00B2)), false},
        TNameCase {"colon", QStringLiteral("C:x"), false}),
    [](const testing::TestParamInfo<TNameCase>& info) {
        // GoogleTest allows only letters, digits and underscore in a test name, so every other
        // label character becomes '_'. For example, "twenty-one chars" becomes "twenty_one_chars".
        // Two labels that map to the same text would give clashing test names.
        std::string s = info.param.label;
        // The cast to unsigned char is needed because isalnum on a negative char, such as a byte
        // of a non-ASCII label, is undefined behaviour.
        for (char& c : s)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return s;
    });

TEST(ProjectNameKey, BlankBecomesUnderscoreAndOthersAreDiscarded)
{
    // ProjectNameKey filters one typed character: a blank is replaced by an underscore instead of
    // being dropped.
    EXPECT_EQ(ProjectNameKey(QLatin1Char(' ')), QLatin1Char('_'));
    // ASCII letters, digits, underscore and the backspace control '\b' come back unchanged. The
    // streamed code point tells which character failed.
    for (QChar c : QStringLiteral("azAZ09_\b"))
        EXPECT_EQ(ProjectNameKey(c), c) << int(c.unicode());
    // Every other character must come back as a null QChar, which marks it as discarded. This
    // covers umlauts, sharp s, path and wildcard characters, dot, hyphen, colon, tab, CR and '@'.
    for (QChar c : QStringLiteral("äÖß/\\.-:*?\"<>|\t\r@"))
        EXPECT_TRUE(ProjectNameKey(c).isNull()) << int(c.unicode());
}

TEST(ProjectTexts, DescriptionAndQuestionsAsTheUserReadsThem)
{
    // The expected texts are German and include a formatted date, which depends on the locale, so
    // the locale is fixed before any text is built.
    UseGermanLocale();
    EXPECT_EQ(ProjectDescription(QDate(2026, 3, 7), QStringLiteral("lehrer1")),
              QStringLiteral("angelegt am 07.03.2026 von lehrer1 mit Velmora"));
    // The arguments are name, owner, the no-limit box and the limit in MB. Lines are separated by
    // '\r', not '\n', and an empty line comes before the question itself.
    EXPECT_EQ(CreateProjectQuestion(QStringLiteral("Mathe_AG"), QStringLiteral("lehrer1.Lehrer.SCHULE"), false, 50),
              QStringLiteral("Projektname: Mathe_AG\rEigentümer : lehrer1.Lehrer.SCHULE\rPlatzbeschränkung : 50 MB\r\r"
                             "Soll das Projekt erstellt werden?"));
    // The box wins over the value.
    EXPECT_EQ(
        CreateProjectQuestion(QStringLiteral("X"), QStringLiteral("o"), true, 50),
        QStringLiteral("Projektname: X\rEigentümer : o\rkeine Platzbeschränkung\r\rSoll das Projekt erstellt werden?"));
    // The folder path is inserted exactly as given, UNC-style leading backslashes included, and
    // ends its own line before the project name is used.
    EXPECT_EQ(FolderNotEmptyText(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor"), QStringLiteral("Chor")),
              QStringLiteral("Im Projektordner \\\\SRV1\\DATA\\Projekte\\Chor\r"
                             "befinden sich noch Dateien bzw. Unterverzeichnisse.\r"
                             "Das Projekt Chor kann nicht gelöscht werden.\r\r"
                             "Löschen Sie zunächst alle Dateien und Unterverzeichnisse\r"
                             "im Projektordner."));
    // Only the project name varies in the delete question.
    EXPECT_EQ(DeleteProjectQuestion(QStringLiteral("Chor")),
              QStringLiteral("Soll das Projekt Chor wirklich gelöscht werden?"));
    // DeleteRefusedText takes no arguments and ends in a semicolon, as compared here.
    EXPECT_EQ(DeleteRefusedText(), QStringLiteral("Löschen verweigert !\rSie können nur eigene Projekte löschen;"));
}

TEST(SpaceLimitKB, BoxValueAndOverflow)
{
    // With the box unchecked, a positive MB value is multiplied by 1024: 50 MB gives 51200 KB.
    EXPECT_EQ(SpaceLimitKB(false, 50), 51200);
    // A checked box gives 0 whatever value is typed, and 0 is what the space functions below read
    // as no restriction.
    EXPECT_EQ(SpaceLimitKB(true, 50), 0);
    EXPECT_EQ(SpaceLimitKB(false, 0), 0);
    // Zero and negative megabytes also give 0 instead of a negative or zero-sized limit.
    EXPECT_EQ(SpaceLimitKB(false, -3), 0);
    // The product at MaxSpaceMegabytes is returned exactly; one megabyte more must throw
    // EIntOverflow instead of wrapping around.
    EXPECT_EQ(SpaceLimitKB(false, MaxSpaceMegabytes), MaxSpaceMegabytes * 1024);
    EXPECT_THROW(SpaceLimitKB(false, MaxSpaceMegabytes + 1), EIntOverflow);
}

// One row for both space tables. configuredKB is the configured limit in KB; expected holds every
// control setting the page should get.
struct TSpaceCase
{
    const char* label;
    bool canEdit;
    int configuredKB;
    int limitKB; // change page only
    // Compared as a whole through Describe, so each of the six fields must match.
    TSpaceControls expected;
};

// Prints the label, as for TNameCase, so that a failing row is named.
void PrintTo(const TSpaceCase& c, std::ostream* os)
{
    *os << c.label;
}

// Builds the expected controls from positional values in the order none, box enabled, MB, bounded,
// maximum, minimum; the minimum defaults to 0, so the tables stay one line per row.
TSpaceControls Space(bool none, bool boxEnabled, int mb, bool bounded, int max, int min = 0)
{
    TSpaceControls c;
    c.NoRestriction = none;
    c.BoxEnabled = boxEnabled;
    c.Megabytes = mb;
    c.Bounded = bounded;
    c.Maximum = max;
    c.Minimum = min;
    return c;
}

std::string Describe(const TSpaceControls& c)
{
    // Flattens all six fields into one string, so a single EXPECT_EQ checks them together and a
    // mismatch prints both settings in full. Bools appear as 0 or 1.
    return "none=" + std::to_string(c.NoRestriction) + " box=" + std::to_string(c.BoxEnabled)
        + " mb=" + std::to_string(c.Megabytes) + " bounded=" + std::to_string(c.Bounded)
        + " max=" + std::to_string(c.Maximum) + " min=" + std::to_string(c.Minimum);
}

// Fixture for the create page's space controls.
class NewProjectSpaceTable : public testing::TestWithParam<TSpaceCase>
{
};

TEST_P(NewProjectSpaceTable, ConfiguredLimitIsDefaultAndForNonEditorsTheMaximum)
{
    const TSpaceCase& c = GetParam();
    // NewProjectSpace takes only the editor flag and the configured KB; limitKB is ignored here.
    EXPECT_EQ(Describe(NewProjectSpace(c.canEdit, c.configuredKB)), Describe(c.expected));
}

// With nothing configured, everyone gets no restriction and an enabled box. Editors get the
// configured MB as default without a bound. Others get a disabled box and the configured MB as
// maximum, with minimum 1. The 500 KB row shows the KB value divided down: 500 / 1024 gives 0 MB
// and a maximum of 0.
INSTANTIATE_TEST_SUITE_P(
    Table, NewProjectSpaceTable,
    testing::Values(TSpaceCase {"editor_none", true, 0, 0, Space(true, true, 0, false, 0)},
                    TSpaceCase {"editor_100MB", true, 102400, 0, Space(false, true, 100, false, 0)},
                    TSpaceCase {"user_none", false, 0, 0, Space(true, true, 0, false, 0)},
                    TSpaceCase {"user_100MB", false, 102400, 0, Space(false, false, 100, true, 100, 1)},
                    // Below one megabyte the bound is 0 MB, not "no bound".
                    TSpaceCase {"user_500KB", false, 500, 0, Space(false, false, 0, true, 0)}));

// Fixture for the change page, which also sees the project's current limit.
class ChangeProjectSpaceTable : public testing::TestWithParam<TSpaceCase>
{
};

TEST_P(ChangeProjectSpaceTable, BoundsForEditorsAndOthers)
{
    const TSpaceCase& c = GetParam();
    // ChangeProjectSpace receives the editor flag, the configured KB and the project's current
    // limit in KB.
    EXPECT_EQ(Describe(ChangeProjectSpace(c.canEdit, c.configuredKB, c.limitKB)), Describe(c.expected));
}

// Editors get the current limit in MB, an enabled box and never a bound; a limit of 0 sets no
// restriction. Other users who are restricted get a disabled box, minimum 1, and as maximum the
// larger of configured and current MB: current 2048 KB with 102400 configured gives 2 MB within at
// most 100, while current 204800 KB raises the maximum to 200. Here 1500 KB becomes 2 MB and 500
// KB becomes 1 MB, because values are rounded up. Unrestricted users keep the box but are bounded
// by the configured maximum, if any.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeProjectSpaceTable,
    testing::Values(
        TSpaceCase {"editor_restricted", true, 102400, 2048, Space(false, true, 2, false, 0)},
        TSpaceCase {"editor_unrestricted", true, 102400, 0, Space(true, true, 0, false, 0)},
        TSpaceCase {"user_restricted_below_configured", false, 102400, 2048, Space(false, false, 2, true, 100, 1)},
        TSpaceCase {"user_restricted_above_configured", false, 102400, 204800, Space(false, false, 200, true, 200, 1)},
        TSpaceCase {"user_unrestricted_configured", false, 102400, 0, Space(true, true, 0, true, 100)},
        TSpaceCase {"user_unrestricted_nothing_configured", false, 0, 0, Space(true, true, 0, false, 0)},
        TSpaceCase {"user_restricted_nothing_configured", false, 0, 5120, Space(false, false, 5, true, 5, 1)},
        // Not a whole number of MB: rounded up, so that a restriction below 1 MB does not read as none.
        TSpaceCase {"user_1500KB", false, 102400, 1500, Space(false, false, 2, true, 100, 1)},
        TSpaceCase {"user_500KB_nothing_configured", false, 0, 500, Space(false, false, 1, true, 1, 1)},
        TSpaceCase {"editor_500KB", true, 0, 500, Space(false, true, 1, false, 0)},
        TSpaceCase {"editor_largest", true, 0, 0x7fffffff, Space(false, true, MaxSpaceMegabytes, false, 0)}));

// The arguments are the acting user's full name, the owner's full name and the administrator flag.
TEST(MayDeleteProject, OwnerExactlyOrAdministrator)
{
    const QString owner = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer1");
    // Ownership requires an exact, case-sensitive match: the upper-cased owner name is refused.
    EXPECT_TRUE(MayDeleteProject(owner, owner, false));
    EXPECT_FALSE(MayDeleteProject(owner.toUpper(), owner, false));
    EXPECT_FALSE(MayDeleteProject(QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer\\sysadmin"), owner, false));
    // The administrator flag allows deletion whatever the owner, even when the owner is empty.
    EXPECT_TRUE(MayDeleteProject(QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Verwaltung\\sekretariat"), owner, true));
    EXPECT_TRUE(MayDeleteProject(QStringLiteral("NDS:\\\\NETZ\\SCHULE\\DIENSTE\\Admin"), QString(), true));
    // An empty owner without administration is refused, so an empty name never matches as owner.
    EXPECT_FALSE(MayDeleteProject(owner, QString(), false));
}

// Without an administrators' group the full name decides, tree and containers included.
struct TNameRuleCase
{
    // Suffix for the generated test name, used unchanged, so it must contain only letters, digits
    // and underscore.
    const char* name;
    // The full name from which AdministrationByName alone decides both flags.
    const char* login;
    bool seesAll;
    bool administers;
};

// Fixture for the name-based administration rule.
class AdministrationByNameTest : public testing::TestWithParam<TNameRuleCase>
{
};

TEST_P(AdministrationByNameTest, DecidesByTheName)
{
    // Only the login string goes in; no group membership is consulted.
    const TAdministration a = AdministrationByName(QString::fromUtf8(GetParam().login));
    EXPECT_EQ(a.SeesAll, GetParam().seesAll);
    EXPECT_EQ(a.Administers, GetParam().administers);
}

// Read from the rows: a container named DIENSTE gives SeesAll, which is why the caretaker sees all
// without administering. "admin" anywhere in the name, in any letter case, gives Administers, even
// inside the tree name "ADMINNETZ". A name in neither position gets neither flag.
INSTANTIATE_TEST_SUITE_P(
    Rows, AdministrationByNameTest,
    testing::Values(TNameRuleCase {"Teacher", R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)", false, false},
                    TNameRuleCase {"AdminLeaf", R"(NDS:\\NETZ\SCHULE\DIENSTE\ADMIN)", true, true},
                    TNameRuleCase {"ServicesOnly", R"(NDS:\\NETZ\SCHULE\DIENSTE\hausmeister)", true, false},
                    TNameRuleCase {"AdminInSmallLetters", R"(NDS:\\NETZ\SCHULE\sysadmins\bauer)", false, true},
                    TNameRuleCase {"AdminInTheTreeName", R"(NDS:\\ADMINNETZ\SCHULE\Lehrer\x)", false, true},
                    TNameRuleCase {"NoAdminInTheName", R"(NDS:\\NETZ\SCHULE\Verwaltung\sekretariat)", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One folder layout, and the number of entries expected to block deleting the project.
struct TFolderCase
{
    const char* label;
    QStringList files; // relative paths; a trailing "/" makes a folder
    // The number BlockingFolderEntries must report for the layout.
    int blocking;
};

// Prints the label so a failing layout is named.
void PrintTo(const TFolderCase& c, std::ostream* os)
{
    *os << c.label;
}

// Fixture for counting what keeps a project folder from being deleted.
class FolderEntries : public testing::TestWithParam<TFolderCase>
{
};

TEST_P(FolderEntries, FilesAndFoldersNotBeginningWithADot)
{
    // The temporary directory and everything created in it are removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("P"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& f : GetParam().files) {
        const QString path = folder + QLatin1Char('/') + f;
        // A trailing slash makes mkpath create the folder itself, which may stay empty.
        if (f.endsWith(QLatin1Char('/'))) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            // Parent folders of a file are created first; a failure there still shows up when the
            // file fails to open.
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            // Opening for writing creates an empty file, which is closed when the QFile goes out
            // of scope.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // Only top-level entries count: sub/x, sub/y and z give 2, for the folder "sub" and the file
    // "z". A hidden file counts, but a folder whose name starts with a dot never counts, even when
    // it holds files.
    EXPECT_EQ(BlockingFolderEntries(ListLocalFolder(folder, folder)), GetParam().blocking);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderEntries,
    testing::Values(TFolderCase {"empty", {}, 0}, TFolderCase {"one_file", {QStringLiteral("a.txt")}, 1},
                    TFolderCase {"hidden_file", {QStringLiteral(".profile")}, 1},
                    TFolderCase {"empty_subfolder", {QStringLiteral("sub/")}, 1},
                    TFolderCase {"dot_folder_only", {QStringLiteral(".snapshot/")}, 0},
                    TFolderCase {"dot_folder_with_file", {QStringLiteral(".snapshot/x")}, 0},
                    TFolderCase {"deep_files_count_once",
                                 {QStringLiteral("sub/x"), QStringLiteral("sub/y"), QStringLiteral("z")},
                                 2}));

} // namespace

// One question for a hand-over: the several owners replaced and the project lost, each said when
// it applies; asked at all only when one of them does.
TEST(HandOverQuestion, SaysWhatTheUserLoses)
{
    // Owners are the current owners, Keeps says whether the user can still change the project
    // afterwards, and Asked says whether a question is shown at all.
    const struct
    {
        QStringList Owners;
        bool Keeps;
        bool Asked;
        QString Text;
    } cases[] = {
        {{QStringLiteral("l1")},
         true,
         false,
         QStringLiteral("Das Projekt Chor wird an l2 übergeben.\rWollen Sie fortfahren?")},
        {{QStringLiteral("l1")},
         false,
         true,
         QStringLiteral("Das Projekt Chor wird an l2 übergeben.\rSie können das Projekt danach nicht mehr ändern.\r"
                        "Wollen Sie fortfahren?")},
        {{QStringLiteral("l1"), QStringLiteral("l3")},
         true,
         true,
         QStringLiteral("Das Projekt Chor hat 2 Eigentümer: l1, l3.\rl2 ersetzt sie alle; danach ist l2 der einzige "
                        "Eigentümer.\rWollen Sie fortfahren?")},
        {{QStringLiteral("l1"), QStringLiteral("l3")},
         false,
         true,
         QStringLiteral("Das Projekt Chor hat 2 Eigentümer: l1, l3.\rl2 ersetzt sie alle; danach ist l2 der einzige "
                        "Eigentümer.\rSie können das Projekt danach nicht mehr ändern.\rWollen Sie fortfahren?")},
    };
    // A single owner with Keeps set is not asked, but its text is still checked.
    for (const auto& c : cases) {
        // The expected text tags every failure inside the loop, so the failing row is visible.
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(AsksBeforeHandOver(c.Owners, c.Keeps), c.Asked);
        // The sentence about replacing owners appears only with more than one owner, listed in
        // order. The line about losing changes appears only when Keeps is false.
        EXPECT_EQ(HandOverQuestion(QStringLiteral("Chor"), c.Owners, QStringLiteral("l2"), c.Keeps), c.Text);
    }
}

// The line under the name field names what the key filter made of the typed name.
TEST(ProjectNamePreviewText, NamesDroppedAndReplacedCharacters)
{
    // Field is the text in the name field, DroppedKeys the characters the key filter discarded,
    // and BlankReplaced whether a blank became an underscore.
    const struct
    {
        QString Field;
        QString DroppedKeys;
        bool BlankReplaced;
        QString Text;
    } cases[] = {
        {QString(), QString(), false, QString()},
        {QStringLiteral("Chor"), QString(), false, QStringLiteral("Projektname wird: Chor")},
        {QStringLiteral("Schler_Zeitung"), QStringLiteral("ü"), true,
         QStringLiteral("Projektname wird: Schler_Zeitung (weggelassen: „ü“; Leerzeichen werden zu „_“)")},
        {QString(), QStringLiteral("ää-"), false, QStringLiteral("Projektname wird: (leer) (weggelassen: „ä“, „-“)")},
        // Pasted past the key filter: the preview shows what it would have made of the name.
        {QStringLiteral("Mathe-AG 7"), QString(), false,
         QStringLiteral("Projektname wird: MatheAG_7 (weggelassen: „-“; Leerzeichen werden zu „_“)")},
    };
    // An empty field with nothing dropped gives an empty preview, while an empty field with drops
    // shows "(leer)". Repeated drops are listed once, in order of first appearance: "ää-" lists
    // "ä" and then "-". For pasted text the preview applies the filter itself, so "Mathe-AG 7"
    // reports the hyphen and the blank although DroppedKeys is empty and BlankReplaced is false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(ProjectNamePreviewText(c.Field, c.DroppedKeys, c.BlankReplaced), c.Text);
    }
}
