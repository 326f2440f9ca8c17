// SPDX-License-Identifier: GPL-3.0-or-later
// The "ldap" object of the client configuration, and the rule that a password never crosses an
// unencrypted connection unless the configuration allows it for a test server.
#include "platform/core/Errors.h"
#include "platform/network/ldap/LdapConnection.h"
#include "platform/network/ldap/LdapNetwork.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Passed to FromJson as the file name to report; every fault message must contain it.
const QString kFile = QStringLiteral("/etc/velmora/velmora-client.json");

// A minimal object that FromJson accepts, using simple bind. Each test starts from it and adds or
// removes keys, so a failure points at that one change.
QJsonObject Valid()
{
    return QJsonObject {
        {QStringLiteral("uri"), QStringLiteral("ldap://dir.schule.example:389")},
        {QStringLiteral("base"), QStringLiteral("dc=schulnetz")},
        {QStringLiteral("tree"), QStringLiteral("SCHULNETZ")},
        {QStringLiteral("bind"), QStringLiteral("simple")},
        {QStringLiteral("user"), QStringLiteral("bauer.Lehrer.SCHULE")},
    };
}

// Returns the message FromJson throws, or an empty string when it accepts the object. Exceptions
// other than EVelmoraError are not caught here and fail the test.
QString Message(const QJsonObject& ldap)
{
    try {
        TLdapConfig::FromJson(ldap, kFile);
    } catch (const EVelmoraError& e) {
        return e.message();
    }
    return QString();
}

// Every optional key is set to a value that differs from the defaults checked in
// DefaultsAreTheSafeOnes, so a key that FromJson ignored would show up as its default.
TEST(LdapConfig, AFullConfigurationIsReadWithItsOverrides)
{
    QJsonObject ldap = Valid();
    ldap.insert(QStringLiteral("startTLS"), false);
    ldap.insert(QStringLiteral("allowUnencrypted"), true);
    ldap.insert(QStringLiteral("pagedResults"), false);
    ldap.insert(QStringLiteral("pageSize"), 200);
    ldap.insert(QStringLiteral("timeoutSeconds"), 3);
    ldap.insert(QStringLiteral("replicationWaitMs"), 2500);
    // Overriding one attribute row leaves the other rows at their defaults, as the Surname check
    // at the end shows.
    ldap.insert(QStringLiteral("attributes"), QJsonObject {{QStringLiteral("Full Name"), QStringLiteral("cn")}});
    const TLdapConfig c = TLdapConfig::FromJson(ldap, kFile);
    EXPECT_EQ(c.Uri, QStringLiteral("ldap://dir.schule.example:389"));
    EXPECT_EQ(c.Base, QStringLiteral("dc=schulnetz"));
    EXPECT_EQ(c.Tree, QStringLiteral("SCHULNETZ"));
    EXPECT_EQ(c.Bind, TLdapConfig::TBind::Simple);
    EXPECT_EQ(c.User, QStringLiteral("bauer.Lehrer.SCHULE"));
    EXPECT_FALSE(c.StartTls);
    EXPECT_TRUE(c.AllowUnencrypted);
    EXPECT_FALSE(c.PagedResults);
    EXPECT_EQ(c.PageSize, 200);
    EXPECT_EQ(c.TimeoutSeconds, 3);
    EXPECT_EQ(c.ReplicationWaitMs, 2500);
    EXPECT_EQ(c.Schema.LdapAttribute(QStringLiteral("Full Name")), QStringLiteral("cn"));
    EXPECT_EQ(c.Schema.LdapAttribute(QStringLiteral("Surname")), QStringLiteral("sn"));
}

// A plain test server needs only the one key; StartTLS stays on when also asked for.
TEST(LdapConfig, AllowingUnencryptedAloneSkipsStartTls)
{
    QJsonObject ldap = Valid();
    ldap.insert(QStringLiteral("allowUnencrypted"), true);
    EXPECT_FALSE(TLdapConfig::FromJson(ldap, kFile).StartTls);
    ldap.insert(QStringLiteral("startTLS"), true);
    EXPECT_TRUE(TLdapConfig::FromJson(ldap, kFile).StartTls);
}

TEST(LdapConfig, DefaultsAreTheSafeOnes)
{
    // An external bind needs no user, so removing it is accepted here, while the fault table
    // refuses the same removal for simple bind.
    QJsonObject ldap = Valid();
    ldap.insert(QStringLiteral("bind"), QStringLiteral("external"));
    ldap.remove(QStringLiteral("user"));
    const TLdapConfig c = TLdapConfig::FromJson(ldap, kFile);
    EXPECT_EQ(c.Bind, TLdapConfig::TBind::External);
    // These are the values an omitted key gives: StartTLS on, no plain connections, paged results
    // with 500 per page, and a 10-second timeout.
    EXPECT_TRUE(c.StartTls);
    EXPECT_FALSE(c.AllowUnencrypted);
    EXPECT_TRUE(c.PagedResults);
    EXPECT_EQ(c.PageSize, 500);
    EXPECT_EQ(c.TimeoutSeconds, 10);
    // One server reads back what it was just given: no wait before the trustee.
    EXPECT_EQ(c.ReplicationWaitMs, 0);
}

// One refused variant of Valid(): the key to change, its new value, and a piece of the expected
// message.
struct TFault
{
    const char* Label;
    const char* Key; // removed when Value is null
    // The loop removes Key when Value is QJsonValue::Undefined. Any other value, a JSON null among
    // them, is inserted instead.
    QJsonValue Value;
    const char* Expected; // part of the message besides the file name
};

TEST(LdapConfig, FaultsNameTheFileAndTheKey)
{
    // The rows show the bounds. pageSize must be a positive whole number, so 0 and 1.5 are
    // refused; timeoutSeconds refuses -1; replicationWaitMs refuses text and 60001, while 2500
    // passes elsewhere. With several uris, all must share one scheme.
    const TFault rows[] = {
        {"uri missing", "uri", QJsonValue::Undefined, "\"ldap.uri\" fehlt"},
        {"base missing", "base", QJsonValue::Undefined, "\"ldap.base\" fehlt"},
        {"tree missing", "tree", QJsonValue::Undefined, "\"ldap.tree\" fehlt"},
        {"bind missing", "bind", QJsonValue::Undefined, "\"ldap.bind\" fehlt"},
        {"user missing for simple", "user", QJsonValue::Undefined, "\"ldap.user\" fehlt"},
        {"bind unknown", "bind", QStringLiteral("kerberos"),
         "\"ldap.bind\" muss \"external\", \"simple\", \"gssapi\" oder \"auto\" sein"},
        {"profile unknown", "profile", QStringLiteral("novell"), "\"ldap.profile\" muss \"openldap\" oder \"ad\" sein"},
        {"uri of another protocol", "uri", QStringLiteral("http://dir"), "\"ldap.uri\" muss mit ldap://"},
        {"second uri of another protocol", "uri", QStringLiteral("ldaps://dc1 http://dc2"),
         "\"ldap.uri\" muss mit ldap://"},
        {"servers spoken to differently", "uri", QStringLiteral("ldaps://dc1 ldap://dc2"),
         "\"ldap.uri\" nennt mehrere Server, die alle dasselbe Schema brauchen"},
        {"uri no text", "uri", 389, "\"ldap.uri\" muss ein Text sein"},
        {"base empty", "base", QStringLiteral(" "), "\"ldap.base\" ist leer"},
        {"base no DN", "base", QStringLiteral("schulnetz"), "\"ldap.base\" ist ungültig"},
        {"tree with backslash", "tree", QStringLiteral("A\\B"), "\"ldap.tree\" darf"},
        {"startTLS no boolean", "startTLS", QStringLiteral("yes"), "\"ldap.startTLS\" muss true oder false sein"},
        {"pageSize zero", "pageSize", 0, "\"ldap.pageSize\" muss eine ganze Zahl"},
        {"pageSize fraction", "pageSize", 1.5, "\"ldap.pageSize\" muss eine ganze Zahl"},
        {"timeout negative", "timeoutSeconds", -1, "\"ldap.timeoutSeconds\" muss eine ganze Zahl"},
        {"wait as text", "replicationWaitMs", QStringLiteral("5000"),
         "\"ldap.replicationWaitMs\" muss eine ganze Zahl"},
        {"wait over a minute", "replicationWaitMs", 60001, "\"ldap.replicationWaitMs\" muss eine ganze Zahl"},
        {"classes no object", "classes", QStringLiteral("x"), "\"ldap.classes\" muss ein Objekt sein"},
        {"attribute mapped to nothing", "attributes", QJsonObject {{QStringLiteral("Owner"), QString()}},
         "\"ldap.attributes.Owner\" muss ein nicht leerer Text sein"},
    };
    for (const TFault& row : rows) {
        SCOPED_TRACE(row.Label);
        QJsonObject ldap = Valid();
        // Undefined marks removal, so the "missing" rows test absence rather than a null value.
        if (row.Value.isUndefined())
            ldap.remove(QLatin1String(row.Key));
        else
            ldap.insert(QLatin1String(row.Key), row.Value);
        const QString message = Message(ldap);
        // Both the file name and the key's own text must appear in the message, which is printed
        // on failure.
        EXPECT_TRUE(message.contains(kFile)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(row.Expected))) << message.toStdString();
    }
}

// Input for one call of CheckBindProtection: the connection settings and whether a refusal is
// expected.
struct TProtection
{
    const char* Label;
    const char* Uri;
    TLdapConfig::TBind Bind;
    bool StartTls;
    bool AllowUnencrypted;
    bool Refused;
};

TEST(LdapConfig, APasswordNeverCrossesAnUnencryptedConnectionUnlessAllowed)
{
    using B = TLdapConfig::TBind;
    const TProtection rows[] = {
        {"ldap without StartTLS", "ldap://dir:389", B::Simple, false, false, true},
        {"LDAP in capitals", "LDAP://dir:389", B::Simple, false, false, true},
        {"ldap with StartTLS", "ldap://dir:389", B::Simple, true, false, false},
        {"ldaps", "ldaps://dir", B::Simple, false, false, false},
        {"ldapi stays on the machine", "ldapi://%2Ftmp%2Fs", B::Simple, false, false, false},
        {"allowed for a test server", "ldap://127.0.0.1:3890", B::Simple, false, true, false},
        {"external sends no password", "ldap://dir:389", B::External, false, false, false},
        {"a ticket sends no password", "ldap://dc1", B::Gssapi, false, false, false},
        {"auto may fall back to a password", "ldap://dc1", B::Auto, false, false, true},
        {"auto over ldaps", "ldaps://dc1", B::Auto, false, false, false},
        {"several servers over ldaps", "ldaps://dc1 ldaps://dc2", B::Simple, false, false, false},
        {"several servers without StartTLS", "ldap://dc1 ldap://dc2", B::Simple, false, false, true},
    };
    for (const TProtection& row : rows) {
        SCOPED_TRACE(row.Label);
        // Fields are set directly, bypassing FromJson, so only the protection rule is under test.
        TLdapConfig c;
        c.Uri = QString::fromUtf8(row.Uri);
        c.Base = QStringLiteral("dc=schulnetz");
        c.Tree = QStringLiteral("SCHULNETZ");
        c.Bind = row.Bind;
        c.User = QStringLiteral("bauer.Lehrer.SCHULE");
        c.StartTls = row.StartTls;
        c.AllowUnencrypted = row.AllowUnencrypted;
        QString message;
        try {
            CheckBindProtection(c);
        } catch (const EVelmoraError& e) {
            message = e.message();
        }
        // The row counts as refused exactly when a non-empty message was caught.
        EXPECT_EQ(!message.isEmpty(), row.Refused) << message.toStdString();
        if (row.Refused) {
            EXPECT_TRUE(message.startsWith(
                QStringLiteral("Anmeldung mit Kennwort über eine unverschlüsselte Verbindung ist nicht erlaubt")));
        }
    }
}

// The refusal comes before anything else: no password is asked for, no connection is made.
TEST(LdapConfig, OpeningARefusedConfigurationNeverAsksForThePassword)
{
    // The temporary directory holds the configuration file and is where a database file would
    // appear; it is removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QJsonObject ldap = Valid();
    ldap.insert(QStringLiteral("startTLS"), false);
    // The database is named relatively, and the final check looks for it in the same directory as
    // the configuration file.
    const QJsonObject config {{QStringLiteral("directory"), QStringLiteral("ldap")},
                              {QStringLiteral("ldap"), ldap},
                              {QStringLiteral("database"), QStringLiteral("network.sqlite")},
                              {QStringLiteral("volumes"), QStringLiteral("volumes")}};
    const QString file = dir.filePath(QStringLiteral("velmora-client.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(config).toJson());
    out.close();
    bool asked = false;
    // The hook only records that it was called. It is cleared at the end so the lambda, which
    // refers to a local, is not left installed for later tests.
    SetLdapPasswordPrompt([&](const QString&, const QString&) -> std::optional<QString> {
        asked = true;
        return QStringLiteral("geheim");
    });
    // Opening must fail before the prompt runs, and no database file may be left behind.
    EXPECT_THROW(OpenLdapNetwork(file), EVelmoraError);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("network.sqlite"))));
    SetLdapPasswordPrompt(nullptr);
}

TEST(LdapConfig, ACancelledPromptEndsTheStartWithoutConnecting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QJsonObject ldap = Valid();
    // A loopback URI together with allowUnencrypted passes the protection check, so the start goes
    // on to the prompt.
    ldap.insert(QStringLiteral("uri"), QStringLiteral("ldap://127.0.0.1:9"));
    ldap.insert(QStringLiteral("startTLS"), false);
    ldap.insert(QStringLiteral("allowUnencrypted"), true);
    const QJsonObject config {{QStringLiteral("directory"), QStringLiteral("ldap")},
                              {QStringLiteral("ldap"), ldap},
                              {QStringLiteral("database"), QStringLiteral("network.sqlite")},
                              {QStringLiteral("volumes"), QStringLiteral("volumes")},
                              {QStringLiteral("seed"), QStringLiteral("seed.json")}};
    // The configuration names this seed file, so it is written before opening; its tree matches
    // the configured one.
    QFile seed(dir.filePath(QStringLiteral("seed.json")));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write(R"({"tree": "SCHULNETZ", "objects": [{"name": "SCHULE", "class": "Organization"}]})");
    seed.close();
    const QString file = dir.filePath(QStringLiteral("velmora-client.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(config).toJson());
    out.close();
    QString askedUser;
    // Returning nullopt stands for a cancelled prompt; the hook also records the user it was asked
    // for.
    SetLdapPasswordPrompt([&](const QString& user, const QString&) -> std::optional<QString> {
        askedUser = user;
        return std::nullopt;
    });
    // The cancel must surface as ELdapLoginCancelled, and the prompt must have received the
    // configured user name.
    EXPECT_THROW(OpenLdapNetwork(file), ELdapLoginCancelled);
    EXPECT_EQ(askedUser, QStringLiteral("bauer.Lehrer.SCHULE"));
    SetLdapPasswordPrompt(nullptr);
}

} // namespace
