// SPDX-License-Identifier: GPL-3.0-or-later
// A network description as LDIF for slapadd: names, values and the entries groupOfNames needs.
#include "platform/network/ldap/Ldif.h"
#include "platform/core/Errors.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// Default base for these tests: every expected DN below ends in it, and the base entry comes first
// in the output.
const QString kBase = QStringLiteral("dc=schulnetz");

// Converts with the default schema and an empty hash unless one is given; the tree test shows a
// given hash appearing as a user's userPassword value.
QByteArray Ldif(const QByteArray& json, const QString& base = kBase, const QString& hash = QString())
{
    return DescriptionToLdif(json, base, TLdapSchema::Defaults(), hash);
}

// The lines of the entry dn in an LDIF text, without its dn line; empty when there is none.
QByteArray EntryOf(const QByteArray& ldif, const QByteArray& dnLine)
{
    // The dn line and its newline are searched only at the very start or right after a blank line,
    // so only a whole dn line matches: "dn: o=SCHULE,dc=schulnetz" cannot hit inside a longer DN's
    // line.
    const QByteArray start = dnLine + '\n';
    qsizetype at = ldif.startsWith(start) ? 0 : ldif.indexOf("\n\n" + start);
    if (at < 0)
        return QByteArray();
    // Skips the blank line when found mid-text, then the dn line itself. Example: in "dn: a\nx:
    // 1\n\ndn: b\ny: 2\n", "dn: b" is found with "\n\n" at 10, so at = 10 + 2 + 6 = 18, the start
    // of "y: 2".
    at += (at > 0 ? 2 : 0) + start.size();
    const qsizetype end = ldif.indexOf("\n\n", at);
    // Cuts at the next blank line but keeps one newline (end - at + 1), so the result ends in "\n"
    // like the expected strings; the last entry runs to the end of the text.
    return end < 0 ? ldif.mid(at) : ldif.mid(at, end - at + 1);
}

// Chor names lehrer1 twice, once dotted and once in another letter case, and lehrer2 by its full
// path. Leer has an owner but no members, and lehrer2 has no Surname. The server SRV1 gets no
// entry in the DN list the tree test expects.
const QByteArray kSchool = R"({"tree": "NETZ", "objects": [
  {"name": "SCHULE", "class": "Organization", "attributes": {"L": "Musterstadt"}, "children": [
    {"name": "Lehrer", "class": "Organizational Unit", "children": [
      {"name": "lehrer1", "class": "User", "attributes": {"Surname": "Meier", "Given Name": "Anna"}},
      {"name": "lehrer2", "class": "User", "attributes": {"Given Name": "Bernd"}}]},
    {"name": "Projekte", "class": "Organizational Unit", "children": [
      {"name": "Chor", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE", "Description": "Singen"},
       "members": ["lehrer1.Lehrer.SCHULE", "NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer2", "LEHRER1.lehrer.schule"]},
      {"name": "Leer", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"}}]}]}],
  "servers": [{"name": "SRV1", "context": "SCHULE", "volumes": [{"name": "DATA"}]}]})";

// Safe values come out as "name: value". Values that are non-ASCII, start with a space, colon or
// "<", end with a space or hold a newline come out as "::" with base64. A colon or "<" further
// inside stays plain, and an empty value leaves nothing after "sn: ".
TEST(Ldif, LinesOfSafeValuesArePlainOthersBase64)
{
    struct TCase
    {
        const char* Value;
        const char* Line;
    } cases[] = {
        {"Meier", "sn: Meier\n"},
        {"a: b <c> d", "sn: a: b <c> d\n"},
        {"", "sn: \n"},
        {"Schäfer", "sn:: U2Now6RmZXI=\n"},
        {" Meier", "sn:: IE1laWVy\n"},
        {"Meier ", "sn:: TWVpZXIg\n"},
        {":Meier", "sn:: Ok1laWVy\n"},
        {"<Meier", "sn:: PE1laWVy\n"},
        {"Zeile\nZwei", "sn:: WmVpbGUKWndlaQ==\n"},
    };
    // Streaming the raw value names the failing case.
    for (const TCase& c : cases)
        EXPECT_EQ(LdifLine(QStringLiteral("sn"), QString::fromUtf8(c.Value)), QByteArray(c.Line)) << c.Value;
}

TEST(Ldif, EntriesFollowTheTreeWithTheirClassesAndNames)
{
    const QByteArray ldif = Ldif(kSchool, kBase, QStringLiteral("{SSHA}abc"));
    // Collects the DNs in output order: the base, then each object before its children, siblings
    // as ordered in the description.
    const QList<QByteArray> dns = [&] {
        QList<QByteArray> out;
        for (const QByteArray& line : ldif.split('\n'))
            if (line.startsWith("dn: "))
                out.append(line.mid(4));
        return out;
    }();
    EXPECT_EQ(
        dns,
        (QList<QByteArray> {"dc=schulnetz", "o=SCHULE,dc=schulnetz", "ou=Lehrer,o=SCHULE,dc=schulnetz",
                            "cn=lehrer1,ou=Lehrer,o=SCHULE,dc=schulnetz", "cn=lehrer2,ou=Lehrer,o=SCHULE,dc=schulnetz",
                            "ou=Projekte,o=SCHULE,dc=schulnetz", "cn=Chor,ou=Projekte,o=SCHULE,dc=schulnetz",
                            "cn=Leer,ou=Projekte,o=SCHULE,dc=schulnetz"}));
    // Each entry has objectClass top, then the mapped class, then its naming attribute, then the
    // mapped attributes, e.g. L becomes l.
    EXPECT_EQ(EntryOf(ldif, "dn: dc=schulnetz"), "objectClass: top\nobjectClass: domain\ndc: schulnetz\n");
    EXPECT_EQ(EntryOf(ldif, "dn: o=SCHULE,dc=schulnetz"),
              "objectClass: top\nobjectClass: organization\no: SCHULE\nl: Musterstadt\n");
    // Members named dotted, full and in another letter case are one member; memberOf on each.
    EXPECT_EQ(EntryOf(ldif, "dn: cn=Chor,ou=Projekte,o=SCHULE,dc=schulnetz"),
              "objectClass: top\nobjectClass: groupOfNames\ncn: Chor\n"
              "description: Singen\nowner: cn=lehrer1,ou=Lehrer,o=SCHULE,dc=schulnetz\n"
              "member: cn=lehrer1,ou=Lehrer,o=SCHULE,dc=schulnetz\n"
              "member: cn=lehrer2,ou=Lehrer,o=SCHULE,dc=schulnetz\n");
    // An empty group holds its owner.
    EXPECT_EQ(EntryOf(ldif, "dn: cn=Leer,ou=Projekte,o=SCHULE,dc=schulnetz"),
              "objectClass: top\nobjectClass: groupOfNames\ncn: Leer\n"
              "owner: cn=lehrer2,ou=Lehrer,o=SCHULE,dc=schulnetz\n"
              "member: cn=lehrer2,ou=Lehrer,o=SCHULE,dc=schulnetz\n");
    // Without a surname the name is the sn inetOrgPerson needs.
    EXPECT_EQ(EntryOf(ldif, "dn: cn=lehrer2,ou=Lehrer,o=SCHULE,dc=schulnetz"),
              "objectClass: top\nobjectClass: inetOrgPerson\ncn: lehrer2\ngivenName: Bernd\nsn: lehrer2\n"
              "memberOf: cn=Chor,ou=Projekte,o=SCHULE,dc=schulnetz\n"
              "memberOf: cn=Leer,ou=Projekte,o=SCHULE,dc=schulnetz\nuserPassword: {SSHA}abc\n");
}

TEST(Ldif, NamesThatNeedEscapingBecomeEscapedDnsAndExactValues)
{
    // Starts with "#", holds a non-ASCII letter and each of , = + " < > ; and ends with a space.
    const QString hostile = QStringLiteral("#Ä, b=c+d\"e<f>g;h ");
    const QByteArray json = QByteArrayLiteral(R"({"tree": "T", "objects": [{"name": "O", "class": "Organization",
        "children": [{"name": ")")
        + QStringLiteral("#Ä, b=c+d\\\"e<f>g;h ").toUtf8() + QByteArrayLiteral(R"(", "class": "User"}]}]})");
    const QByteArray ldif = Ldif(json);
    // Each of those specials, the leading "#" and the trailing space get a backslash, while "Ä"
    // and the inner space stay as they are.
    const QString dn = QStringLiteral("cn=\\#Ä\\, b\\=c\\+d\\\"e\\<f\\>g\\;h\\ ,o=O,dc=schulnetz");
    // Compared through LdifLine itself, so the check holds whether a line is plain or base64; cn
    // and sn keep the unescaped name, sn because the user has no Surname.
    EXPECT_TRUE(ldif.contains(LdifLine(QStringLiteral("dn"), dn))) << ldif.constData();
    EXPECT_TRUE(ldif.contains(LdifLine(QStringLiteral("cn"), hostile)));
    EXPECT_TRUE(ldif.contains(LdifLine(QStringLiteral("sn"), hostile)));
    // DescriptionDn maps the object's full NDS path to the identical escaped DN.
    EXPECT_EQ(DescriptionDn(json, kBase, TLdapSchema::Defaults(), QStringLiteral("NDS:\\\\T\\O\\") + hostile), dn);
}

// The base's first component picks the class: dc gives domain, o gives organization and ou gives
// organizationalUnit. The value is unescaped ("\2C" becomes a comma), while the dn line keeps the
// base as written.
TEST(Ldif, AnotherBaseMakesItsOwnEntry)
{
    struct TCase
    {
        const char* Base;
        const char* Entry;
    } cases[] = {
        {"dc=schule,dc=example,dc=org", "objectClass: top\nobjectClass: domain\ndc: schule\n"},
        {"o=Gymnasium\\2C Nord", "objectClass: top\nobjectClass: organization\no: Gymnasium, Nord\n"},
        {"ou=Schule", "objectClass: top\nobjectClass: organizationalUnit\nou: Schule\n"},
    };
    // With no objects, the base entry is all there is to find.
    const QByteArray json = R"({"tree": "T", "objects": []})";
    for (const TCase& c : cases)
        EXPECT_EQ(EntryOf(Ldif(json, QLatin1String(c.Base)), "dn: " + QByteArray(c.Base)), QByteArray(c.Entry))
            << c.Base;
}

// Each case throws EVelmoraError with a message naming the object by its full NDS path; "U" and
// "u" count as the same object.
TEST(Ldif, FaultsAreRefusedNamingTheObject)
{
    struct TCase
    {
        const char* Json;
        const char* Base;
        const char* Message;
    } cases[] = {
        {R"({"tree": "T", "objects": [{"name": "G", "class": "Group"}]})", "dc=x",
         "Netzbeschreibung: die Gruppe NDS:\\\\T\\G hat weder Mitglieder noch einen \"Owner\"; eine Gruppe auf dem "
         "LDAP-Server braucht ein Mitglied"},
        {R"({"tree": "T", "objects": [{"name": "G", "class": "Group", "members": ["u.O"]}]})", "dc=x",
         "Netzbeschreibung: u.O (Mitglied von NDS:\\\\T\\G) existiert nicht"},
        {R"({"tree": "T", "objects": [{"name": "G", "class": "Group", "attributes": {"Owner": "NDS:\\\\X\\G"}}]})",
         "dc=x", "Netzbeschreibung: NDS:\\\\X\\G (Owner von NDS:\\\\T\\G) existiert nicht"},
        {R"({"tree": "T", "objects": [{"name": "S", "class": "NCP Server"}]})", "dc=x",
         "Netzbeschreibung: NDS:\\\\T\\S hat die Klasse \"NCP Server\", für die es keine LDAP-Objektklasse gibt"},
        {R"({"tree": "T", "objects": [{"name": "U", "class": "User", "attributes": {"Schuhgröße": "38"}}]})", "dc=x",
         "Netzbeschreibung: das Attribut \"Schuhgröße\" von NDS:\\\\T\\U hat keine Entsprechung auf dem LDAP-Server"},
        {R"({"tree": "T", "objects": [{"name": "U", "class": "User", "members": []}]})", "dc=x",
         "Netzbeschreibung: NDS:\\\\T\\U ist keine Gruppe und kann keine Mitglieder haben"},
        {R"({"tree": "T", "objects": [{"name": "U", "class": "User"}, {"name": "u", "class": "Group"}]})", "dc=x",
         "Netzbeschreibung: NDS:\\\\T\\u ist doppelt beschrieben"},
        {R"({"tree": "T", "objects": []})", "cn=x",
         "Die Basis \"cn=x\" beginnt nicht mit dc=, o= oder ou= und einem Wert"},
        {"[1]", "dc=x", "Die Netzbeschreibung ist kein JSON-Objekt"},
    };
    // A case that does not throw is reported by ADD_FAILURE and the loop goes on; other exception
    // types are not caught and end the test.
    for (const TCase& c : cases) {
        try {
            Ldif(c.Json, QLatin1String(c.Base));
            ADD_FAILURE() << "accepted: " << c.Json;
        } catch (const EVelmoraError& e) {
            // The message must match exactly.
            EXPECT_EQ(e.message().toStdString(), c.Message) << c.Json;
        }
    }
}

} // namespace
