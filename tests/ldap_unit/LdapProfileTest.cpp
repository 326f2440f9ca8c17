// SPDX-License-Identifier: GPL-3.0-or-later
// The schema profiles: how the directory's classes, attributes and names are spelled on
// OpenLDAP and on an Active Directory, and what a new group's account name becomes.
#include "platform/core/Errors.h"
#include "platform/network/ldap/AdSecurity.h"
#include "platform/network/ldap/LdapNames.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "platform/network/ldap/Ldif.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

TLdapSchema Ad()
{
    return *TLdapSchema::Profile(QStringLiteral("ad"));
}

TEST(LdapProfile, ActiveDirectoryMapsEveryDirectoryName)
{
    const TLdapSchema ad = Ad();
    const struct
    {
        const char* Directory;
        const char* Ldap;
    } classes[] = {
        {"Organization", "organizationalUnit"},
        {"Organizational Unit", "organizationalUnit"},
        {"User", "user"},
        {"Group", "group"},
    };
    for (const auto& row : classes)
        EXPECT_EQ(ad.LdapClass(QLatin1String(row.Directory)), QLatin1String(row.Ldap)) << row.Directory;
    EXPECT_EQ(ad.LdapClasses(QStringLiteral("organizational unit")),
              (QStringList {QStringLiteral("organizationalUnit"), QStringLiteral("container")}));
    const struct
    {
        const char* Directory;
        const char* Ldap;
    } attributes[] = {
        {"Owner", "managedBy"},           {"Description", "description"},
        {"Full Name", "displayName"},     {"Surname", "sn"},
        {"Given Name", "givenName"},      {"Member", "member"},
        {"Group Membership", "memberOf"},
    };
    for (const auto& row : attributes)
        EXPECT_EQ(ad.LdapAttribute(QLatin1String(row.Directory)), QLatin1String(row.Ldap)) << row.Directory;
    EXPECT_EQ(ad.AccountAttribute, QStringLiteral("sAMAccountName"));
    EXPECT_EQ(ad.GroupValues,
              (QList<std::pair<QString, QString>> {{QStringLiteral("groupType"), QStringLiteral("-2147483646")}}));
    EXPECT_FALSE(ad.GroupNeedsMember);
    EXPECT_TRUE(TLdapSchema::Defaults().GroupNeedsMember);
    EXPECT_FALSE(TLdapSchema::Profile(QStringLiteral("novell")));
}

// Where two directory classes share an LDAP class (AD's organizationalUnit), the level decides.
TEST(LdapProfile, TheTopUnitIsTheOrganizationAndContainersAreUnits)
{
    const QStringList ou {QStringLiteral("top"), QStringLiteral("organizationalUnit")};
    const QStringList container {QStringLiteral("top"), QStringLiteral("container")};
    const QStringList person {QStringLiteral("top"), QStringLiteral("person"), QStringLiteral("organizationalPerson"),
                              QStringLiteral("user")};
    const QStringList o {QStringLiteral("top"), QStringLiteral("organization")};
    const struct
    {
        const char* Label;
        TLdapSchema Schema;
        QStringList Classes;
        bool TopLevel;
        const char* Expected;
    } rows[] = {
        {"AD top OU", Ad(), ou, true, "Organization"},
        {"AD deeper OU", Ad(), ou, false, "Organizational Unit"},
        {"AD CN=Users", Ad(), container, true, "Organizational Unit"},
        {"AD user", Ad(), person, false, "User"},
        {"OpenLDAP organization", TLdapSchema::Defaults(), o, true, "Organization"},
        {"OpenLDAP OU at the top", TLdapSchema::Defaults(), ou, true, "Organizational Unit"},
        {"OpenLDAP OU below", TLdapSchema::Defaults(), ou, false, "Organizational Unit"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.Schema.DirectoryClass(row.Classes, row.TopLevel), QLatin1String(row.Expected)) << row.Label;
}

TEST(LdapProfile, ActiveDirectoryNamesBelowTheDomainAreUnitsAllTheWay)
{
    const TLdapNames names(QStringLiteral("DC=schule,DC=test"), QStringLiteral("SCHULNETZ"), Ad());
    const QStringList parts = names.Parts(QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Schueler\\5a\\meier"));
    EXPECT_EQ(names.Dn(parts, QStringLiteral("cn")),
              QStringLiteral("cn=meier,ou=5a,ou=Schueler,ou=SCHULE,DC=schule,DC=test"));
    // The top level holds the school's OUs and the domain's containers (CN=Users).
    EXPECT_EQ(names.RdnCandidates(1), (QStringList {QStringLiteral("ou"), QStringLiteral("cn")}));
    EXPECT_EQ(names.FullName(QStringLiteral("CN=Administrator,CN=Users,DC=schule,DC=test")),
              QStringLiteral("NDS:\\\\SCHULNETZ\\Users\\Administrator"));
}

// A pre-Windows-2000 name holds 20 characters and none of " / \ [ ] : ; | = , + * ? < >.
TEST(LdapProfile, AccountNamesAreWhatTheDomainCanHold)
{
    const TLdapSchema ad = Ad();
    const struct
    {
        const char* Name;
        const char* Suffix;
        const char* Account;
    } rows[] = {
        {"Chor", "", "Chor"},
        {"Müßig", "", "Müßig"},
        {"a,b", "", "a_b"},
        {"G, \"x\"=+;<>#", "", "G_ _x______#"},
        {"[a]:b|c/d\\e*f?", "", "_a__b_c_d_e_f_"},
        {"Theater-AG Klasse 10b", "", "Theater-AG Klasse 10"},
        {"Theater-AG Klasse 10b", "~2", "Theater-AG Klasse~2"},
        {"AG Robotik 2025.", "", "AG Robotik 2025"},
        {"  a  ", "", "a"},
        {"...", "", "_"},
        {"Schach", "~2", "Schach~2"},
    };
    for (const auto& row : rows) {
        const QString account = ad.AccountName(QString::fromUtf8(row.Name), QString::fromUtf8(row.Suffix));
        EXPECT_EQ(account, QString::fromUtf8(row.Account)) << row.Name;
        EXPECT_LE(account.size(), 20) << row.Name;
    }
}

// A school seeded onto AD: every account name one the domain takes (ldbadd refuses the rest and
// leaves a half-seeded domain), the same name twice as "~2".
TEST(LdapProfile, SeededAccountNamesAreOnesTheDomainHolds)
{
    const QByteArray description = R"({"tree": "NETZ", "objects": [{"name": "SCHULE", "class": "Organization",
        "entryTrustees": {"SCHULE": "S"}, "children": [
        {"name": "Jörg, Müller", "class": "User"}, {"name": "Jörg; Müller", "class": "User"},
        {"name": "Özdemir, \"Ali\" <+;#> ", "class": "User"}, {"name": "a=b+c", "class": "Group"}]}]})";
    const QByteArray ldif = DescriptionToAdLdif(description, QStringLiteral("DC=schule,DC=test"), QString());
    const struct
    {
        const char* Account;
        const char* Principal;
    } rows[] = {
        {"Jörg_ Müller", "Jörg_ Müller@schule.test"},
        {"Jörg_ Müller~2", "Jörg_ Müller~2@schule.test"},
        {"Özdemir_ _Ali_ ___#_", "Özdemir_ _Ali_ ___#_@schule.test"},
        {"a_b_c", nullptr},
        {"SCHULE", nullptr},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(ldif.contains(LdifLine(QStringLiteral("sAMAccountName"), QString::fromUtf8(row.Account))))
            << row.Account << "\n"
            << ldif.constData();
        if (row.Principal)
            EXPECT_TRUE(ldif.contains(LdifLine(QStringLiteral("userPrincipalName"), QString::fromUtf8(row.Principal))))
                << row.Principal;
    }
}

// AD grants rights to accounts only: a container named as a trustee, of an entry or of a file
// server's folder, is seeded as a container group of every user below it; a user or group named
// so gets none, nor does a container no one names.
TEST(LdapProfile, ContainersNamedAsTrusteesGetTheirContainerGroup)
{
    const QByteArray description = R"({"tree": "NETZ", "objects": [{"name": "SCHULE", "class": "Organization",
        "children": [
        {"name": "Lehrer", "class": "Organizational Unit", "entryTrustees": {"DIENSTE.SCHULE": "S"}, "children": [
          {"name": "lehrer1", "class": "User"}]},
        {"name": "DIENSTE", "class": "Organizational Unit"},
        {"name": "Schueler", "class": "Organizational Unit", "children": [
          {"name": "5a", "class": "Organizational Unit", "children": [{"name": "schueler1", "class": "User"}]}]},
        {"name": "Gast", "class": "Organizational Unit"}]}],
      "servers": [{"name": "SRV1", "volumes": [{"name": "DATA", "folders": [
        {"path": "Projekte", "trustees": {"lehrer1.Lehrer.SCHULE": "C", "Fehlt.SCHULE": "R"},
         "thisFolderOnly": {"Schueler.SCHULE": "RF"}}]}]}]})";
    const QByteArray ldif = DescriptionToAdLdif(description, QStringLiteral("DC=schule,DC=test"), QString());
    const struct
    {
        const char* Group;
        const char* Member; // a user below the container; nullptr: no container group
    } rows[] = {
        {"DIENSTE_SCHULE", ""},
        {"Schueler_SCHULE", "cn=schueler1,ou=5a,ou=Schueler,ou=SCHULE,DC=schule,DC=test"},
        {"Gast_SCHULE", nullptr},
        {"lehrer1_Lehrer_SCHULE", nullptr},
    };
    for (const auto& row : rows) {
        const QByteArray dn = LdifLine(
            QStringLiteral("dn"), QStringLiteral("CN=%1,CN=Users,DC=schule,DC=test").arg(QLatin1String(row.Group)));
        const qsizetype at = ldif.indexOf(dn);
        EXPECT_EQ(at >= 0, row.Member != nullptr) << row.Group << "\n" << ldif.constData();
        if (at >= 0 && row.Member && *row.Member)
            EXPECT_TRUE(ldif.mid(at, ldif.indexOf("\n\n", at) - at)
                            .contains(LdifLine(QStringLiteral("member"), QString::fromUtf8(row.Member))))
                << row.Group;
    }
}

// A binary SID S-1-5-21-1-2-<rid> and an ACE "allowed" (type 0) with flags, mask and SID.
QByteArray Sid(quint8 rid)
{
    return QByteArray("\x01\x04\x00\x00\x00\x00\x00\x05\x15\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00", 20)
        + QByteArray(1, char(rid)) + QByteArray(3, '\0');
}

QByteArray Ace(quint8 flags, quint32 mask, const QByteArray& sid)
{
    QByteArray ace(1, '\0');
    ace += char(flags);
    ace += char(8 + sid.size());
    ace += '\0';
    for (int i = 0; i < 4; ++i)
        ace += char((mask >> (8 * i)) & 0xff);
    return ace + sid;
}

// A self-relative descriptor, with an owner SID before the DACL as the server may send it, or the
// DACL alone as a change writes it.
QByteArray Descriptor(const QList<QByteArray>& aces, bool withOwner)
{
    QByteArray acl;
    for (const QByteArray& ace : aces)
        acl += ace;
    const QByteArray owner = withOwner ? Sid(9) : QByteArray();
    QByteArray sd("\x01\x00\x04\x94", 4); // self-relative, DACL present, auto-inherited
    const auto le32 = [](quint32 v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b += char((v >> (8 * i)) & 0xff);
        return b;
    };
    sd += le32(withOwner ? 20 : 0) + le32(0) + le32(0) + le32(20 + owner.size()) + owner;
    sd += QByteArray("\x04\x00", 2) + char((8 + acl.size()) & 0xff) + char((8 + acl.size()) >> 8) + char(aces.size())
        + QByteArray(3, '\0');
    return sd + acl;
}

// The DACL a hand-over writes: the new manager's ACE after the explicit ones, the previous
// manager's gone, everything else (another trustee with the same mask, inherited ACEs) kept.
TEST(LdapProfile, HandingAGroupOnMovesTheManagersAce)
{
    const quint32 mask = Ad().ManagerAccess;
    ASSERT_NE(mask, 0u);
    const QByteArray creator = Ace(0x10, 0x70170, Sid(1));
    const QByteArray other = Ace(0, mask, Sid(2));
    const QByteArray before = Descriptor({Ace(0, mask, Sid(3)), other, creator}, true);
    const QByteArray after = AdDaclWithManager(before, Sid(3), Sid(4), mask);
    EXPECT_EQ(after.toHex(), Descriptor({other, Ace(0, mask, Sid(4)), creator}, false).toHex());
    EXPECT_EQ(AdDaclWithManager(after, Sid(3), Sid(4), mask), after); // a second time: nothing doubled
    EXPECT_THROW(AdDaclWithManager(QByteArray("\x01\x00", 2), QByteArray(), Sid(4), mask), EVelmoraError);
}

TEST(LdapProfile, TheConfigurationChoosesTheProfileAndOverridesSingleRows)
{
    const QJsonObject ldap {
        {QStringLiteral("uri"), QStringLiteral("ldaps://dc1.schule.example ldaps://dc2.schule.example")},
        {QStringLiteral("base"), QStringLiteral("DC=schule,DC=example")},
        {QStringLiteral("tree"), QStringLiteral("SCHULE")},
        {QStringLiteral("bind"), QStringLiteral("auto")},
        {QStringLiteral("user"), QStringLiteral("bauer@SCHULE.EXAMPLE")},
        {QStringLiteral("profile"), QStringLiteral("ad")},
        {QStringLiteral("attributes"), QJsonObject {{QStringLiteral("Full Name"), QStringLiteral("cn")}}},
    };
    const TLdapConfig c = TLdapConfig::FromJson(ldap, QStringLiteral("velmora-client.json"));
    EXPECT_EQ(c.Uri, QStringLiteral("ldaps://dc1.schule.example ldaps://dc2.schule.example"));
    EXPECT_EQ(c.Bind, TLdapConfig::TBind::Auto);
    EXPECT_EQ(c.Schema.LdapAttribute(QStringLiteral("Full Name")), QStringLiteral("cn"));
    EXPECT_EQ(c.Schema.LdapAttribute(QStringLiteral("Owner")), QStringLiteral("managedBy"));
    EXPECT_EQ(c.Schema.LdapClass(QStringLiteral("User")), QStringLiteral("user"));
}

} // namespace
