// SPDX-License-Identifier: GPL-3.0-or-later
// Active Directory's security descriptors: the binary form as Samba writes it, read and written
// back, and the access check a delete is decided by.
#include "platform/network/ldap/SecurityDescriptor.h"

#include "platform/core/Errors.h"

#include <gtest/gtest.h>

namespace {

// Samba's binary form (ndr_pack) of
// O:<dom>-512 G:<dom>-513 D:AI (D;;SD;;;<dom>-1105) (A;;RPSD;;;<dom>-1104)
//   (OA;;DC;<group>;;<dom>-1106) (OA;CIIOID;WP;;<group>;WD)
// with <dom> S-1-5-21-1-2-3 and <group> the schemaIDGUID of the class group.
const QByteArray kSamba = QByteArray::fromHex(
    "010004841400000030000000000000004c000000010500000000000515000000010000000200000003000000000200000105000000"
    "00000515000000010000000200000003000000010200000400b000040000000100240000000100010500000000000515000000010000"
    "000200000003000000510400000000240010000100010500000000000515000000010000000200000003000000500400000500380002"
    "000000010000009c7a96bfe60dd011a28500aa003049e201050000000000051500000001000000020000000300000052040000051a28"
    "0020000000020000009c7a96bfe60dd011a28500aa003049e2010100000000000100000000");

// kDomain is the domain prefix of every account SID in the fixture, and Account(rid) appends
// "-rid" to it. For example, Account(1105) gives the binary form of S-1-5-21-1-2-3-1105, which is
// the SID the fixture's deny ACE names.
const QString kDomain = QStringLiteral("S-1-5-21-1-2-3");
QByteArray Account(int rid)
{
    return SidFromString(kDomain + QLatin1Char('-') + QString::number(rid));
}
// The GUIDs are held in the byte order that GuidFromString produces, so they can be compared
// directly with the ObjectType and InheritedObjectType fields of parsed ACEs. kGroupClass is the
// class that the third and fourth fixture ACEs name.
const QByteArray kGroupClass = GuidFromString(QStringLiteral("bf967a9c-0de6-11d0-a285-00aa003049e2"));
const QByteArray kUserClass = GuidFromString(QStringLiteral("bf967aba-0de6-11d0-a285-00aa003049e2"));
// Everyone is the trustee of the fourth fixture ACE only, and that ACE is inherit-only.
const QByteArray kEveryone = SidFromString(QStringLiteral("S-1-1-0"));

// Fields are checked first so that a failure points at the part that was misread. The last check
// then demands a byte-exact round trip through SerializeSecurityDescriptor.
TEST(SecurityDescriptor, ReadsSambasBinaryFormAndWritesItBackUnchanged)
{
    const TSecurityDescriptor sd = ParseSecurityDescriptor(kSamba);
    EXPECT_EQ(SidToString(sd.Owner), kDomain + QStringLiteral("-512"));
    EXPECT_EQ(SidToString(sd.Group), kDomain + QStringLiteral("-513"));
    // The fixture carries no SACL, so the optional must stay empty rather than hold an empty list.
    EXPECT_FALSE(sd.Sacl);
    ASSERT_TRUE(sd.Dacl);
    ASSERT_EQ(sd.Dacl->Aces.size(), 4);
    // ACE indices follow the order of the fixture's SDDL string: 0 is the deny for -1105, 2 is the
    // object ACE for delete-child, and 3 is the inherited one.
    const TAce& deny = sd.Dacl->Aces.at(0);
    EXPECT_EQ(deny.Type, TAce::Denied);
    EXPECT_EQ(deny.Mask, kStdDelete);
    EXPECT_EQ(deny.Sid, Account(1105));
    const TAce& deleteChild = sd.Dacl->Aces.at(2);
    EXPECT_EQ(deleteChild.Type, TAce::AllowedObject);
    EXPECT_EQ(deleteChild.Mask, kAdsDeleteChild);
    EXPECT_EQ(GuidToString(deleteChild.ObjectType), QStringLiteral("bf967a9c-0de6-11d0-a285-00aa003049e2"));
    EXPECT_TRUE(deleteChild.InheritedObjectType.isEmpty());
    const TAce& inherited = sd.Dacl->Aces.at(3);
    // 0x02 is the container-inherit flag. Together with InheritOnly and Inherited, these three
    // make up the "CIIOID" of the fixture string.
    EXPECT_EQ(inherited.Flags, 0x02 | TAce::InheritOnly | TAce::Inherited);
    EXPECT_TRUE(inherited.ObjectType.isEmpty());
    // In the fixture the class GUID sits only in the inherited-object-type slot, so ObjectType
    // must come back empty.
    EXPECT_EQ(inherited.InheritedObjectType, kGroupClass);
    EXPECT_EQ(inherited.Sid, kEveryone);
    EXPECT_EQ(SerializeSecurityDescriptor(sd), kSamba);
}

// An ACE added in the form another writer (a new manager's rights) would make survives the way back.
TEST(SecurityDescriptor, AnAddedAceAndOneOfAnUnknownTypeSurviveTheWayBack)
{
    TSecurityDescriptor sd = ParseSecurityDescriptor(kSamba);
    // This is a plain allow ACE in the field order Type, Flags, Mask, ObjectType,
    // InheritedObjectType, Sid, Body, the same order the other literals here use.
    sd.Dacl->Aces.append({TAce::Allowed, 0, 0x00030134, {}, {}, Account(1200), {}});
    // Type 0x11 is not one the parser interprets, so the ACE travels only as its raw 17-byte Body.
    // That length is not a multiple of four, which forces padding on the way out.
    sd.Dacl->Aces.append({0x11, 0, 0, {}, {}, {}, QByteArray::fromHex("0100000001010000000000100010000000")});
    const QByteArray bytes = SerializeSecurityDescriptor(sd);
    TSecurityDescriptor back = ParseSecurityDescriptor(bytes);
    // The unknown ACE's body comes back padded to whole words, as ACEs are stored.
    EXPECT_EQ(back.Dacl->Aces.last().Body.left(17), sd.Dacl->Aces.last().Body);
    // Restoring the unpadded body lets the comparison below cover every other field of both added
    // ACEs and of the four original ones.
    back.Dacl->Aces.last().Body = sd.Dacl->Aces.last().Body;
    EXPECT_EQ(back, sd);
}

// Each case is one access question: the SIDs in the token, the rights wanted, and an optional
// object class. Name becomes the test-name suffix.
struct TGrantCase
{
    const char* Name;
    QList<QByteArray> Sids;
    quint32 Wanted;
    QByteArray ObjectType;
    bool Granted;
};

class DaclGrants : public testing::TestWithParam<TGrantCase>
{
};

TEST_P(DaclGrants, DecidesAsTheServer)
{
    const TGrantCase& c = GetParam();
    // The name is qualified with "::" because inside the test body the fixture class DaclGrants
    // hides the free function of the same name.
    EXPECT_EQ(::DaclGrants(ParseSecurityDescriptor(kSamba).Dacl, c.Sids, c.Wanted, c.ObjectType), c.Granted);
}

// DenyBeforeAllow fails because the deny for -1105 comes first. PartlyGranted fails because -1104
// is allowed delete but not delete-child, and every wanted bit must be granted.
// InheritOnlyDoesNotApply fails because Everyone's only ACE is inherit-only.
INSTANTIATE_TEST_SUITE_P(
    SecurityDescriptor, DaclGrants,
    testing::Values(TGrantCase {"AllowedDelete", {Account(1104)}, kStdDelete, {}, true},
                    TGrantCase {"DenyBeforeAllow", {Account(1104), Account(1105)}, kStdDelete, {}, false},
                    TGrantCase {"NotInTheToken", {Account(1107), kEveryone}, kStdDelete, {}, false},
                    TGrantCase {"DeleteChildOfGroup", {Account(1106)}, kAdsDeleteChild, kGroupClass, true},
                    TGrantCase {"DeleteChildOfAnotherClass", {Account(1106)}, kAdsDeleteChild, kUserClass, false},
                    // Asked about the object itself, an ACE for a class does not count.
                    TGrantCase {"ObjectAceForTheObjectItself", {Account(1106)}, kAdsDeleteChild, {}, false},
                    TGrantCase {"InheritOnlyDoesNotApply", {kEveryone}, 0x20, kGroupClass, false},
                    TGrantCase {"PartlyGranted", {Account(1104)}, kStdDelete | kAdsDeleteChild, kGroupClass, false}),
    [](const testing::TestParamInfo<TGrantCase>& info) { return std::string(info.param.Name); });

// Each DACL here is built by hand and checked against a token holding one user. The object-type
// argument is left out, so the question is about the object itself.
TEST(SecurityDescriptor, OrderAndFlagsOfTheAcesDecide)
{
    const QByteArray user = Account(1300);
    const TAce allow {TAce::Allowed, 0, kStdDelete, {}, {}, user, {}};
    const TAce deny {TAce::Denied, 0, kStdDelete, {}, {}, user, {}};
    const TAce genericAll {TAce::Allowed, 0, 0x10000000, {}, {}, user, {}};
    TAce inheritOnly = allow;
    inheritOnly.Flags = TAce::InheritOnly;
    // This ACE has an unhandled type and no SID. The check has to step over it and still reach the
    // allow that follows.
    const TAce unknown {0x09, 0, 0, {}, {}, {}, QByteArray::fromHex("0000010001010000000000010000000000")};
    const struct
    {
        const char* name;
        // std::nullopt and an empty TAcl are different inputs: an absent DACL grants everything,
        // while an empty one grants nothing.
        std::optional<TAcl> dacl;
        bool granted;
    } cases[] = {
        {"no DACL grants everything", std::nullopt, true},
        {"an empty DACL grants nothing", TAcl {}, false},
        {"an allow granted before a deny stands", TAcl {4, {allow, deny}}, true},
        {"generic all includes delete", TAcl {4, {genericAll}}, true},
        {"inherit-only does not apply", TAcl {4, {inheritOnly}}, false},
        {"an unknown type is passed over", TAcl {4, {unknown, allow}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(::DaclGrants(c.dacl, {user}, kStdDelete), c.granted);
    }
}

// Every cut of the fixture and garbage in every field is refused with a clear error, never read
// past its end (the address sanitizer run sees to that).
TEST(SecurityDescriptor, CutOrGarbageInputThrowsAClearError)
{
    // Every prefix, from zero bytes up to one byte short of the full fixture, must fail with
    // EVelmoraError, and its message must start with the German "invalid security descriptor"
    // text.
    for (qsizetype length = 0; length < kSamba.size(); ++length) {
        SCOPED_TRACE(length);
        try {
            ParseSecurityDescriptor(kSamba.left(length));
            ADD_FAILURE() << "a descriptor cut to " << length << " bytes was taken";
        } catch (const EVelmoraError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ungültige Sicherheitsbeschreibung"))) << e.what();
        }
    }
    // Each byte in turn is set to three values, giving size × 3 parses. Success and EVelmoraError
    // are both acceptable, and any other exception escapes and fails the test.
    for (qsizetype at = 0; at < kSamba.size(); ++at) {
        for (const char garbage : {'\x00', '\x7f', '\xff'}) {
            QByteArray bytes = kSamba;
            bytes[at] = garbage;
            try {
                ParseSecurityDescriptor(bytes);
            } catch (const EVelmoraError&) {
            }
        }
    }
    // These are hand-built descriptors, each broken in exactly one way named by its case.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not self-relative", QByteArray::fromHex("0100040014000000000000000000000000000000")},
        {"owner offset past the end", QByteArray::fromHex("01000480ff000000000000000000000000000000")},
        {"SID with 200 parts", QByteArray::fromHex("010004801400000000000000000000000000000001c8000000000005")},
        {"ACE of size 0",
         QByteArray::fromHex("01000480000000000000000000000000140000000400100001000000"
                             "0000000000000000")},
        {"ACL shorter than its head",
         QByteArray::fromHex("0100048000000000000000000000000014000000040004000000"
                             "0000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ParseSecurityDescriptor(c.bytes), EVelmoraError);
    }
}

TEST(SecurityDescriptor, SidsAndGuidsInText)
{
    // This SID has five sub-authorities with values near the 32-bit range, and it must print back
    // exactly as given.
    EXPECT_EQ(SidToString(SidFromString(QStringLiteral("S-1-5-21-3623811015-3361044348-30300820-1013"))),
              QStringLiteral("S-1-5-21-3623811015-3361044348-30300820-1013"));
    EXPECT_EQ(SidFromString(QStringLiteral("S-1-1-0")), QByteArray::fromHex("010100000000000100000000"));
    // The rejected inputs are: empty, no sub-authority, revision other than 1, wrong prefix, a
    // sub-authority above 4294967295, and a non-numeric part.
    for (const char* bad : {"", "S-1", "S-2-5-21", "X-1-5", "S-1-5-21-99999999999", "S-1-5-x"})
        EXPECT_THROW(SidFromString(QString::fromLatin1(bad)), EVelmoraError) << bad;
    // Upper-case hex is accepted. In the binary form the first three groups are byte-reversed
    // (bf967a9c becomes 9c7a96bf), and the last two stay as written.
    EXPECT_EQ(GuidFromString(QStringLiteral("BF967A9C-0DE6-11D0-A285-00AA003049E2")).toHex(),
              QByteArrayLiteral("9c7a96bfe60dd011a28500aa003049e2"));
    // The rejected inputs are: empty, no dashes, and a non-hex last digit.
    for (const char* bad : {"", "bf967a9c0de611d0a28500aa003049e2", "bf967a9c-0de6-11d0-a285-00aa003049eg"})
        EXPECT_THROW(GuidFromString(QString::fromLatin1(bad)), EVelmoraError) << bad;
}

} // namespace
