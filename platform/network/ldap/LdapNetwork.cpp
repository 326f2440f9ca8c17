// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/ldap/LdapNetwork.h"

#include "platform/core/Errors.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "platform/network/ldap/LdapConnection.h"
#include "platform/network/ldap/LdapDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <algorithm>
#include <ldap.h>

namespace {

// Holds the prompt LogIn asks for a simple bind's password, and how many questions it may ask
// before the last refusal is thrown; Tries starts at 1, so without SetLdapPasswordPrompt a wrong
// password is never asked again.
struct TPasswordPrompt
{
    TLdapPasswordPrompt Ask;
    int Tries = 1;
};

// A function-local static, made on first use and shared by both SetLdapPasswordPrompt overloads
// and LogIn; an empty Ask means that no prompt is set.
TPasswordPrompt& Prompt()
{
    static TPasswordPrompt prompt;
    return prompt;
}

} // namespace

// Checks the keys in a fixed order (uri, base, tree, bind, user, profile, caFile, the flags and
// numbers, classes and attributes, then base against tree), so the first key at fault is the one
// reported; every error comes from fault and names configFile.
TLdapConfig TLdapConfig::FromJson(const QJsonObject& ldap, const QString& configFile)
{
    // Returns the error rather than throwing it, so that each check reads "throw fault(...)".
    auto fault = [&](const QString& key, const QString& what) {
        return EVelmoraError(QStringLiteral("Client-Konfiguration %1: \"ldap.%2\" %3").arg(configFile, key, what));
    };
    // A missing or null key counts as absent, and only a required one throws for that; a present
    // value must be a string, is returned trimmed, and when required must not be blank.
    auto text = [&](const char* key, bool required) {
        const QString name = QLatin1String(key);
        const QJsonValue value = ldap.value(name);
        if (value.isUndefined() || value.isNull()) {
            if (required)
                throw fault(name, QStringLiteral("fehlt"));
            return QString();
        }
        if (!value.isString())
            throw fault(name, QStringLiteral("muss ein Text sein"));
        if (required && value.toString().trimmed().isEmpty())
            throw fault(name, QStringLiteral("ist leer"));
        return value.toString().trimmed();
    };
    // Only a missing key falls back; a null or any other non-boolean value throws.
    auto flag = [&](const char* key, bool fallback) {
        const QJsonValue value = ldap.value(QLatin1String(key));
        if (value.isUndefined())
            return fallback;
        if (!value.isBool())
            throw fault(QLatin1String(key), QStringLiteral("muss true oder false sein"));
        return value.toBool();
    };
    auto number = [&](const char* key, int fallback, int low, int high) {
        const QJsonValue value = ldap.value(QLatin1String(key));
        if (value.isUndefined())
            return fallback;
        const double d = value.toDouble(-1);
        if (!value.isDouble() || d != static_cast<int>(d) || d < low || d > high)
            throw fault(QLatin1String(key),
                        QStringLiteral("muss eine ganze Zahl von %1 bis %2 sein").arg(low).arg(high));
        return static_cast<int>(d);
    };

    TLdapConfig c;
    c.Uri = text("uri", true).simplified();
    // Several servers of one directory, tried in turn as the library does: all spoken to alike.
    QString scheme;
    for (const QString& uri : c.Uri.split(QLatin1Char(' '))) {
        const QString own = uri.left(uri.indexOf(QLatin1String("://"))).toLower();
        if (!uri.contains(QLatin1String("://"))
            || !QStringList {QStringLiteral("ldap"), QStringLiteral("ldaps"), QStringLiteral("ldapi")}.contains(own))
            throw fault(QStringLiteral("uri"), QStringLiteral("muss mit ldap://, ldaps:// oder ldapi:// beginnen"));
        if (!scheme.isEmpty() && own != scheme)
            throw fault(QStringLiteral("uri"),
                        QStringLiteral("nennt mehrere Server, die alle dasselbe Schema brauchen (%1:// oder %2://)")
                            .arg(scheme, own));
        scheme = own;
    }
    c.Base = text("base", true);
    c.Tree = text("tree", true);
    // The full names in LdapNames.h separate levels with "\" and dotted names with ".", so a tree
    // name holding either could not be told apart from its parts.
    if (c.Tree.contains(QLatin1Char('\\')) || c.Tree.contains(QLatin1Char('.')))
        throw fault(QStringLiteral("tree"), QStringLiteral("darf weder \"\\\" noch \".\" enthalten"));
    // Lower-cased first, so "GSSAPI" is accepted; the message for an unknown value shows the
    // lower-cased form.
    const QString bind = text("bind", true).toLower();
    if (bind == QLatin1String("external"))
        c.Bind = TBind::External;
    else if (bind == QLatin1String("simple"))
        c.Bind = TBind::Simple;
    else if (bind == QLatin1String("gssapi"))
        c.Bind = TBind::Gssapi;
    else if (bind == QLatin1String("auto"))
        c.Bind = TBind::Auto;
    else
        throw fault(
            QStringLiteral("bind"),
            QStringLiteral("muss \"external\", \"simple\", \"gssapi\" oder \"auto\" sein, nicht \"%1\"").arg(bind));
    // Required for Simple and for Auto, since Auto can fall back to a simple bind as User.
    c.User = text("user", c.Bind == TBind::Simple || c.Bind == TBind::Auto);
    const QString profile = text("profile", false);
    // Checked here so that the error names "ldap.profile"; FromConfig resolves the same name again
    // below.
    if (!TLdapSchema::Profile(profile))
        throw fault(QStringLiteral("profile"),
                    QStringLiteral("muss \"openldap\" oder \"ad\" sein, nicht \"%1\"").arg(profile));
    c.CaFile = text("caFile", false);
    // A relative path is taken from the configuration file's directory: caFile "ca.pem" in
    // /etc/x/client.json becomes /etc/x/ca.pem; an absolute path stays as it is.
    if (!c.CaFile.isEmpty())
        c.CaFile = QFileInfo(configFile).dir().absoluteFilePath(c.CaFile);
    c.AllowUnencrypted = flag("allowUnencrypted", false);
    // A configuration that allows a plain connection is for a test server, which usually has no
    // certificate: it asks for StartTLS only when it says so.
    c.StartTls = flag("startTLS", !c.AllowUnencrypted);
    c.PagedResults = flag("pagedResults", true);
    c.PageSize = number("pageSize", 500, 1, 1000000);
    c.TimeoutSeconds = number("timeoutSeconds", 10, 1, 3600);
    c.ReplicationWaitMs = number("replicationWaitMs", 0, 0, 60000);
    // FromConfig reads these maps with toObject and toString and reports nothing, so non-object
    // maps or non-text and blank values are refused here with the key at fault.
    for (const char* key : {"classes", "attributes"}) {
        const QJsonValue value = ldap.value(QLatin1String(key));
        if (value.isUndefined())
            continue;
        if (!value.isObject())
            throw fault(QLatin1String(key), QStringLiteral("muss ein Objekt sein"));
        const QJsonObject map = value.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (!it.value().isString() || it.value().toString().trimmed().isEmpty())
                throw fault(QLatin1String(key) + QLatin1Char('.') + it.key(),
                            QStringLiteral("muss ein nicht leerer Text sein"));
    }
    c.Schema = TLdapSchema::FromConfig(ldap);
    try {
        // A throwaway TLdapNames, built only so that its constructor checks Base against Tree; its
        // error is rethrown naming "ldap.base".
        TLdapNames(c.Base, c.Tree, c.Schema);
    } catch (const EVelmoraError& e) {
        throw fault(QStringLiteral("base"), QStringLiteral("ist ungültig: ") + e.message());
    }
    return c;
}

namespace {

// Trustee assignments name principals by full name: both halves must speak of the same tree.
void RequireSameTree(const TLdapConfig& config, embedded::TEmbeddedStore& files)
{
    // Tree names are compared ignoring letter case, as Key compares full names.
    const QString filesTree = files.TreeName();
    if (filesTree.compare(config.Tree, Qt::CaseInsensitive) != 0)
        throw EVelmoraError(
            QStringLiteral("Die Dateiserver gehören zum Baum %1, das Verzeichnis auf %2 ist der Baum %3")
                .arg(filesTree, config.Uri, config.Tree));
}

// Checks bind protection before connecting; when Login throws, the directory is dropped with the
// exception.
std::shared_ptr<TLdapDirectory> LoggedIn(const TLdapConfig& config, const QString& password = QString())
{
    CheckBindProtection(config);
    auto directory = std::make_shared<TLdapDirectory>(config, password);
    directory->Login();
    return directory;
}

// The login the configuration asks for, with the password prompt where it needs one.
std::shared_ptr<TLdapDirectory> LogIn(const TLdapConfig& ldapConfig)
{
    // Auto tries the session's ticket first; an ELdapError that LdapLost accepts is rethrown,
    // while any other refusal falls through to the password prompt below.
    if (ldapConfig.Bind == TLdapConfig::TBind::Auto) {
        // The session's Kerberos ticket when there is one; no question asked.
        TLdapConfig ticket = ldapConfig;
        ticket.Bind = TLdapConfig::TBind::Gssapi;
        try {
            return LoggedIn(ticket);
        } catch (const ELdapError& e) {
            if (LdapLost(e.Code()))
                throw;
        }
    } else if (ldapConfig.Bind != TLdapConfig::TBind::Simple) {
        // External and Gssapi bind without a password and never reach the prompt.
        return LoggedIn(ldapConfig);
    }
    // Reached for Simple, and for Auto after the ticket login was refused.
    const TPasswordPrompt& prompt = Prompt();
    if (!prompt.Ask)
        throw EVelmoraError(QStringLiteral("Für die Anmeldung als %1 am Verzeichnisserver %2 fehlt ein Kennwort")
                                .arg(ldapConfig.User, ldapConfig.Uri));
    // Empty on the first question; afterwards the text of the refusal just received.
    QString failure;
    // With Tries 3 the prompt is asked up to three times: a wrong password the first two times
    // asks again showing the refusal, and the third refusal is thrown.
    for (int attempt = 1;; ++attempt) {
        const std::optional<QString> given = prompt.Ask(ldapConfig.User, ldapConfig.Uri, failure);
        if (!given)
            throw ELdapLoginCancelled();
        try {
            // Forced to Simple, so an Auto configuration binds with the password rather than the
            // ticket.
            TLdapConfig password = ldapConfig;
            password.Bind = TLdapConfig::TBind::Simple;
            return LoggedIn(password, *given);
        } catch (const ELdapError& e) {
            // A mistyped password is asked again; any other refusal would only repeat itself.
            if (e.Code() != LDAP_INVALID_CREDENTIALS || attempt >= prompt.Tries)
                throw;
            failure = e.message();
        } catch (const EVelmoraError& e) {
            // An empty password is refused before the server is asked: also a typing slip.
            if (!given->isEmpty() || attempt >= prompt.Tries)
                throw;
            failure = e.message();
        }
    }
}

} // namespace

// Bind protection and the tree are checked before any connection is made; LoggedIn repeats the
// bind check.
std::shared_ptr<TLdapBackend>
CreateLdapNetwork(const TLdapConfig& config, std::shared_ptr<embedded::TEmbeddedStore> files, const QString& password)
{
    CheckBindProtection(config);
    RequireSameTree(config, *files);
    return std::make_shared<TLdapBackend>(LoggedIn(config, password), std::move(files), config.ReplicationWaitMs);
}

// Reads the file, checks the configuration and bind protection, logs in, then opens the file
// servers with the logged-in directory.
std::shared_ptr<TLdapBackend> OpenLdapNetwork(const QString& configFile, const TFileServerOpener& files)
{
    const QJsonObject config = ReadClientConfig(configFile);
    const QJsonValue ldap = config.value(QLatin1String("ldap"));
    if (!ldap.isObject())
        throw EVelmoraError(QStringLiteral("Client-Konfiguration %1: \"ldap\" fehlt").arg(configFile));
    const TLdapConfig ldapConfig = TLdapConfig::FromJson(ldap.toObject(), configFile);
    try {
        // Rethrown with the configuration file's name, which CheckBindProtection's own message
        // lacks.
        CheckBindProtection(ldapConfig);
    } catch (const EVelmoraError& e) {
        throw EVelmoraError(QStringLiteral("Client-Konfiguration %1: %2").arg(configFile, e.message()));
    }
    auto directory = LogIn(ldapConfig);
    // An opener's file servers are not checked with RequireSameTree here.
    if (files)
        return std::make_shared<TLdapBackend>(directory, files(configFile, config, directory),
                                              ldapConfig.ReplicationWaitMs);
    // The directory first: a new store's description names users and groups the directory holds.
    auto store = OpenEmbeddedStore(configFile, config, directory);
    // The tree comparison needs the opened store, so it runs only after the login has succeeded.
    RequireSameTree(ldapConfig, *store);
    return std::make_shared<TLdapBackend>(std::move(directory), std::move(store), ldapConfig.ReplicationWaitMs);
}

// A null prompt resets to the default state: no Ask and one try.
void SetLdapPasswordPrompt(std::function<std::optional<QString>(const QString& user, const QString& uri)> prompt)
{
    if (!prompt) {
        Prompt() = {};
        return;
    }
    // Wraps the two-argument prompt so that it ignores the failure text; with one try it is asked
    // only once.
    Prompt() = {
        [ask = std::move(prompt)](const QString& user, const QString& uri, const QString&) { return ask(user, uri); },
        1};
}

void SetLdapPasswordPrompt(TLdapPasswordPrompt prompt, int tries)
{
    // Tries is clamped to at least 1, so 0 or a negative count still asks once.
    Prompt() = {std::move(prompt), std::max(1, tries)};
}
