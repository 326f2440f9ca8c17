// SPDX-License-Identifier: GPL-3.0-or-later
// Full names and DNs: hostile values keep their meaning both ways, names the program cannot show
// are refused, and DNs compare as the server compares them.
#include "platform/network/ldap/LdapNames.h"
#include "platform/core/Errors.h"

#include <gtest/gtest.h>

namespace {

const QString kBase = QStringLiteral("dc=schulnetz");

// Names for tree SCHULNETZ under dc=schulnetz with the default schema, so every full name here
// begins NDS:\\SCHULNETZ.
TLdapNames Names()
{
    return TLdapNames(kBase, QStringLiteral("SCHULNETZ"), TLdapSchema::Defaults());
}

struct TRoundTrip
{
    const char* Label;
    const char* Name; // the group's own name below NDS:\\SCHULNETZ\SCHULE\Projekte
    const char* Dn; // the DN it must become
};

// Expected escaping puts a backslash before , = + < > ; and the quote anywhere, before # only at
// the start, and before a blank only at either end. Non-ASCII letters stay as they are, so a,b
// becomes cn=a\,b.
const TRoundTrip kRoundTrips[] = {
    {"plain", "Chor", "cn=Chor,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"comma", "a,b", "cn=a\\,b,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"equals", "a=b", "cn=a\\=b,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"plus", "a+b", "cn=a\\+b,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"quote", "a\"b", "cn=a\\\"b,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"angles", "<x>", "cn=\\<x\\>,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"semicolon", "a;b", "cn=a\\;b,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"leading hash", "#1", "cn=\\#1,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"inner hash", "a#1", "cn=a#1,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"leading blank", " vorn", "cn=\\ vorn,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"trailing blank", "hinten ", "cn=hinten\\ ,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"umlauts", "Müller-Öz", "cn=Müller-Öz,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"sharp s", "Straße", "cn=Straße,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"all at once", " ,=+<>#;\" ", "cn=\\ \\,\\=\\+\\<\\>#\\;\\\"\\ ,ou=Projekte,o=SCHULE,dc=schulnetz"},
    {"looks like a DN", "cn=x,ou=y", "cn=cn\\=x\\,ou\\=y,ou=Projekte,o=SCHULE,dc=schulnetz"},
};

// Each row goes from full name to parts to DN and back again. ChildDn on the container's DN must
// agree with Dn, so both paths escape the same way.
TEST(LdapNames, HostileValuesBecomeOneValueOfOneRdnAndComeBackUnchanged)
{
    const TLdapNames names = Names();
    for (const TRoundTrip& row : kRoundTrips) {
        SCOPED_TRACE(row.Label);
        const QString name = QString::fromUtf8(row.Name);
        const QString full = QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Projekte\\") + name;
        const QStringList parts = names.Parts(full);
        // Parts leaves out the tree, giving SCHULE, Projekte and the name, with the name unchanged
        // however hostile it is.
        ASSERT_EQ(parts.size(), 3);
        EXPECT_EQ(parts.last(), name);
        const QString dn = names.Dn(parts, QStringLiteral("cn"));
        EXPECT_EQ(dn, QString::fromUtf8(row.Dn));
        // FullName must rebuild the exact original full name, with all escaping undone.
        EXPECT_EQ(names.FullName(dn), full);
        // Below a container's DN as the server spells it: the same entry.
        EXPECT_EQ(TLdapNames::ChildDn(QStringLiteral("ou=Projekte,o=SCHULE,dc=schulnetz"), QStringLiteral("cn"), name),
                  dn);
    }
}

// The first level below the tree becomes o=, deeper containers become ou=, and the leaf takes the
// attribute passed to Dn. RdnCandidates gives the choices per level: o alone at level 1, ou or cn
// at level 3.
TEST(LdapNames, ContainersAboveTheEntryAreOrganizationThenUnits)
{
    const TLdapNames names = Names();
    const QStringList parts = names.Parts(QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Schueler\\5a\\meier"));
    EXPECT_EQ(names.Dn(parts, QStringLiteral("cn")),
              QStringLiteral("cn=meier,ou=5a,ou=Schueler,o=SCHULE,dc=schulnetz"));
    EXPECT_EQ(names.RdnCandidates(1), QStringList {QStringLiteral("o")});
    EXPECT_EQ(names.RdnCandidates(3), (QStringList {QStringLiteral("ou"), QStringLiteral("cn")}));
}

struct TParts
{
    const char* Label;
    const char* FullName;
    QStringList Parts;
};

TEST(LdapNames, FullNamesOfThisTreeSplitIntoTheirLevels)
{
    // The tree root and its [Root] form give no levels, and the tree name matches without regard
    // to case. A trailing backslash adds no empty level, and a dot is an ordinary character in
    // full-name form.
    const TParts rows[] = {
        {"tree root", "NDS:\\\\SCHULNETZ", {}},
        {"root entry", "NDS:\\\\SCHULNETZ\\[Root]", {}},
        {"tree in other case", "nds:\\\\schulnetz\\SCHULE", {QStringLiteral("SCHULE")}},
        {"trailing backslash", "NDS:\\\\SCHULNETZ\\SCHULE\\", {QStringLiteral("SCHULE")}},
        {"dots stay in a name", "NDS:\\\\SCHULNETZ\\SCHULE\\a.b", {QStringLiteral("SCHULE"), QStringLiteral("a.b")}},
    };
    const TLdapNames names = Names();
    for (const TParts& row : rows) {
        SCOPED_TRACE(row.Label);
        EXPECT_EQ(names.Parts(QString::fromUtf8(row.FullName)), row.Parts);
    }
}

TEST(LdapNames, NamesOutsideTheTreeOrWithEmptyLevelsAreRefused)
{
    // Refused inputs: a different tree, an empty level from a doubled backslash, the dotted form,
    // a DN, and the empty string.
    const char* rows[] = {
        "NDS:\\\\ANDERER\\SCHULE", "NDS:\\\\SCHULNETZ\\SCHULE\\\\Projekte", "SCHULE.SCHULNETZ", "cn=x,dc=schulnetz", "",
    };
    const TLdapNames names = Names();
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_THROW(names.Parts(QString::fromUtf8(row)), EVelmoraError);
    }
}

TEST(LdapNames, DnsFromTheServerThatNoFullNameCanHoldAreRefused)
{
    // Refused inputs: values holding a backslash however it is escaped, a two-value RDN, a
    // hex-encoded value, a DN outside the base or under a suffix that only resembles it, the
    // base's parent, and text that is no DN.
    const char* rows[] = {
        "cn=a\\5Cb,ou=Projekte,o=SCHULE,dc=schulnetz", // "\" is the full name's separator
        "cn=a\\\\b,ou=Projekte,o=SCHULE,dc=schulnetz",
        "cn=a+sn=b,ou=Projekte,o=SCHULE,dc=schulnetz", // two values, one level
        "cn=#04024869,ou=Projekte,o=SCHULE,dc=schulnetz", // a binary value
        "cn=x,ou=Projekte,o=SCHULE,dc=anderes", // outside the base
        "cn=x,dc=schulnetz,dc=de",
        "dc=de",
        "kein DN",
    };
    const TLdapNames names = Names();
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_THROW(names.FullName(QString::fromUtf8(row)), EVelmoraError);
    }
}

// Attribute types and the base compare without regard to case. The full name is built from the
// configured tree name and from each value as the server spells it.
TEST(LdapNames, TheServersSpellingOfTheBaseIsTheSameBase)
{
    const TLdapNames names = Names();
    EXPECT_EQ(names.FullName(QStringLiteral("DC=SchulNetz")), QStringLiteral("NDS:\\\\SCHULNETZ"));
    EXPECT_EQ(names.FullName(QStringLiteral("CN=Chor,OU=Projekte,O=SCHULE,DC=SCHULNETZ")),
              QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Projekte\\Chor"));
}

struct TSameDn
{
    const char* A;
    const char* B;
    bool Same;
};

// Equal in these rows: different letter case, a blank after a comma, and a hex escape against its
// plain or backslash form, UTF-8 included. Unequal: an escaped comma against a real separator, an
// escaped plus against a second value, and different attribute types.
TEST(LdapNames, DnsCompareByValueNotByText)
{
    const TSameDn rows[] = {
        {"cn=Chor,ou=Projekte,dc=x", "CN=chor, OU=PROJEKTE,DC=X", true},
        {"cn=a\\,b,ou=x", "cn=a\\2Cb,ou=x", true},
        {"cn=M\\C3\\BCller,ou=x", "cn=MÜLLER,ou=x", true},
        {"cn=Straße,ou=x", "cn=STRAßE,ou=x", true},
        // Simple case folding, as the server's: "ß" is no "ss", so two such entries stay two.
        {"cn=Straße,ou=x", "cn=STRASSE,ou=x", false},
        {"cn=a\\,b,ou=x", "cn=a,ou=b,ou=x", false},
        {"cn=a\\+b,ou=x", "cn=a+b=c,ou=x", false},
        {"cn=x,ou=a", "ou=x,ou=a", false},
    };
    for (const TSameDn& row : rows) {
        SCOPED_TRACE(std::string(row.A) + " / " + row.B);
        EXPECT_EQ(TLdapNames::NormalizedDn(QString::fromUtf8(row.A))
                      == TLdapNames::NormalizedDn(QString::fromUtf8(row.B)),
                  row.Same);
    }
}

// A dotted name is read leaf first, so its three parts are reversed below the tree. A name already
// in full form passes through unchanged.
TEST(LdapNames, DottedNamesBecomeFullNamesOfTheTree)
{
    const TLdapNames names = Names();
    EXPECT_EQ(names.FromDotted(QStringLiteral("bauer.Lehrer.SCHULE")),
              QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Lehrer\\bauer"));
    EXPECT_EQ(names.FromDotted(QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE")),
              QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE"));
}

// Key folds letter case simply, so ß stays distinct from SS. It drops a trailing [Root] and keeps
// inner blanks significant.
TEST(LdapNames, KeysIgnoreLetterCaseAndTheRootSuffix)
{
    EXPECT_EQ(TLdapNames::Key(QStringLiteral("NDS:\\\\Netz\\Straße")),
              TLdapNames::Key(QStringLiteral("nds:\\\\NETZ\\STRAßE")));
    EXPECT_NE(TLdapNames::Key(QStringLiteral("NDS:\\\\Netz\\Straße")),
              TLdapNames::Key(QStringLiteral("NDS:\\\\Netz\\STRASSE")));
    EXPECT_EQ(TLdapNames::Key(QStringLiteral("NDS:\\\\Netz\\[Root]")), TLdapNames::Key(QStringLiteral("NDS:\\\\NETZ")));
    EXPECT_NE(TLdapNames::Key(QStringLiteral("NDS:\\\\Netz\\a b")),
              TLdapNames::Key(QStringLiteral("NDS:\\\\Netz\\ab")));
}

} // namespace
