// SPDX-License-Identifier: GPL-3.0-or-later
// Rights letters <-> NT access masks, the DACL changes Velmora makes (trustee, inhibit flags) with
// every other entry kept, the access a token gets, and libsmbclient's descriptor text.
#include "platform/network/smb/NtRights.h"

#include "platform/core/Errors.h"
#include "platform/network/controls/NWClient.h"
#include "platform/network/smb/SmbClient.h"

#include <gtest/gtest.h>

namespace {

constexpr quint16 kAll = NWRightSupervisor | NWRightRead | NWRightWrite | NWRightCreate | NWRightErase | NWRightModify
    | NWRightFileScan | NWRightAccessControl;

quint16 Letters(const char* text)
{
    quint16 rights = 0;
    for (const char* c = text; *c; ++c)
        switch (*c) {
        case 'S':
            rights |= NWRightSupervisor;
            break;
        case 'R':
            rights |= NWRightRead;
            break;
        case 'W':
            rights |= NWRightWrite;
            break;
        case 'C':
            rights |= NWRightCreate;
            break;
        case 'E':
            rights |= NWRightErase;
            break;
        case 'M':
            rights |= NWRightModify;
            break;
        case 'F':
            rights |= NWRightFileScan;
            break;
        case 'A':
            rights |= NWRightAccessControl;
            break;
        default:
            ADD_FAILURE() << "letter " << *c;
        }
    return rights;
}

QByteArray Sid(const char* text)
{
    return SidFromString(QString::fromLatin1(text));
}

TAce Ace(quint8 type, quint8 flags, quint32 mask, const char* sid)
{
    TAce ace;
    ace.Type = type;
    ace.Flags = flags;
    ace.Mask = mask;
    ace.Sid = Sid(sid);
    return ace;
}

struct TLetterCase
{
    const char* Name;
    const char* Set;
    quint32 Mask;
    const char* ReadBack; // what a file server shows for that mask
};

class LetterTable : public ::testing::TestWithParam<TLetterCase>
{
};

// Each letter alone and in combinations: the mask written and the letters read back from it;
// clearing a letter from the full set leaves exactly the letters of the rest.
TEST_P(LetterTable, WritesTheMaskAndReadsTheLettersBack)
{
    const TLetterCase& c = GetParam();
    EXPECT_EQ(NtMaskFromRights(Letters(c.Set)), c.Mask) << std::hex << NtMaskFromRights(Letters(c.Set));
    quint32 unmapped = 1;
    EXPECT_EQ(RightsFromNtMask(c.Mask, &unmapped), Letters(c.ReadBack));
    EXPECT_EQ(unmapped, 0u);
    // Read back once more from what was read: stable.
    EXPECT_EQ(RightsFromNtMask(NtMaskFromRights(Letters(c.ReadBack))), Letters(c.ReadBack));
}

INSTANTIATE_TEST_SUITE_P(
    NtRights, LetterTable,
    ::testing::Values(TLetterCase {"None", "", 0, ""}, TLetterCase {"S", "S", 0x001F01FF, "SRWCEMFA"},
                      TLetterCase {"R", "R", 0x001200A9, "RF"}, TLetterCase {"F", "F", 0x00100081, "F"},
                      TLetterCase {"W", "W", 0x00100016, "WC"}, TLetterCase {"C", "C", 0x00100006, "C"},
                      TLetterCase {"E", "E", 0x00110000, "E"}, TLetterCase {"M", "M", 0x00100110, "M"},
                      TLetterCase {"A", "A", 0x00160000, "A"}, TLetterCase {"RF", "RF", 0x001200A9, "RF"},
                      TLetterCase {"RWCEMF", "RWCEMF", 0x001301BF, "RWCEMF"},
                      TLetterCase {"FC", "FC", 0x00100087, "FC"}, TLetterCase {"RFA", "RFA", 0x001600A9, "RFA"},
                      TLetterCase {"AllButS", "RWCEMFA", 0x001701BF, "RWCEMFA"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TForeignMask
{
    const char* Name;
    quint32 Mask;
    const char* Letters;
    quint32 Unmapped;
    const char* Text; // NtMaskText(Unmapped)
};

class ForeignMasks : public ::testing::TestWithParam<TForeignMask>
{
};

// Masks set by Windows tools or smbcacls: generic rights mapped, unknown bits named, never lost.
TEST_P(ForeignMasks, ReadAsTheLettersTheyGrantWithTheRestNamed)
{
    const TForeignMask& c = GetParam();
    quint32 unmapped = 0;
    EXPECT_EQ(RightsFromNtMask(c.Mask, &unmapped), Letters(c.Letters));
    EXPECT_EQ(unmapped, c.Unmapped) << std::hex << unmapped;
    EXPECT_EQ(NtMaskText(unmapped), QString::fromLatin1(c.Text));
}

INSTANTIATE_TEST_SUITE_P(
    NtRights, ForeignMasks,
    ::testing::Values(TForeignMask {"GenericAll", 0x10000000, "SRWCEMFA", 0, ""},
                      TForeignMask {"GenericRead", 0x80000000, "F", 0x00000008 | 0x00020000, "READ_EA|READ_CONTROL"},
                      TForeignMask {"GenericReadExecute", 0xA0000000, "RF", 0, ""},
                      TForeignMask {"WindowsModify", 0x001301BF, "RWCEMF", 0, ""},
                      TForeignMask {"DeleteChildAndOwner", 0x00080040, "", 0x00080040, "DELETE_CHILD|WRITE_OWNER"},
                      TForeignMask {"SystemSecurityAndUnknown", 0x01000200, "", 0x01000200,
                                    "ACCESS_SYSTEM_SECURITY|0x00000200"},
                      TForeignMask {"AllBits", 0xFFFFFFFF, "SRWCEMFA", 0xFFE0FE00 & ~0xF0000000,
                                    "ACCESS_SYSTEM_SECURITY|MAXIMUM_ALLOWED|0x0ce0fe00"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A DACL as Windows tools leave it: a deny, inherited entries, an entry of a type Velmora does not
// know, and the trustee's own entry among them.
class DaclChanges : public ::testing::Test
{
protected:
    const char* trustee = "S-1-5-21-1-2-3-1104";
    TAcl acl;
    void SetUp() override
    {
        TAce audit = Ace(0x11, 0, 0, "S-1-5-21-1-2-3-1200"); // a mandatory label: not ours
        audit.Body = QByteArray::fromHex("0102");
        acl.Aces = {Ace(TAce::Denied, 0, 0x00010000, "S-1-5-21-1-2-3-1105"),
                    Ace(TAce::Allowed, kAceObjectInherit | kAceContainerInherit, 0x001200A9, trustee), audit,
                    Ace(TAce::Allowed, 0x03 | TAce::Inherited, 0x001F01FF, "S-1-5-32-544"),
                    Ace(TAce::Allowed, 0x0B | TAce::Inherited, 0x001F01FF, "S-1-3-0")};
    }
};

TEST_F(DaclChanges, ATrusteeChangeReplacesHerEntryInPlaceAndKeepsTheRest)
{
    EXPECT_EQ(TrusteeRights(acl, Sid(trustee)), Letters("RF"));
    const TAcl changed = WithTrustee(acl, Sid(trustee), Letters("RWCEMF"));
    ASSERT_EQ(changed.Aces.size(), acl.Aces.size());
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(changed.Aces.at(i), acl.Aces.at(i)) << i;
    EXPECT_EQ(changed.Aces.at(1).Mask, 0x001301BFu);
    EXPECT_EQ(changed.Aces.at(1).Flags, kAceObjectInherit | kAceContainerInherit);
    EXPECT_EQ(TrusteeRights(changed, Sid(trustee)), Letters("RWCEMF"));

    const TAcl removed = WithTrustee(acl, Sid(trustee), 0);
    EXPECT_EQ(removed.Aces.size(), acl.Aces.size() - 1);
    EXPECT_EQ(TrusteeRights(removed, Sid(trustee)), 0);
    // An inherited entry for the same account is the parent's and stays.
    TAcl inherited = acl;
    inherited.Aces[3].Sid = Sid(trustee);
    EXPECT_EQ(WithTrustee(inherited, Sid(trustee), 0).Aces.at(2), inherited.Aces.at(3));
}

TEST_F(DaclChanges, ANewTrusteeComesAfterTheExplicitEntries)
{
    const TAcl added = WithTrustee(acl, Sid("S-1-5-21-1-2-3-1300"), Letters("F"));
    ASSERT_EQ(added.Aces.size(), acl.Aces.size() + 1);
    EXPECT_EQ(added.Aces.at(3).Sid, Sid("S-1-5-21-1-2-3-1300"));
    EXPECT_EQ(added.Aces.at(4), acl.Aces.at(3));
}

TEST_F(DaclChanges, InhibitFlagsAreTheirOwnDenyEntriesOnTheFolderAlone)
{
    EXPECT_FALSE(HasInhibit(acl, TInhibit::Delete));
    const TAcl both = WithInhibit(WithInhibit(acl, TInhibit::Delete, true), TInhibit::Rename, true);
    EXPECT_TRUE(HasInhibit(both, TInhibit::Delete));
    EXPECT_TRUE(HasInhibit(both, TInhibit::Rename));
    EXPECT_EQ(both.Aces.at(0).Flags, 0);
    EXPECT_EQ(both.Aces.at(0).Type, TAce::Denied);
    // Set twice: one entry; cleared: the DACL as before.
    EXPECT_EQ(WithInhibit(both, TInhibit::Delete, true), both);
    const TAcl renameOnly = WithInhibit(both, TInhibit::Delete, false);
    EXPECT_FALSE(HasInhibit(renameOnly, TInhibit::Delete));
    EXPECT_TRUE(HasInhibit(renameOnly, TInhibit::Rename));
    EXPECT_EQ(WithInhibit(renameOnly, TInhibit::Rename, false), acl);
    // The other deny entry for DELETE (not Everyone's) is no flag.
    EXPECT_EQ(WithInhibit(acl, TInhibit::Delete, false), acl);
}

TEST_F(DaclChanges, TheGrantedAccessFollowsTheServersOrder)
{
    TSecurityDescriptor sd;
    sd.Owner = Sid("S-1-5-21-1-2-3-1400");
    sd.Dacl = acl;
    const QList<QByteArray> member {Sid(trustee), EveryoneSid()};
    EXPECT_EQ(GrantedNtMask(sd, member), 0x001200A9u);
    // The deny before the allow takes DELETE away from the denied account.
    sd.Dacl->Aces.append(Ace(TAce::Allowed, 0, 0x00010000, "S-1-5-21-1-2-3-1105"));
    EXPECT_EQ(GrantedNtMask(sd, {Sid("S-1-5-21-1-2-3-1105")}), 0u);
    // Inherit-only (CREATOR OWNER) counts for nobody; the owner reads and changes permissions.
    EXPECT_EQ(GrantedNtMask(sd, {Sid("S-1-3-0"), sd.Owner}), 0x00060000u);
    EXPECT_EQ(GrantedNtMask(sd, {Sid("S-1-5-32-544")}), 0x001F01FFu);
    sd.Dacl.reset();
    EXPECT_EQ(GrantedNtMask(sd, {}), kNtFullControl);
}

TEST(SmbSecurityText, ReadsSmbcaclsNumericFormAndWritesItBack)
{
    const QByteArray text = "REVISION:1,CONTROL:0x8004,OWNER:S-1-5-21-1-2-3-1104,GROUP:S-1-5-21-1-2-3-513,"
                            "ACL:S-1-1-0:1/0x0/0x00010000,ACL:S-1-3-0:0/0xb/0x001f01ff,"
                            "ACL:S-1-5-11:0/0/0x001200ad,ACL:S-1-5-11:0/0/0x80000000";
    const TSecurityDescriptor sd = SecurityFromSmbText(text);
    EXPECT_EQ(SidToString(sd.Owner), QStringLiteral("S-1-5-21-1-2-3-1104"));
    EXPECT_EQ(SidToString(sd.Group), QStringLiteral("S-1-5-21-1-2-3-513"));
    ASSERT_TRUE(sd.Dacl);
    ASSERT_EQ(sd.Dacl->Aces.size(), 4);
    EXPECT_EQ(sd.Dacl->Aces.at(0), Ace(TAce::Denied, 0, 0x00010000, "S-1-1-0"));
    EXPECT_EQ(sd.Dacl->Aces.at(1), Ace(TAce::Allowed, 0x0b, 0x001f01ff, "S-1-3-0"));
    // Written all decimal, as libsmbclient reads it; a generic bit survives the sign.
    EXPECT_TRUE(SecurityToSmbText(sd).contains(",ACL:S-1-3-0:0/11/2032127,")) << SecurityToSmbText(sd).constData();
    EXPECT_EQ(SecurityFromSmbText(SecurityToSmbText(sd)), sd);
}

TEST(SmbSecurityText, RefusesTextThatDoesNotHoldTogether)
{
    for (const char* text :
         {"OWNER", "ACL:S-1-1-0:0/0", "ACL:S-1-1-0:x/0/0x1", "OWNER:kein-sid", "FOO:1", "ACL:S-1-1-0:0/0/0x100000000"})
        EXPECT_THROW(SecurityFromSmbText(text), EVelmoraError) << text;
}

TEST(SmbUrl, EncodesEverySegmentForLibsmbclient)
{
    EXPECT_EQ(TSmbClient::Url(QStringLiteral("smb://10.0.0.1/daten/"), QStringLiteral("Projekte/Grüße 100%?")),
              QStringLiteral("smb://10.0.0.1/daten/Projekte/Gr%C3%BC%C3%9Fe%20100%25%3F"));
    EXPECT_EQ(TSmbClient::Url(QStringLiteral("smb://h/s"), QString()), QStringLiteral("smb://h/s"));
}

} // namespace
