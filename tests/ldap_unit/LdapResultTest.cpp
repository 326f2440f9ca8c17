// SPDX-License-Identifier: GPL-3.0-or-later
// What a refusal of the server says to the user: a German text naming the entry, the server's own
// words as detail.
#include "platform/network/ldap/LdapConnection.h"

#include <gtest/gtest.h>
#include <ldap.h>

namespace {

// One row of the table: an LDAP result code and a fragment that the German text for it must
// contain.
struct TResult
{
    int Code;
    const char* Text;
};

TEST(LdapResultText, CommonCodesSayWhatHappenedToTheEntry)
{
    // Fragments are substrings, so a short one such as "nicht" or "bereits" only checks that the
    // code gets its own wording, and two codes may share a fragment, as both
    // stronger-authentication codes do. LDAP_OTHER has the value 80, so its row expects the text
    // to name the code by number.
    const TResult rows[] = {
        {LDAP_INSUFFICIENT_ACCESS, "Zugriff verweigert"},
        {LDAP_NO_SUCH_OBJECT, "existiert nicht"},
        {LDAP_ALREADY_EXISTS, "existiert bereits"},
        {LDAP_CONSTRAINT_VIOLATION, "Einschränkung verletzt"},
        {LDAP_OBJECT_CLASS_VIOLATION, "mindestens ein Mitglied"},
        {LDAP_NOT_ALLOWED_ON_NONLEAF, "enthält noch Objekte"},
        {LDAP_SIZELIMIT_EXCEEDED, "unvollständig: die Größenbeschränkung"},
        {LDAP_TIMELIMIT_EXCEEDED, "unvollständig: die Zeitbeschränkung"},
        {LDAP_ADMINLIMIT_EXCEEDED, "unvollständig"},
        {LDAP_BUSY, "ausgelastet"},
        {LDAP_UNAVAILABLE, "nicht zur Verfügung"},
        {LDAP_UNWILLING_TO_PERFORM, "lehnt die Operation"},
        {LDAP_INVALID_CREDENTIALS, "Kennwort ist falsch"},
        {LDAP_STRONG_AUTH_REQUIRED, "geschützte Verbindung"},
        {LDAP_CONFIDENTIALITY_REQUIRED, "geschützte Verbindung"},
        {LDAP_INVALID_DN_SYNTAX, "ungültig"},
        {LDAP_NAMING_VIOLATION, "Namensregeln"},
        {LDAP_NO_SUCH_ATTRIBUTE, "nicht"},
        {LDAP_TYPE_OR_VALUE_EXISTS, "bereits"},
        {LDAP_INVALID_SYNTAX, "Form"},
        {LDAP_UNDEFINED_TYPE, "unbekannt"},
        {LDAP_SERVER_DOWN, "nicht erreichbar"},
        {LDAP_CONNECT_ERROR, "nicht erreichbar"},
        {LDAP_OTHER, "Code 80"},
    };
    // The name holds backslashes, a comma and a literal "%1", so it would be altered by any
    // substitution or escaping applied to it; the count check below needs it to appear exactly
    // once and unchanged.
    const QString entry = QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Projekte\\a,b %1");
    for (const TResult& row : rows) {
        // The code is traced so that a failure names the row it came from.
        SCOPED_TRACE(row.Code);
        const QString text = LdapResultText(row.Code, entry, QStringLiteral("the server's words"));
        EXPECT_TRUE(text.contains(QString::fromUtf8(row.Text))) << text.toStdString();
        // The entry appears once and unchanged (a "%1" in a name is no placeholder).
        EXPECT_EQ(text.count(entry), 1) << text.toStdString();
        // The server's detail always comes last, after a colon and a space.
        EXPECT_TRUE(text.endsWith(QStringLiteral(": the server's words"))) << text.toStdString();
    }
}

TEST(LdapResultText, WithoutDetailTheTextEndsWithTheMessage)
{
    // Without a detail argument the text stops right after the message, with no trailing colon.
    EXPECT_EQ(LdapResultText(LDAP_NO_SUCH_OBJECT, QStringLiteral("NDS:\\\\T\\O\\x")),
              QStringLiteral("Das Objekt NDS:\\\\T\\O\\x existiert nicht"));
}

} // namespace
