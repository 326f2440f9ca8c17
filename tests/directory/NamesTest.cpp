// SPDX-License-Identifier: GPL-3.0-or-later
// The name forms: the worked examples, ClassCode, and inputs that callers should never pass but
// that must not crash or read out of bounds (the sanitizer build runs these too).
#include "platform/core/Errors.h"
#include "tests/directory/NdkFixture.h"

namespace {

// Table-driven tests of the TNDK name forms: each NameCase row picks an operation, Apply runs it,
// and the result must equal the row's expected text. Before each row, the recorder is primed with
// the parse result the fake client hands back. Rows that parse a volume path also check the one
// logged Client.NWParsePath call. A second table makes ToUncPath fail and checks that the error
// message quotes the input. Further tests cover ClassCode's case-blind lookup, TreeRoot's single
// directory read, SetTree's order of calls to three controls, and GetShortName.
enum class Op { FullNameToDN, DNToFullName, ServerVolumeOf, ToUncPath };

// One table row. The last four fields have defaults, so a plain row gives only name, op, input and
// expected. The test copies server, volume and dirPath into the recorder for every row, but checks
// the client log only when parsedText is set.
struct NameCase
{
    const char* name;
    Op op;
    const char* input;
    const char* expected;
    // For ToUncPath of a volume path: what the client library gets and gives.
    const char* parsedText = nullptr;
    const char* server = "SRV1";
    const char* volume = "SRV1_DATA";
    const char* dirPath = "";
};

// GoogleTest finds this overload by argument lookup when it prints a parameter, so a failing row
// shows only its name, not every field.
void PrintTo(const NameCase& row, std::ostream* os)
{
    *os << row.name;
}

// FullNameToDN and ServerVolumeOf are called as statics. DNToFullName and ToUncPath go through the
// instance, which holds the cached tree root and the recording network.
QString Apply(TNDK& ndk, Op op, const QString& input)
{
    switch (op) {
    case Op::FullNameToDN:
        return TNDK::FullNameToDN(input);
    case Op::DNToFullName:
        return ndk.DNToFullName(input);
    case Op::ServerVolumeOf:
        return TNDK::ServerVolumeOf(input);
    case Op::ToUncPath:
        return ndk.ToUncPath(input);
    }
    // Reached only by an Op value outside the enumerators. It gives every path a return value.
    return {};
}

// Worked example from the first row: the tree level NETZ is dropped and the remaining levels
// SCHULE, Projekte and Chor are joined in reverse, giving "Chor.Projekte.SCHULE". In the volume
// rows, the parsed text is the volume, a colon and the part after the comma. The UNC result is the
// server, then the volume without its "SRV1_" start, then the directory path.
const NameCase nameCases[] = {
    {"DN_of_full_name", Op::FullNameToDN, R"(NDS:\\NETZ\SCHULE\Projekte\Chor)", "Chor.Projekte.SCHULE"},
    {"DN_of_tree_root", Op::FullNameToDN, R"(NDS:\\NETZ)", "NETZ"},
    {"DN_of_relative_path_drops_first_level", Op::FullNameToDN, R"(SCHULE\Projekte)", "Projekte"},
    {"DN_of_trailing_backslash", Op::FullNameToDN, R"(NDS:\\NETZ\SCHULE\)", ".SCHULE"},
    {"DN_of_tree_with_backslash", Op::FullNameToDN, R"(NDS:\\NETZ\)", ""},
    {"DN_of_dotted_name", Op::FullNameToDN, "Chor.Projekte.SCHULE", "Chor.Projekte.SCHULE"},
    {"DN_of_dot_in_last_level", Op::FullNameToDN, R"(NDS:\\NETZ\SCHULE\A.B)", R"(NDS:\\NETZ\SCHULE\A.B)"},
    {"Full_of_dotted", Op::DNToFullName, "Projekte.SCHULE", R"(NDS:\\NETZ\SCHULE\Projekte)"},
    {"Full_of_leading_dot", Op::DNToFullName, ".Projekte.SCHULE", R"(NDS:\\NETZ\SCHULE\Projekte)"},
    {"Full_of_trailing_dot", Op::DNToFullName, "Projekte.SCHULE.", R"(NDS:\\NETZ\\SCHULE\Projekte)"},
    {"Full_of_empty", Op::DNToFullName, "", R"(NDS:\\NETZ)"},
    {"Full_of_full_name", Op::DNToFullName, R"(NDS:\\OTHER\X)", R"(NDS:\\OTHER\X)"},
    {"SV_of_folder", Op::ServerVolumeOf, R"(\\SRV1\DATA\Projekte\Chor)", R"(\\SRV1\DATA)"},
    {"SV_of_prefix_with_backslash", Op::ServerVolumeOf, R"(\\SRV1\DATA\)", R"(\\SRV1\DATA)"},
    {"UNC_unchanged", Op::ToUncPath, R"(\\SRV1\DATA\Projekte)", R"(\\SRV1\DATA\Projekte)"},
    {"UNC_with_blanks_and_slashes_unchanged", Op::ToUncPath, R"(\\SRV1\DATA / x y)", R"(\\SRV1\DATA / x y)"},
    {"Volume_path", Op::ToUncPath, R"(NDS:\\NETZ\SCHULE\SRV1_DATA,\Projekte\Chor)", R"(\\SRV1\DATA\Projekte\Chor)",
     R"(SRV1_DATA:Projekte\Chor)", "SRV1", "SRV1_DATA", R"(Projekte\Chor)"},
    {"Volume_path_blanks_and_slashes", Op::ToUncPath, R"(NDS:\\NETZ / SCHULE / SRV1_DATA , Projekte)",
     R"(\\SRV1\DATA\Projekte)", "SRV1_DATA:Projekte", "SRV1", "SRV1_DATA", "Projekte"},
    // Inputs outside what callers pass: no crash, no read beyond the text.
    {"DN_of_one_char", Op::FullNameToDN, "x", "x"},
    {"DN_of_one_backslash", Op::FullNameToDN, R"(\)", ""},
    {"DN_of_only_backslashes", Op::FullNameToDN, R"(\\\\\)", "."},
    {"DN_of_only_commas", Op::FullNameToDN, ",,,", ",,,"},
    {"Full_of_one_dot", Op::DNToFullName, ".", R"(NDS:\\NETZ\)"},
    {"Full_of_only_dots", Op::DNToFullName, "...", R"(NDS:\\NETZ\\\)"},
    {"Full_of_only_commas", Op::DNToFullName, ",,,", R"(NDS:\\NETZ\,,,)"},
    {"SV_of_empty", Op::ServerVolumeOf, "", ""},
    {"SV_of_one_char", Op::ServerVolumeOf, "x", "x"},
    {"SV_of_three_backslashes", Op::ServerVolumeOf, R"(\\SRV1\DATA)", R"(\\SRV1\DATA)"},
    {"SV_of_only_backslashes", Op::ServerVolumeOf, R"(\\\\\\)", R"(\\\)"},
    {"SV_of_only_commas", Op::ServerVolumeOf, ",,,", ",,,"},
    {"UNC_of_two_backslashes", Op::ToUncPath, R"(\\)", R"(\\)"},
    {"Volume_path_at_volume_root", Op::ToUncPath, R"(NDS:\\NETZ\O\SRV1_DATA,)", R"(\\SRV1\DATA\)", "SRV1_DATA:", "SRV1",
     "SRV1_DATA", ""},
};

// Adds the NameCase parameter to the fixture, so every row gets a fresh TNDK and an empty log.
class NdkNames : public NdkFixture, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(NdkNames, Converts)
{
    const NameCase& c = GetParam();
    // A preset root lets DNToFullName rows resolve against NETZ without reading the directory
    // control.
    ndk->CachedTreeRoot = QStringLiteral("NDS:\\\\NETZ");
    // The fake NWParsePath copies these into its outputs only when ParseCode is 0.
    rec.ParseServer = QString::fromUtf8(c.server);
    rec.ParseVolume = QString::fromUtf8(c.volume);
    rec.ParseDirPath = QString::fromUtf8(c.dirPath);
    EXPECT_EQ(Apply(*ndk, c.op, QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    // The log was cleared in SetUp, so a volume row must have made exactly one client call, and it
    // must have passed the expected text.
    if (c.parsedText) {
        EXPECT_EQ(rec.LogOf(QStringLiteral("Client.")),
                  QStringList {QStringLiteral("Client.NWParsePath(%1)").arg(QString::fromUtf8(c.parsedText))});
    }
}

// RowName replaces every character that is not a letter or digit with "_", so each row name
// becomes a valid test name.
INSTANTIATE_TEST_SUITE_P(Table, NdkNames, ::testing::ValuesIn(nameCases),
                         [](const auto& info) { return RowName(info.param.name); });

// ToUncPath that cannot give a UNC path raises an error naming the path.
struct UncFailure
{
    const char* name;
    const char* input;
    int parseCode;
    const char* server;
    const char* volume;
};

void PrintTo(const UncFailure& row, std::ostream* os)
{
    *os << row.name;
}

// Rows with parse code 0 either never reach a parse that gives a usable path, or they get a parse
// result that ToUncPath rejects. Rows with a nonzero code make the fake parse fail and leave its
// outputs untouched.
const UncFailure uncFailures[] = {
    {"empty", "", 0, "SRV1", "SRV1_DATA"},
    {"one_char", "x", 0, "SRV1", "SRV1_DATA"},
    {"one_backslash", R"(\)", 0, "SRV1", "SRV1_DATA"},
    {"local_path", "/home/lehrer/Projekte", 0, "SRV1", "SRV1_DATA"},
    {"full_name_without_comma", R"(NDS:\\NETZ\SCHULE\SRV1_DATA)", 0, "SRV1", "SRV1_DATA"},
    {"only_commas_parse_fails", ",,,,", 0x880F, "", ""},
    {"volume_path_parse_fails", R"(NDS:\\NETZ\SCHULE\NOVOL,\x)", 0x89FC, "", ""},
    // A parse that "succeeds" with a volume too short for its server must not index past it.
    {"volume_shorter_than_server", R"(NDS:\\NETZ\SCHULE\SRV1_DATA,)", 0, "SRVLONGNAME", ""},
};

class NdkUncFailure : public NdkFixture, public ::testing::WithParamInterface<UncFailure>
{
};

TEST_P(NdkUncFailure, ThrowsNamingThePath)
{
    const UncFailure& c = GetParam();
    // A nonzero code makes the fake client return it and leave server, volume and dirPath as
    // ToUncPath passed them.
    rec.ParseCode = c.parseCode;
    rec.ParseServer = QString::fromUtf8(c.server);
    rec.ParseVolume = QString::fromUtf8(c.volume);
    const QString input = QString::fromUtf8(c.input);
    try {
        ndk->ToUncPath(input);
        // Runs only if ToUncPath returned normally. An exception of any other type escapes the
        // catch and fails the test as well.
        FAIL() << "no error";
    } catch (const EVelmoraError& e) {
        // The input must appear inside double quotes. For the empty row that means the message
        // must contain two adjacent quotes.
        EXPECT_TRUE(e.message().contains(QLatin1Char('"') + input + QLatin1Char('"'))) << e.what();
        if (c.parseCode != 0) {
            // QString::number writes the code in decimal, so the message must contain the decimal
            // form of the code.
            EXPECT_TRUE(e.message().contains(QString::number(c.parseCode))) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NdkUncFailure, ::testing::ValuesIn(uncFailures),
                         [](const auto& info) { return RowName(info.param.name); });

// The lookup matches the whole name and ignores case. "Organizational" and "User " with a trailing
// blank give 0, so there is no prefix match and no trimming. Both "Root" and "Top" map to 6.
TEST(NdkClassCode, MapsClassNamesIgnoringCase)
{
    const struct
    {
        const char* name;
        int code;
    } rows[] = {
        {"User", 1},
        {"Organizational Unit", 2},
        {"Group", 3},
        {"group", 3},
        {"GROUP", 3},
        {"Organization", 4},
        {"Organizational Role", 5},
        {"Root", 6},
        {"ROOT", 6},
        {"TOP", 6},
        {"Top", 6},
        {"Tree", 7},
        {"Template", 8},
        {"Volume", 9},
        {"NDSCAT:Master Catalog", 10},
        {"ndscat:master catalog", 10},
        {"Alias", 0},
        {"", 0},
        {"Organizational", 0},
        {"User ", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TNDK::ClassCode(QString::fromUtf8(row.name)), row.code) << row.name;
}

TEST_F(NdkFixture, TreeRootReadsTheDirectoryOnceAndCutsBeforeTheThirdBackslash)
{
    // The fake Dir reads this when it is constructed, so it must be set before TNDK is created.
    rec.DirInitialFullName = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte");
    TNDK fresh(net);
    EXPECT_EQ(fresh.CachedTreeRoot, rec.DirInitialFullName); // the creation takes the control's name as it is
    fresh.CachedTreeRoot.clear();
    // Drops the calls made during construction, so only the TreeRoot calls are counted.
    rec.ClearLog();
    // Worked example: in "NDS:\\NETZ\SCHULE\Projekte", the third backslash comes before SCHULE, so
    // the root is "NDS:\\NETZ". The second call must come from the cache, which leaves a single
    // Dir.FullName in the log.
    EXPECT_EQ(fresh.TreeRoot(), QStringLiteral("NDS:\\\\NETZ"));
    EXPECT_EQ(fresh.TreeRoot(), QStringLiteral("NDS:\\\\NETZ"));
    EXPECT_EQ(rec.LogOf(QStringLiteral("Dir.")), QStringList {QStringLiteral("Dir.FullName")});
}

TEST_F(NdkFixture, SetTreeGivesTheTreeToCacheDirectorySessionAndUserGroupControls)
{
    ndk->SetTree(QStringLiteral("NDS:\\\\SCHULNETZ"));
    // The order is fixed: the directory first, then the session default with "\[Root]" appended,
    // then the user and group control.
    EXPECT_EQ(rec.Log(),
              (QStringList {QStringLiteral("Dir.SetFullName(NDS:\\\\SCHULNETZ)"),
                            QStringLiteral("Sess.SetDefaultFullName(NDS:\\\\SCHULNETZ\\[Root])"),
                            QStringLiteral("UsrGrp.SetFullName(NDS:\\\\SCHULNETZ)")}));
    EXPECT_EQ(ndk->TreeRoot(), QStringLiteral("NDS:\\\\SCHULNETZ"));
    // DNToFullName now builds on the new root rather than NETZ.
    EXPECT_EQ(ndk->DNToFullName(QStringLiteral("Lehrer.SCHULE")), QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Lehrer"));
}

TEST_F(NdkFixture, GetShortNameLeavesTheDirectoryAtTheName)
{
    EXPECT_EQ(ndk->GetShortName(QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Chor")), QStringLiteral("Chor"));
    // The directory control stays positioned at the full name it was asked about.
    EXPECT_EQ(ndk->NWDir1().FullName(), QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Chor"));
}

} // namespace
