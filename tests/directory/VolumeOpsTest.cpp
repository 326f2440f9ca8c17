// SPDX-License-Identifier: GPL-3.0-or-later
// The folder operations and EffectiveRights against the recording network.
#include "platform/core/Errors.h"
#include "tests/directory/NdkFixture.h"
#include "tests/support/MessageRecorder.h"

#include <thread>

namespace {

// Shared test path whose volume part is \\SRV1\DATA; the expected logs show that prefix given to
// VolAdm.SetFullName before the whole path is passed to VolAdm.FindEntry.
const char* const Folder = R"(\\SRV1\DATA\Projekte\Chor)";

using NdkVolume = NdkFixture;

// Each of the three operations is expected to make its own SetFullName and FindEntry, so no entry
// found by an earlier call is reused by a later one.
TEST_F(NdkVolume, FolderPropertiesAreReadFromTheEntryOfTheFolder)
{
    rec.FolderOwner = S(R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)");
    rec.FolderCreated = 46000.5;
    EXPECT_EQ(ndk->GetFolderOwner(S(Folder)), rec.FolderOwner);
    EXPECT_EQ(ndk->GetFolderCreationDate(S(Folder)), 46000.5);
    ndk->SetFolderOwner(S(Folder), S(R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer2)"));
    EXPECT_EQ(rec.Log(),
              Calls({R"(VolAdm.SetFullName(\\SRV1\DATA))", R"(VolAdm.FindEntry(\\SRV1\DATA\Projekte\Chor))",
                     "Folder.Owner", R"(VolAdm.SetFullName(\\SRV1\DATA))",
                     R"(VolAdm.FindEntry(\\SRV1\DATA\Projekte\Chor))", "Folder.CreationDate",
                     R"(VolAdm.SetFullName(\\SRV1\DATA))", R"(VolAdm.FindEntry(\\SRV1\DATA\Projekte\Chor))",
                     R"(Folder.SetOwner(NDS:\\NETZ\SCHULE\Lehrer\lehrer2))"}));
}

// A volume path such as "NDS:\\NETZ\SCHULE\SRV1_DATA,\Projekte\Chor" reaches NWParsePath as
// "SRV1_DATA:Projekte\Chor"; with the scripted server SRV1, volume SRV1_DATA and path
// Projekte\Chor, the expected log shows the UNC form \\SRV1\DATA\Projekte\Chor used from then on.
TEST_F(NdkVolume, AVolumePathIsTurnedIntoAUncPathFirst)
{
    rec.ParseServer = S("SRV1");
    rec.ParseVolume = S("SRV1_DATA");
    rec.ParseDirPath = S(R"(Projekte\Chor)");
    ndk->GetFolderOwner(S(R"(NDS:\\NETZ\SCHULE\SRV1_DATA,\Projekte\Chor)"));
    EXPECT_EQ(rec.Log(),
              Calls({R"(Client.NWParsePath(SRV1_DATA:Projekte\Chor))", R"(VolAdm.SetFullName(\\SRV1\DATA))",
                     R"(VolAdm.FindEntry(\\SRV1\DATA\Projekte\Chor))", "Folder.Owner"}));
}

// One scripted failure of the first FindEntry must come out of the getter as EVelmoraError, not be
// swallowed.
TEST_F(NdkVolume, ALookupFailureIsPassedOn)
{
    rec.FailNext(S("VolAdm.FindEntry"));
    EXPECT_THROW(ndk->GetFolderCreationDate(S(Folder)), EVelmoraError);
}

// One SetFolderFlags row: the flag text passed in and the Folder writes expected after it.
struct FlagsCase
{
    const char* name;
    const char* flags;
    const char* writes[2]; // after the volume is set, one look-up per write; nullptr ends
};

// gtest prints a row by its name alone, so a failure report names the table row.
void PrintTo(const FlagsCase& row, std::ostream* os)
{
    *os << row.name;
}

class NdkFolderFlags : public NdkFixture, public ::testing::WithParamInterface<FlagsCase>
{
};

// The expected log has one SetFullName per call, then for each write a fresh FindEntry followed by
// that write, so the entry is looked up again before every single write.
TEST_P(NdkFolderFlags, WritesEachMarkerInFixedOrderAfterAFreshLookup)
{
    const FlagsCase& c = GetParam();
    ndk->SetFolderFlags(S(Folder), S(c.flags));
    QStringList expected {S(R"(VolAdm.SetFullName(\\SRV1\DATA))")};
    // Rows with fewer than two writes leave the remaining slots null by aggregate initialisation,
    // e.g. "+RI" gives {"Folder.RI(1)", nullptr}.
    for (const char* write : c.writes) {
        if (write)
            expected << S(R"(VolAdm.FindEntry(\\SRV1\DATA\Projekte\Chor))") << S(write);
    }
    EXPECT_EQ(rec.Log(), expected);
}

// The rows show the flag letters read case-insensitively, DI always written before RI whatever the
// text order, "+DI" written before "-DI" so the clear is the last write and stands, and unsigned
// words or stray text like "x" writing nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, NdkFolderFlags,
    ::testing::Values(FlagsCase {"both_set_small_letters", "+di +ri", {"Folder.DI(1)", "Folder.RI(1)"}},
                      FlagsCase {"both_cleared", "-DI -RI", {"Folder.DI(0)", "Folder.RI(0)"}},
                      FlagsCase {"set_and_clear_DI_clear_wins", "-DI+DI", {"Folder.DI(1)", "Folder.DI(0)"}},
                      FlagsCase {"RI_alone_leaves_DI", "+RI", {"Folder.RI(1)"}},
                      FlagsCase {"order_fixed_not_textual", "-RI x +DI", {"Folder.DI(1)", "Folder.RI(0)"}},
                      FlagsCase {"no_marker", "DI RI", {}}, FlagsCase {"empty", "", {}}),
    [](const auto& info) { return RowName(info.param.name); });

// One DeleteFolder row: the folder path, the volume passed to SetFullName, the parent passed to
// FindEntry and the child name removed.
struct DeleteCase
{
    const char* name;
    const char* folder;
    const char* volume;
    const char* parent;
    const char* child;
};

void PrintTo(const DeleteCase& row, std::ostream* os)
{
    *os << row.name;
}

class NdkDeleteFolder : public NdkFixture, public ::testing::WithParamInterface<DeleteCase>
{
};

// The folder path is split at its last backslash, and the parent keeps that backslash:
// "\\SRV1\DATA\Projekte\Chor" gives parent "\\SRV1\DATA\Projekte\" and child "Chor", and a folder
// at the volume root gives parent "\\SRV1\DATA\".
TEST_P(NdkDeleteFolder, LooksUpTheParentWithItsBackslashAndRemovesTheChild)
{
    const DeleteCase& c = GetParam();
    ndk->DeleteFolder(S(c.folder));
    EXPECT_EQ(rec.Log(),
              QStringList({S("VolAdm.SetFullName(%1)").arg(S(c.volume)), S("VolAdm.FindEntry(%1)").arg(S(c.parent)),
                           S("Folder.Children"), S("FolderChildren.Remove(%1)").arg(S(c.child))}));
}

INSTANTIATE_TEST_SUITE_P(Table, NdkDeleteFolder,
                         ::testing::Values(DeleteCase {"project", R"(\\SRV1\DATA\Projekte\Chor)", R"(\\SRV1\DATA)",
                                                       R"(\\SRV1\DATA\Projekte\)", "Chor"},
                                           DeleteCase {"at_volume_root", R"(\\SRV1\DATA\Chor)", R"(\\SRV1\DATA)",
                                                       R"(\\SRV1\DATA\)", "Chor"},
                                           DeleteCase {"deep", R"(\\SRV1\DATA\a\b\c\Chor)", R"(\\SRV1\DATA)",
                                                       R"(\\SRV1\DATA\a\b\c\)", "Chor"}),
                         [](const auto& info) { return RowName(info.param.name); });

// The failure of FolderChildren.Remove must reach the caller as EVelmoraError.
TEST_F(NdkVolume, DeleteFolderPassesTheRemovalFailureOn)
{
    rec.FailNext(S("FolderChildren.Remove"));
    EXPECT_THROW(ndk->DeleteFolder(S(Folder)), EVelmoraError);
}

// One AddTrustee row: the rights text passed in and the letters expected as granted.
struct TrusteeCase
{
    const char* name;
    const char* rights;
    const char* granted; // of W R C E M A F S, in the order written
};

void PrintTo(const TrusteeCase& row, std::ostream* os)
{
    *os << row.name;
}

class NdkAddTrustee : public NdkFixture, public ::testing::WithParamInterface<TrusteeCase>
{
};

// The trustee is added with 0, then each of the eight letters is written in the order W R C E M A
// F S, with 1 if granted and 0 otherwise, so a letter not granted is written as 0 rather than
// skipped; "a-s x" yields A(1) and S(1), and the other six are 0.
TEST_P(NdkAddTrustee, WritesAllEightRightsInTheOrderWRCEMAFS)
{
    const TrusteeCase& c = GetParam();
    ndk->AddTrustee(S(Folder), S(R"(NDS:\\NETZ\SCHULE\Projekte\Chor)"), S(c.rights));
    QStringList expected
        = Calls({R"(VolAdm.SetFullName(\\SRV1\DATA))", R"(VolAdm.FindEntry(\\SRV1\DATA\Projekte\Chor))",
                 "Folder.Trustees", R"(Trustees.Add(NDS:\\NETZ\SCHULE\Projekte\Chor,0))", "Trustee.Rights"});
    const QString granted = S(c.granted);
    // This loop fixes the write order independently of the row, so every row expects exactly eight
    // Rights writes.
    for (const char letter : {'W', 'R', 'C', 'E', 'M', 'A', 'F', 'S'})
        expected << S("Rights.%1(%2)").arg(QLatin1Char(letter)).arg(granted.contains(QLatin1Char(letter)) ? 1 : 0);
    EXPECT_EQ(rec.Log(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NdkAddTrustee,
                         ::testing::Values(TrusteeCase {"project_rights_small_letters", "rwecmf", "RWECMF"},
                                           TrusteeCase {"all", "SRWCEMFA", "SRWCEMFA"}, TrusteeCase {"none", "", ""},
                                           TrusteeCase {"any_order_and_noise", "a-s x", "AS"}),
                         [](const auto& info) { return RowName(info.param.name); });

// mid(2, 5) skips the SetFullName and FindEntry; after one failed Add the trustees are fetched
// again before the single repeat, which then succeeds.
TEST_F(NdkVolume, AddTrusteeRepeatsAFailedAddOnceFetchingTheTrusteesAgain)
{
    rec.FailNext(S("Trustees.Add"), 1);
    ndk->AddTrustee(S(Folder), S(R"(NDS:\\NETZ\G)"), S("R"));
    EXPECT_EQ(rec.Log().mid(2, 5),
              Calls({"Folder.Trustees", R"(Trustees.Add(NDS:\\NETZ\G,0))", "Folder.Trustees",
                     R"(Trustees.Add(NDS:\\NETZ\G,0))", "Trustee.Rights"}));
}

// With two scripted failures both attempts happen and the second error reaches the caller, so no
// Rights write may follow.
TEST_F(NdkVolume, AddTrusteeFailingTwiceReachesTheCallerWithoutWritingRights)
{
    rec.FailNext(S("Trustees.Add"), 2);
    EXPECT_THROW(ndk->AddTrustee(S(Folder), S(R"(NDS:\\NETZ\G)"), S("R")), EVelmoraError);
    EXPECT_EQ(rec.LogOf(S("Trustees.Add")).size(), 2);
    EXPECT_TRUE(rec.LogOf(S("Rights.")).isEmpty());
}

// A UNC path needs no NWParsePath entry; the limit 5 * 1024 = 5120 reaches SetSpaceLimit
// unchanged.
TEST_F(NdkVolume, SpaceLimitTakesTheUncPathAsItIs)
{
    rec.FolderSpaceLimit = 0;
    EXPECT_EQ(ndk->GetSpaceLimit(S(Folder)), 0);
    ndk->SetSpaceLimit(S(Folder), 5 * 1024);
    EXPECT_EQ(rec.Log(),
              Calls({R"(VolAdm.SetFullName(\\SRV1\DATA))", R"(VolAdm.FindEntry(\\SRV1\DATA\Projekte\Chor))",
                     "Folder.SpaceLimit", R"(VolAdm.SetFullName(\\SRV1\DATA))",
                     R"(VolAdm.FindEntry(\\SRV1\DATA\Projekte\Chor))", "Folder.SetSpaceLimit(5120)"}));
}

// A worker's GetSpaceLimit and the main thread's folder operations never interleave on the
// volume control: each thread's look-up is followed by its own use.
TEST_F(NdkVolume, VolumeOperationsOfTwoThreadsDoNotInterleave)
{
    // Many rounds make it likely that the two threads overlap.
    constexpr int rounds = 3000;
    std::thread worker([this] {
        for (int i = 0; i < rounds; ++i)
            ndk->GetSpaceLimit(S(R"(\\SRV2\VOL\x)"));
    });
    for (int i = 0; i < rounds; ++i)
        ndk->SetFolderFlags(S(Folder), S("+DI +RI"));
    worker.join();

    // Each SetFullName makes its thread the owner; any later non-SetFullName call by a different
    // thread before the next SetFullName counts as interleaved.
    const auto log = rec.ThreadLog();
    // Every operation begins with VolAdm.SetFullName; from there until the next one, one thread.
    Qt::HANDLE owner = nullptr;
    int interleaved = 0;
    for (const auto& [thread, call] : log) {
        if (call.startsWith(S("VolAdm.SetFullName")))
            owner = thread;
        else if (thread != owner)
            ++interleaved;
    }
    EXPECT_EQ(interleaved, 0);
    // Each GetSpaceLimit logs exactly one Folder.SpaceLimit, so this confirms that the worker
    // finished all rounds.
    EXPECT_EQ(rec.LogOf(S("Folder.SpaceLimit")).size(), rounds);
}

// ---- EffectiveRights ----

struct RightsCase
{
    // Fields: the result codes scripted for NWParsePath, NWAllocTemporaryDirectoryHandle and
    // NWGetEffectiveRights, the rights value written, the expected letters, the single message
    // expected and whether the handle is deallocated.
    const char* name;
    int parseCode;
    int allocCode;
    int rightsCode;
    quint16 value;
    const char* expected;
    const char* message; // nullptr: none shown
    bool released;
};

void PrintTo(const RightsCase& row, std::ostream* os)
{
    *os << row.name;
}

class NdkEffectiveRights : public NdkFixture, public ::testing::WithParamInterface<RightsCase>
{
};

// A failed parse or allocation shows one OK message and leaves no handle to release, while a
// failed rights call still releases the handle that was allocated.
TEST_P(NdkEffectiveRights, ShowsFailedCallsAndReleasesTheHandle)
{
    const RightsCase& c = GetParam();
    MessageRecorder messages;
    rec.ParseCode = c.parseCode;
    rec.AllocCode = c.allocCode;
    rec.RightsCode = c.rightsCode;
    rec.RightsValue = c.value;
    EXPECT_EQ(ndk->EffectiveRights(S(Folder)), S(c.expected));
    if (c.message) {
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.lastText(), S(c.message));
        EXPECT_EQ(messages.shown()[0].buttons, TMsgDlgButtons::OK);
    } else {
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.lastText().toStdString();
    }
    EXPECT_EQ(rec.LogOf(S("Client.NWDeallocateDirectoryHandle")).size(), c.released ? 1 : 0);
}

// 0xFB is 0x01+0x02+0x08+0x10+0x20+0x40+0x80, every mapped bit and not 0x04, hence "RWCEMFA"; 0x41
// is 0x40 (F) plus 0x01 (R), giving "R----F-". The message is the function name followed by the
// code.
INSTANTIATE_TEST_SUITE_P(
    Table, NdkEffectiveRights,
    ::testing::Values(
        RightsCase {"all_rights", 0, 0, 0, 0xFB, "RWCEMFA", nullptr, true},
        RightsCase {"access_control_only", 0, 0, 0, 0x20, "------A", nullptr, true},
        RightsCase {"supervisor_bit_alone", 0, 0, 0, 0x100, "-------", nullptr, true},
        RightsCase {"read_and_file_scan", 0, 0, 0, 0x41, "R----F-", nullptr, true},
        RightsCase {"parse_fails", 34831, 0, 0, 0xFB, "-------", "NWParsePath 34831", false},
        RightsCase {"alloc_fails", 0, 35224, 0, 0xFB, "-------", "NWAllocTemporaryDirectoryHandle 35224", false},
        RightsCase {"rights_fail_value_kept", 0, 0, 35068, 0x03, "RW-----", "NWGetEffectiveRights 35068", true},
        RightsCase {"rights_fail_nothing_written", 0, 0, 35068, 0, "-------", "NWGetEffectiveRights 35068", true},
        RightsCase {"code_35240_silent", 0, 0, 35240, 0x01, "R------", nullptr, true}),
    [](const auto& info) { return RowName(info.param.name); });

// The path is upper-cased before parsing; the recorder's default connection 7 and handle 42 are
// passed on, the parsed volume goes to the allocation and the parsed directory path goes to the
// rights call.
TEST_F(NdkVolume, EffectiveRightsPassesUpperCasedPathVolumeAndHandleAlong)
{
    MessageRecorder messages;
    rec.ParseServer = S("SRV1");
    rec.ParseVolume = S("SRV1_DATA");
    rec.ParseDirPath = S(R"(PROJEKTE\CHOR)");
    ndk->EffectiveRights(S(R"(\\srv1\data\Projekte\Chor)"));
    EXPECT_EQ(
        rec.Log(),
        Calls({R"(Client.NWParsePath(\\SRV1\DATA\PROJEKTE\CHOR))",
               "Client.NWAllocTemporaryDirectoryHandle(7,0,SRV1_DATA)",
               R"(Client.NWGetEffectiveRights(7,42,PROJEKTE\CHOR))", "Client.NWDeallocateDirectoryHandle(7,42)"}));
}

// Letters whose full upper case is longer ("ß" → "SS") keep their length, so the client library
// still finds the folder by its real name.
TEST_F(NdkVolume, EffectiveRightsUpperCasesLetterByLetter)
{
    // Each letter maps to its single-character upper case where one exists: "ä" becomes "Ä", while
    // "ß", the "ﬁ" ligature and "ŉ" stay as they are.
    const struct
    {
        const char* path;
        const char* parsed;
    } rows[] = {
        {R"(\\srv1\data\Projekte\Straße)", R"(\\SRV1\DATA\PROJEKTE\STRAßE)"},
        {"/opt/weiß/Velmora", "/OPT/WEIß/VELMORA"},
        {R"(\\SRV1\DATA\ﬁlm\ŉ)", R"(\\SRV1\DATA\ﬁLM\ŉ)"},
        {R"(\\SRV1\DATA\Ärger\öl)", R"(\\SRV1\DATA\ÄRGER\ÖL)"},
    };
    MessageRecorder messages;
    for (const auto& row : rows) {
        // Clearing the log first makes the first NWParsePath entry belong to this row.
        rec.ClearLog();
        ndk->EffectiveRights(S(row.path));
        ASSERT_FALSE(rec.LogOf(S("Client.NWParsePath")).isEmpty());
        EXPECT_EQ(rec.LogOf(S("Client.NWParsePath")).first(),
                  QStringLiteral("Client.NWParsePath(%1)").arg(S(row.parsed)))
            << row.path;
    }
}

// An exception from the rights call must still release the handle exactly once before it reaches
// the caller.
TEST_F(NdkVolume, EffectiveRightsReleasesTheHandleWhenTheRightsCallThrows)
{
    MessageRecorder messages;
    rec.RightsThrows = true;
    EXPECT_THROW(ndk->EffectiveRights(S(Folder)), EVelmoraError);
    EXPECT_EQ(rec.LogOf(S("Client.NWDeallocateDirectoryHandle")).size(), 1);
}

// Bits 0x04 and 0x100 map to no letter, so 0xFFFF gives only the seven letters and 0 gives seven
// dashes.
TEST(NdkRightsText, MapsEachBitToItsPlace)
{
    const struct
    {
        int value;
        const char* text;
    } rows[] = {
        {0, "-------"},    {0x01, "R------"},  {0x02, "-W-----"},   {0x04, "-------"},
        {0x08, "--C----"}, {0x10, "---E---"},  {0x80, "----M--"},   {0x40, "-----F-"},
        {0x20, "------A"}, {0x100, "-------"}, {0xFFFF, "RWCEMFA"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TNDK::EffectiveRightsText(row.value), S(row.text)) << row.value;
}

} // namespace
