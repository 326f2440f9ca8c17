// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/ldap/LdapConnection.h"

#include "platform/core/Errors.h"
#include "platform/network/ldap/AdSecurity.h"

#include <QFile>

#include <csignal>
#include <ldap.h>
#include <list>
#include <memory>
#include <optional>
#include <poll.h>
#include <vector>

namespace {

// A null C string from libldap becomes a null QString; any other is read as UTF-8.
QString Latin(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The scheme of a URI, or of the first of several (the configuration makes them share one).
QString Scheme(const QString& uri)
{
    const QString first = uri.trimmed().section(QLatin1Char(' '), 0, 0);
    const qsizetype colon = first.indexOf(QLatin1String("://"));
    return colon < 0 ? QString() : first.left(colon).toLower();
}

bool AsksPassword(const TLdapConfig& config)
{
    // Auto counts as a bind with a password, so it gets the same check of the transport and the
    // same refusal of an empty password as Simple.
    return config.Bind == TLdapConfig::TBind::Simple || config.Bind == TLdapConfig::TBind::Auto;
}

// libsasl's interaction record (sasl/sasl.h, a stable ABI): every question gets its default, so
// a Kerberos login never asks anything.
struct TSaslInteract
{
    // The fields must keep the order and types of libsasl's interaction record, because libsasl
    // fills the array and this code reads it through these members. An Id of 0 ends the array.
    unsigned long Id;
    const char* Challenge;
    const char* Prompt;
    const char* DefResult;
    const void* Result;
    unsigned Len;
};

int AnswerDefaults(LDAP*, unsigned, void*, void* interact)
{
    // Result points at the default that libsasl gave, or at a static empty string, so nothing is
    // allocated and nothing needs to be freed.
    for (auto* in = static_cast<TSaslInteract*>(interact); in && in->Id != 0; ++in) {
        in->Result = in->DefResult ? in->DefResult : "";
        in->Len = static_cast<unsigned>(qstrlen(static_cast<const char*>(in->Result)));
    }
    return LDAP_SUCCESS;
}

// "member;range=0-1499" -> ("member", 1500); "member;range=1500-*" -> ("member", -1): the rest
// begins there, -1 when the server sent the last range. nullopt for an attribute without range.
std::optional<std::pair<QString, int>> Range(const QString& attribute)
{
    static const QString tag = QStringLiteral(";range=");
    // The tag is found whatever its case, because servers may send it in a different case.
    const qsizetype at = attribute.indexOf(tag, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    // For "member;range=0-1499" the text after the tag is "0-1499", its second section "1499"
    // gives 1500. For "member;range=1500-*" the text "*" is no number and gives -1. In both cases
    // left() gives "member".
    const QString high = attribute.mid(at + tag.size()).section(QLatin1Char('-'), 1, 1);
    bool ok = false;
    const int last = high.toInt(&ok);
    return std::make_pair(attribute.left(at), ok ? last + 1 : -1);
}

// Owns the arrays libldap's modify and add take.
class TMods
{
public:
    explicit TMods(const QList<TLdapChange>& changes)
    {
        for (const TLdapChange& change : changes) {
            auto mod = std::make_unique<LDAPMod>();
            // LDAP_MOD_BVALUES makes libldap read the values as bervals, so binary values such as
            // SIDs pass through unchanged.
            mod->mod_op = LDAP_MOD_BVALUES
                | (change.Op == TLdapChange::TOp::Add          ? LDAP_MOD_ADD
                       : change.Op == TLdapChange::TOp::Delete ? LDAP_MOD_DELETE
                                                               : LDAP_MOD_REPLACE);
            // A list keeps each QByteArray where it is, so mod_type still points at valid bytes
            // after more names are added.
            m_names.push_back(change.Attribute.toUtf8());
            mod->mod_type = m_names.back().data();
            auto& values = m_values.emplace_back();
            auto& pointers = m_pointers.emplace_back();
            for (const QString& value : change.Values)
                values.push_back(value.toUtf8());
            for (const QByteArray& value : change.Binary)
                values.push_back(value);
            // The berval vector is made at its final size and never grows, so the pointers taken
            // into it below stay valid.
            m_bervals.emplace_back(values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                m_bervals.back()[i].bv_len = static_cast<ber_len_t>(values[i].size());
                m_bervals.back()[i].bv_val = values[i].data();
                pointers.push_back(&m_bervals.back()[i]);
            }
            pointers.push_back(nullptr);
            // A Delete or Replace without values passes no list, which removes the whole
            // attribute. An Add always passes its null-terminated list.
            mod->mod_bvalues = values.empty() && change.Op != TLdapChange::TOp::Add ? nullptr : pointers.data();
            m_mods.push_back(std::move(mod));
        }
        // The array is built once all mods exist. The vector of unique_ptrs may reallocate, but
        // the LDAPMods it points to do not move.
        for (auto& mod : m_mods)
            m_array.push_back(mod.get());
        m_array.push_back(nullptr);
    }
    LDAPMod** Array() { return m_array.data(); }

private:
    // Deques would do; lists of lists keep their elements where they are once filled.
    std::list<QByteArray> m_names;
    std::list<std::vector<QByteArray>> m_values;
    std::list<std::vector<berval>> m_bervals;
    std::list<std::vector<berval*>> m_pointers;
    std::vector<std::unique_ptr<LDAPMod>> m_mods;
    std::vector<LDAPMod*> m_array;
};

// LDAP_SERVER_SD_FLAGS_OID asking for the DACL alone, critical.
struct TDaclOnlyControl
{
    // Value is declared before Control, so it is built first and Control's berval points into
    // bytes that already exist. The final 1 marks the control as critical.
    QByteArray Value = AdDaclOnlyControlValue();
    LDAPControl Control {
        const_cast<char*>("1.2.840.113556.1.4.801"), {static_cast<ber_len_t>(Value.size()), Value.data()}, 1};
};

struct TMessage
{
    // The message is freed even when a Check between receiving it and the end of the loop throws.
    LDAPMessage* Message = nullptr;
    ~TMessage()
    {
        if (Message)
            ldap_msgfree(Message);
    }
};

} // namespace

bool LdapLost(int code)
{
    // These codes mean the connection itself is gone. Check closes it on them, and the next Open
    // makes a new one.
    return code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR || code == LDAP_TIMEOUT;
}

QStringList TLdapEntry::Texts(const QString& attribute) const
{
    // Values keys are lower case, as Search stores them, so the attribute is lowered before the
    // lookup. A missing attribute gives an empty list.
    QStringList texts;
    for (const QByteArray& value : Values.value(attribute.toLower()))
        texts.append(QString::fromUtf8(value));
    return texts;
}

QString TLdapEntry::First(const QString& attribute) const
{
    const auto values = Values.value(attribute.toLower());
    // Only the first value is returned; an attribute without values gives an empty string.
    return values.isEmpty() ? QString() : QString::fromUtf8(values.first());
}

// The entry fills the single %1, and the detail follows after ": ". Example: LDAP_NO_SUCH_OBJECT
// with entry "cn=x" and no detail gives "Das Objekt cn=x existiert nicht".
QString LdapResultText(int code, const QString& entry, const QString& detail)
{
    QString text;
    switch (code) {
    case LDAP_INSUFFICIENT_ACCESS:
        text = QStringLiteral("Zugriff verweigert: der Verzeichnisserver erlaubt diese Änderung an %1 nicht");
        break;
    case LDAP_NO_SUCH_OBJECT:
        text = QStringLiteral("Das Objekt %1 existiert nicht");
        break;
    case LDAP_ALREADY_EXISTS:
        text = QStringLiteral("Das Objekt %1 existiert bereits");
        break;
    case LDAP_CONSTRAINT_VIOLATION:
        text = QStringLiteral("Der Verzeichnisserver weist einen Wert für %1 zurück (Einschränkung verletzt)");
        break;
    case LDAP_OBJECT_CLASS_VIOLATION:
        text = QStringLiteral("Die Änderung an %1 verletzt die Regeln seiner Objektklasse "
                              "(eine Gruppe braucht zum Beispiel mindestens ein Mitglied)");
        break;
    case LDAP_NOT_ALLOWED_ON_NONLEAF:
        text = QStringLiteral("Das Objekt %1 enthält noch Objekte und kann nicht gelöscht werden");
        break;
    case LDAP_NOT_ALLOWED_ON_RDN:
        text = QStringLiteral("Der Name von %1 kann so nicht geändert werden");
        break;
    case LDAP_SIZELIMIT_EXCEEDED:
        text = QStringLiteral("Die Liste von %1 ist unvollständig: die Größenbeschränkung des Verzeichnisservers "
                              "ist erreicht");
        break;
    case LDAP_TIMELIMIT_EXCEEDED:
        text = QStringLiteral("Die Liste von %1 ist unvollständig: die Zeitbeschränkung des Verzeichnisservers "
                              "ist erreicht");
        break;
    case LDAP_ADMINLIMIT_EXCEEDED:
        text = QStringLiteral("Die Liste von %1 ist unvollständig: eine Verwaltungsgrenze des Verzeichnisservers "
                              "ist erreicht");
        break;
    case LDAP_REFERRAL:
        text = QStringLiteral("Der Verzeichnisserver verweist für %1 an einen anderen Server (\"uri\" der "
                              "Client-Konfiguration prüfen)");
        break;
    case LDAP_BUSY:
        text = QStringLiteral("Der Verzeichnisserver ist ausgelastet (%1); bitte später noch einmal versuchen");
        break;
    case LDAP_UNAVAILABLE:
        text = QStringLiteral("Der Verzeichnisserver steht zurzeit nicht zur Verfügung (%1)");
        break;
    case LDAP_UNWILLING_TO_PERFORM:
        text = QStringLiteral("Der Verzeichnisserver lehnt die Operation an %1 ab");
        break;
    case LDAP_INVALID_CREDENTIALS:
        text = QStringLiteral("Anmeldung als %1 fehlgeschlagen: Benutzername oder Kennwort ist falsch");
        break;
    case LDAP_STRONG_AUTH_REQUIRED:
    case LDAP_CONFIDENTIALITY_REQUIRED:
        text = QStringLiteral("Der Verzeichnisserver verlangt für %1 eine geschützte Verbindung oder Anmeldung");
        break;
    case LDAP_INAPPROPRIATE_AUTH:
        text = QStringLiteral("Diese Art der Anmeldung ist für %1 nicht möglich");
        break;
    case LDAP_INVALID_DN_SYNTAX:
        text = QStringLiteral("Der Name %1 ist für den Verzeichnisserver ungültig");
        break;
    case LDAP_NAMING_VIOLATION:
        text = QStringLiteral("Der Name %1 verletzt die Namensregeln des Verzeichnisservers");
        break;
    case LDAP_NO_SUCH_ATTRIBUTE:
        text = QStringLiteral("%1 hat diesen Wert nicht");
        break;
    case LDAP_TYPE_OR_VALUE_EXISTS:
        text = QStringLiteral("%1 hat diesen Wert bereits");
        break;
    case LDAP_INVALID_SYNTAX:
        text = QStringLiteral("Ein Wert für %1 hat eine Form, die der Verzeichnisserver nicht annimmt");
        break;
    case LDAP_UNDEFINED_TYPE:
        text = QStringLiteral("Ein Attribut für %1 ist dem Verzeichnisserver unbekannt");
        break;
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR:
    case LDAP_TIMEOUT:
        text = QStringLiteral("Der Verzeichnisserver %1 ist nicht erreichbar");
        break;
    default:
        // For an unknown code, the number is joined into the text before arg() runs, so the
        // template still has only %1 to fill.
        text = QStringLiteral("Der Verzeichnisserver meldet einen Fehler bei %1 (Code ") + QString::number(code)
            + QLatin1Char(')');
        break;
    }
    text = text.arg(entry);
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return text;
}

void CheckBindProtection(const TLdapConfig& config)
{
    // Only binds that send a password are checked, and AllowUnencrypted turns the check off.
    if (!AsksPassword(config) || config.AllowUnencrypted)
        return;
    const QString scheme = Scheme(config.Uri);
    // ldapi never leaves the machine; ldaps and StartTLS encrypt.
    if (scheme == QLatin1String("ldaps") || scheme == QLatin1String("ldapi")
        || (scheme == QLatin1String("ldap") && config.StartTls))
        return;
    throw EVelmoraError(QStringLiteral("Anmeldung mit Kennwort über eine unverschlüsselte Verbindung ist nicht "
                                       "erlaubt (%1): \"startTLS\" einschalten oder ldaps:// verwenden")
                            .arg(config.Uri));
}

// Nothing is connected here: each operation calls Open, which connects when needed.
TLdapConnection::TLdapConnection(TLdapConfig config, QString bindDn, QString password)
    : m_config(std::move(config))
    , m_bindDn(std::move(bindDn))
    , m_password(std::move(password))
{
}

TLdapConnection::~TLdapConnection()
{
    Close();
}

void TLdapConnection::Close()
{
    if (m_ld) {
        // Unbinding also frees the handle. A null m_ld marks the connection as closed, so the next
        // Open builds a new one.
        ldap_unbind_ext_s(m_ld, nullptr, nullptr);
        m_ld = nullptr;
    }
}

bool ELdapError::Refused() const
{
    switch (m_code) {
    // These codes are limits, load or failed logins, not a server's refusal of the change.
    // libldap's own client-side codes are negative (LDAP_SERVER_DOWN among them), so m_code > 0
    // leaves them out as well.
    case LDAP_INVALID_CREDENTIALS: // a login that fails ends as one cancelled does
    case LDAP_TIMELIMIT_EXCEEDED:
    case LDAP_SIZELIMIT_EXCEEDED:
    case LDAP_ADMINLIMIT_EXCEEDED:
    case LDAP_BUSY:
    case LDAP_UNAVAILABLE:
    case LDAP_OTHER:
        return false;
    default:
        return m_code > 0;
    }
}

QString TLdapConnection::Diagnostic()
{
    char* message = nullptr;
    // With no handle, a failed option call or no message, the result is empty.
    if (!m_ld || ldap_get_option(m_ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message) != LDAP_OPT_SUCCESS || !message)
        return QString();
    const QString text = QString::fromUtf8(message);
    // ldap_get_option hands back a copy, which the caller must free.
    ldap_memfree(message);
    return text;
}

void TLdapConnection::Check(int code, const QString& entry, const QString& detail)
{
    if (code == LDAP_SUCCESS)
        return;
    // A detail given by the caller takes the place of libldap's generic text for the code.
    QString why = detail.isEmpty() ? Latin(ldap_err2string(code)) : detail;
    // When the connection is lost, the message names the server's URI instead of the entry. The
    // diagnostic is added only if it is not already in the text, and the connection is closed so
    // that the next call reconnects.
    if (LdapLost(code)) {
        const QString diagnostic = Diagnostic();
        if (!diagnostic.isEmpty() && !why.contains(diagnostic))
            why += QStringLiteral(" (") + diagnostic + QLatin1Char(')');
        Close();
        throw ELdapError(code, LdapResultText(code, m_config.Uri, why));
    }
    throw ELdapError(code, LdapResultText(code, entry, why));
}

void TLdapConnection::Open()
{
    // Between requests nothing is due from the server: a socket with something to read or hung up
    // is one the server closed (a restart, an idle timeout, its notice of disconnection). It is
    // replaced before a request goes out, which would otherwise fail, a write with its outcome
    // unknown.
    if (m_ld) {
        // Without a descriptor, for example when nothing is connected yet, the handle is kept as
        // it is.
        int fd = -1;
        pollfd socket {};
        if (ldap_get_option(m_ld, LDAP_OPT_DESC, &fd) != LDAP_OPT_SUCCESS || fd < 0)
            return;
        socket.fd = fd;
        socket.events = POLLIN | POLLRDHUP;
        // With a timeout of 0, poll returns at once. 0 means nothing is waiting, so the connection
        // is reused. Any event, or an error of poll itself (-1), closes the connection and opens a
        // new one.
        if (poll(&socket, 1, 0) == 0)
            return;
        Close();
    }
    // The protection check and the password check run on every new connection, before anything
    // goes over the network.
    CheckBindProtection(m_config);
    if (AsksPassword(m_config) && m_password.isEmpty())
        throw EVelmoraError(QStringLiteral("Anmeldung als %1 am Verzeichnisserver %2: kein Kennwort angegeben")
                                .arg(m_config.User, m_config.Uri));
    // The library writes with write(): a connection the server has closed must fail the
    // operation with an error, not end the program with SIGPIPE. Kept when someone chose a handler.
    struct sigaction current
    {
    };
    // Only the default action is replaced, and the change holds for the whole process, not only
    // for this connection.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    LDAP* ld = nullptr;
    // ldap_initialize only parses the URI. The network connection is made by the first operation,
    // StartTLS or the bind.
    int rc = ldap_initialize(&ld, m_config.Uri.toUtf8().constData());
    if (rc != LDAP_SUCCESS)
        throw EVelmoraError(QStringLiteral("Die Adresse des Verzeichnisservers \"%1\" ist ungültig: %2")
                                .arg(m_config.Uri, Latin(ldap_err2string(rc))));
    m_ld = ld;
    const int version = LDAP_VERSION3;
    // Protocol version 3 is needed for StartTLS, SASL binds and the controls that Search and
    // Modify send.
    ldap_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    // With referrals off, a referral comes back as LDAP_REFERRAL, which LdapResultText explains,
    // instead of being followed to another server.
    ldap_set_option(m_ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // The same timeout holds for making the connection and for each synchronous operation.
    timeval timeout {m_config.TimeoutSeconds, 0};
    ldap_set_option(m_ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    ldap_set_option(m_ld, LDAP_OPT_TIMEOUT, &timeout);
    if (!m_config.CaFile.isEmpty()) {
        // This connection's own TLS context, so that the file counts for it alone.
        const QByteArray caFile = QFile::encodeName(m_config.CaFile);
        // NEWCTX must come after CACERTFILE, so the new context is built with the file. The value
        // 0 asks for a client context.
        const int server = 0;
        ldap_set_option(m_ld, LDAP_OPT_X_TLS_CACERTFILE, caFile.constData());
        ldap_set_option(m_ld, LDAP_OPT_X_TLS_NEWCTX, &server);
    }
    try {
        if (m_config.Bind == TLdapConfig::TBind::Simple && m_config.StartTls
            && Scheme(m_config.Uri) == QLatin1String("ldap")) {
            // Stats counts the requests of each kind that go to the server.
            ++Stats.Extended;
            rc = ldap_start_tls_s(m_ld, nullptr, nullptr);
            // A lost connection gets Check's message naming the URI. Any other failure gets a
            // message that names StartTLS.
            if (LdapLost(rc))
                Check(rc, m_config.Uri);
            if (rc != LDAP_SUCCESS) {
                // The diagnostic is read before Close, because Close frees the handle that holds
                // it.
                const QString why = Latin(ldap_err2string(rc)) + QStringLiteral(" ") + Diagnostic();
                Close();
                throw ELdapError(rc,
                                 QStringLiteral("Die verschlüsselte Verbindung (StartTLS) zum Verzeichnisserver "
                                                "%1 kam nicht zustande: %2")
                                     .arg(m_config.Uri, why.trimmed()));
            }
        }
        Bind();
    } catch (...) {
        // Any failure closes the handle, so no half-made connection is kept and the next call
        // starts over.
        Close();
        throw;
    }
}

void TLdapConnection::Bind()
{
    ++Stats.Binds;
    int rc = LDAP_SUCCESS;
    QString who;
    if (m_config.Bind == TLdapConfig::TBind::External) {
        who = QStringLiteral("Benutzer des Betriebssystems");
        // An empty initial response: the identity is the one the socket or certificate proves.
        char none[] = "";
        // A zero-length berval with a non-null pointer is sent as an empty credential, not as no
        // credential.
        berval empty {0, none};
        rc = ldap_sasl_bind_s(m_ld, nullptr, "EXTERNAL", &empty, nullptr, nullptr, nullptr);
    } else if (m_config.Bind == TLdapConfig::TBind::Gssapi) {
        who = QStringLiteral("Kerberos-Ticket");
        // The service principal is ldap/<host as the URI names it>, not what reverse DNS says.
        ldap_set_option(m_ld, LDAP_OPT_X_SASL_NOCANON, LDAP_OPT_ON);
        // Over TLS the connection is sealed already; Active Directory refuses a second seal.
        if (Scheme(m_config.Uri) == QLatin1String("ldaps")) {
            // A writable array, because ldap_set_option takes a non-const pointer for this option.
            char secprops[] = "maxssf=0";
            ldap_set_option(m_ld, LDAP_OPT_X_SASL_SECPROPS, secprops);
        }
        // LDAP_SASL_QUIET together with AnswerDefaults means the bind never prompts: every
        // question is answered with its default.
        rc = ldap_sasl_interactive_bind_s(m_ld, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET, AnswerDefaults,
                                          nullptr);
    } else {
        who = m_config.User;
        // The password is copied to UTF-8 for the bind, and the copy is overwritten with zeros
        // afterwards.
        QByteArray secret = m_password.toUtf8();
        berval credentials {static_cast<ber_len_t>(secret.size()), secret.data()};
        // Simple and Auto both end up here, as a SASL bind of the "simple" kind with the bind DN.
        rc = ldap_sasl_bind_s(m_ld, m_bindDn.toUtf8().constData(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr,
                              nullptr);
        secret.fill('\0');
    }
    if (rc == LDAP_SUCCESS)
        return;
    if (LdapLost(rc))
        Check(rc, m_config.Uri);
    const QString detail = Diagnostic();
    // The server's diagnostic goes in parentheses after libldap's text for the code, and
    // LdapResultText then adds the explanation of the code for who.
    const QString why = Latin(ldap_err2string(rc))
        + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')'));
    throw ELdapError(rc,
                     QStringLiteral("Anmeldung am Verzeichnisserver %1 fehlgeschlagen: %2")
                         .arg(m_config.Uri, LdapResultText(rc, who, why)));
}

QString TLdapConnection::WhoAmI()
{
    Open();
    berval* authzid = nullptr;
    ++Stats.Extended;
    // A server that answers the WhoAmI operation with a protocol error does not know it. That is
    // not treated as a fault, and the fallbacks below are used.
    const int rc = ldap_whoami_s(m_ld, &authzid, nullptr, nullptr);
    // Active Directory does not know the operation: the caller finds the login's entry.
    if (rc != LDAP_PROTOCOL_ERROR)
        Check(rc, m_config.Uri);
    // The identity comes as "dn:<DN>" or in another form. Only the dn form is returned as a name.
    QString id = authzid ? QString::fromUtf8(authzid->bv_val, static_cast<qsizetype>(authzid->bv_len)) : QString();
    if (authzid)
        ber_bvfree(authzid);
    if (id.startsWith(QLatin1String("dn:")))
        return id.mid(3);
    // For a simple bind, a bind name that contains '=' is taken as a DN. Anything else gives an
    // empty string, and the caller has to find the entry.
    if (m_config.Bind == TLdapConfig::TBind::Simple && m_bindDn.contains(QLatin1Char('=')))
        return m_bindDn;
    return QString();
}

QString TLdapConnection::LoginName()
{
    Open();
    // A simple bind answers with its bind DN; a SASL bind answers with the user name that SASL
    // negotiated.
    if (m_config.Bind == TLdapConfig::TBind::Simple)
        return m_bindDn;
    char* user = nullptr;
    // With no SASL user name known, the result is empty.
    if (ldap_get_option(m_ld, LDAP_OPT_X_SASL_USERNAME, &user) != LDAP_OPT_SUCCESS || !user)
        return QString();
    const QString name = QString::fromUtf8(user);
    ldap_memfree(user);
    return name;
}

QList<TLdapEntry> TLdapConnection::Search(const QString& base, TScope scope, const QString& filter,
                                          const QStringList& attributes, const QString& entry,
                                          const QList<TLdapControl>& controls)
{
    Open();
    ++Stats.Searches;
    std::vector<QByteArray> names;
    std::vector<char*> attrs;
    // When MemberRange is set, the schema's member attribute is asked for in a range from the
    // start. Example: MemberRange 1500 gives "member;range=0-1499".
    const QString member = m_config.Schema.LdapAttribute(QStringLiteral("Member"));
    for (const QString& attribute : attributes)
        names.push_back(
            m_config.Schema.MemberRange > 0 && attribute.compare(member, Qt::CaseInsensitive) == 0
                ? QStringLiteral("%1;range=0-%2").arg(attribute).arg(m_config.Schema.MemberRange - 1).toUtf8()
                : attribute.toUtf8());
    // All names are stored before any pointer into them is taken, so the vector does not
    // reallocate under the pointers.
    for (QByteArray& name : names)
        attrs.push_back(name.data());
    attrs.push_back(nullptr);
    const int ldapScope = scope == TScope::Base ? LDAP_SCOPE_BASE
        : scope == TScope::OneLevel             ? LDAP_SCOPE_ONELEVEL
                                                : LDAP_SCOPE_SUBTREE;
    const QByteArray baseUtf8 = base.toUtf8();
    const QByteArray filterUtf8 = filter.toUtf8();
    // Paging matters only for listings; a base read returns one entry.
    const bool paged = m_config.PagedResults && scope != TScope::Base;
    berval* cookie = nullptr;
    QList<TLdapEntry> result;
    struct TRest
    {
        qsizetype Entry;
        QString Attribute;
        int From;
    };
    // Each rest keeps an index into result, not a pointer, because the list may reallocate as
    // later entries are appended.
    QList<TRest> rests; // attributes whose values came in ranges, with more to ask for
    // The caller's controls; the page control joins them for each page.
    std::vector<LDAPControl> requested(controls.size());
    for (qsizetype i = 0; i < controls.size(); ++i) {
        requested[i].ldctl_oid = const_cast<char*>(controls[i].Oid.constData());
        requested[i].ldctl_value.bv_len = static_cast<ber_len_t>(controls[i].Value.size());
        requested[i].ldctl_value.bv_val = const_cast<char*>(controls[i].Value.constData());
        requested[i].ldctl_iscritical = controls[i].Critical ? 1 : 0;
    }
    for (;;) {
        // Each page gets a new page control that carries the cookie of the page before. The first
        // page goes with a null cookie.
        LDAPControl* pageControl = nullptr;
        std::vector<LDAPControl*> serverControls;
        for (LDAPControl& control : requested)
            serverControls.push_back(&control);
        if (paged) {
            const int rc = ldap_create_page_control(m_ld, m_config.PageSize, cookie, 0, &pageControl);
            Check(rc, entry);
            serverControls.push_back(pageControl);
        }
        // The control is made again for each page and lives until the search call returns.
        TDaclOnlyControl daclOnly;
        if (DaclOnly)
            serverControls.push_back(&daclOnly.Control);
        serverControls.push_back(nullptr);
        timeval timeout {m_config.TimeoutSeconds, 0};
        TMessage answer;
        ++Stats.Pages;
        // serverControls always holds its closing null, so a size above 1 means there are real
        // controls to send. No limit on entries is asked for, and the timeout holds for each page.
        int rc = ldap_search_ext_s(m_ld, baseUtf8.constData(), ldapScope, filterUtf8.constData(), attrs.data(), 0,
                                   serverControls.size() > 1 ? serverControls.data() : nullptr, nullptr, &timeout,
                                   LDAP_NO_LIMIT, &answer.Message);
        // The page control and the old cookie are freed right after the call, whatever its result.
        // The next cookie is taken from the response.
        if (pageControl)
            ldap_control_free(pageControl);
        if (cookie) {
            ber_bvfree(cookie);
            cookie = nullptr;
        }
        // A call that succeeds but returns no message is reported as LDAP_OTHER, because Check
        // does nothing on LDAP_SUCCESS.
        if (LdapLost(rc) || !answer.Message)
            Check(rc == LDAP_SUCCESS ? LDAP_OTHER : rc, entry);
        for (LDAPMessage* e = ldap_first_entry(m_ld, answer.Message); e; e = ldap_next_entry(m_ld, e)) {
            TLdapEntry item;
            char* dn = ldap_get_dn(m_ld, e);
            item.Dn = QString::fromUtf8(dn);
            ldap_memfree(dn);
            BerElement* ber = nullptr;
            for (char* a = ldap_first_attribute(m_ld, e, &ber); a; a = ldap_next_attribute(m_ld, e, ber)) {
                // Names are lowered to match what TLdapEntry looks up.
                QString name = QString::fromUtf8(a).toLower();
                // A ranged attribute is stored under its plain name. When more values remain, a
                // rest is recorded with result.size(), the index this entry gets once it is
                // appended below.
                if (const auto range = Range(name)) {
                    name = range->first;
                    if (range->second >= 0)
                        rests.append({result.size(), name, range->second});
                }
                QList<QByteArray>& values = item.Values[name];
                if (berval** vals = ldap_get_values_len(m_ld, e, a)) {
                    for (int i = 0; vals[i]; ++i)
                        values.append(QByteArray(vals[i]->bv_val, static_cast<qsizetype>(vals[i]->bv_len)));
                    ldap_value_free_len(vals);
                }
                ldap_memfree(a);
            }
            // The BerElement of the attribute walk is freed with 0, leaving its buffer, which
            // still belongs to the message, to ldap_msgfree.
            if (ber)
                ber_free(ber, 0);
            result.append(std::move(item));
        }
        int code = LDAP_SUCCESS;
        char* diagnostic = nullptr;
        LDAPControl** controls = nullptr;
        // The last argument 0 keeps the message, because TMessage frees it.
        rc = ldap_parse_result(m_ld, answer.Message, &code, nullptr, &diagnostic, nullptr, &controls, 0);
        const QString detail = Latin(diagnostic);
        if (diagnostic)
            ldap_memfree(diagnostic);
        if (rc != LDAP_SUCCESS) {
            if (controls)
                ldap_controls_free(controls);
            Check(rc, entry);
        }
        if (code != LDAP_SUCCESS) {
            if (controls)
                ldap_controls_free(controls);
            // A base read of an object that does not exist throws the short message without a
            // diagnostic; Read turns this code into nullopt.
            if (scope == TScope::Base && code == LDAP_NO_SUCH_OBJECT)
                throw ELdapError(code, LdapResultText(code, entry));
            QString why = detail.isEmpty() ? Latin(ldap_err2string(code)) : detail;
            // Example: a size limit after 1000 entries gives "nach 1000 Einträgen abgebrochen
            // (…)". The entries gathered so far are dropped with the exception.
            if (code == LDAP_SIZELIMIT_EXCEEDED || code == LDAP_TIMELIMIT_EXCEEDED || code == LDAP_ADMINLIMIT_EXCEEDED)
                why = QStringLiteral("nach %1 Einträgen abgebrochen (%2)").arg(result.size()).arg(why);
            Check(code, entry, why);
        }
        if (!paged)
            break;
        LDAPControl* response = controls ? ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, controls, nullptr) : nullptr;
        if (response) {
            ber_int_t estimate = 0;
            berval next {0, nullptr};
            // An empty cookie marks the last page. A non-empty one is copied, because next is
            // freed right below.
            if (ldap_parse_pageresponse_control(m_ld, response, &estimate, &next) == LDAP_SUCCESS && next.bv_len > 0) {
                cookie = ber_bvdup(&next);
            }
            if (next.bv_val)
                ber_memfree(next.bv_val);
        }
        if (controls)
            ldap_controls_free(controls);
        // With no cookie, the last page has been read.
        if (!cookie)
            break;
    }
    // A large multi-valued attribute (Active Directory's member beyond MaxValRange) comes in
    // ranges: the rest is asked for until the server sends the last one.
    for (const TRest& rest : rests) {
        TLdapEntry& item = result[rest.Entry];
        // The rest is read with a base search asking for, for example, "member;range=1500-*". Base
        // searches are not paged, and a further range in the answer is followed by that inner call
        // itself, so the values are added in order.
        const QList<TLdapEntry> more
            = Search(item.Dn, TScope::Base, QStringLiteral("(objectClass=*)"),
                     {QStringLiteral("%1;range=%2-*").arg(rest.Attribute).arg(rest.From)}, entry);
        if (!more.isEmpty())
            item.Values[rest.Attribute] += more.first().Values.value(rest.Attribute);
    }
    return result;
}

std::optional<TLdapEntry> TLdapConnection::Read(const QString& dn, const QStringList& attributes, const QString& entry,
                                                const QList<TLdapControl>& controls)
{
    try {
        const QList<TLdapEntry> found
            = Search(dn, TScope::Base, QStringLiteral("(objectClass=*)"), attributes, entry, controls);
        if (found.isEmpty())
            return std::nullopt;
        return found.first();
    } catch (const ELdapError& e) {
        // Only a missing object becomes nullopt; any other error goes on to the caller.
        if (e.Code() == LDAP_NO_SUCH_OBJECT)
            return std::nullopt;
        throw;
    }
}

const TLdapEntry& TLdapConnection::RootEntry()
{
    // The root DSE is read once and kept for the life of this object; Close does not clear it.
    // When the read finds nothing, an empty entry is kept.
    if (!m_rootDse)
        m_rootDse
            = Read(QString(), {QStringLiteral("supportedControl"), QStringLiteral("schemaNamingContext")}, m_config.Uri)
                  .value_or(TLdapEntry());
    return *m_rootDse;
}

QString TLdapConnection::RootDse(const QString& attribute)
{
    return RootEntry().First(attribute);
}

bool TLdapConnection::Supports(const QString& controlOid)
{
    // OIDs are compared as exact strings.
    return RootEntry().Texts(QStringLiteral("supportedControl")).contains(controlOid);
}

void TLdapConnection::Add(const QString& dn, const QList<TLdapChange>& attributes, const QString& entry)
{
    Open();
    ++Stats.Adds;
    TMods mods(attributes);
    Check(ldap_add_ext_s(m_ld, dn.toUtf8().constData(), mods.Array(), nullptr, nullptr), entry, Diagnostic());
}

void TLdapConnection::Modify(const QString& dn, const QList<TLdapChange>& changes, const QString& entry)
{
    Open();
    ++Stats.Modifies;
    TMods mods(changes);
    TDaclOnlyControl daclOnly;
    // The control goes along only while DaclOnly is set, so that a write of the security
    // descriptor changes only its DACL.
    LDAPControl* controls[2] = {&daclOnly.Control, nullptr};
    const int rc
        = ldap_modify_ext_s(m_ld, dn.toUtf8().constData(), mods.Array(), DaclOnly ? controls : nullptr, nullptr);
    // The diagnostic is read only when the call has failed.
    Check(rc, entry, rc == LDAP_SUCCESS ? QString() : Diagnostic());
}

void TLdapConnection::CheckDelete(const QString& dn, const QString& entry)
{
    Open();
    ++Stats.Deletes;
    // The no-op control is critical, so a server that does not know it refuses the request instead
    // of deleting.
    LDAPControl noOp {};
    noOp.ldctl_oid = const_cast<char*>(LDAP_CONTROL_NOOP);
    noOp.ldctl_iscritical = 1;
    LDAPControl* controls[2] = {&noOp, nullptr};
    const int rc = ldap_delete_ext_s(m_ld, dn.toUtf8().constData(), controls, nullptr);
    // slapd answers a delete it would have made with this code; success would mean it deleted.
    if (rc == LDAP_X_NO_OPERATION)
        return;
    // A success here means the server has really deleted the object, so it is reported as a fault
    // with LDAP_OTHER; Check throws.
    if (rc == LDAP_SUCCESS)
        Check(LDAP_OTHER, entry, QStringLiteral("der Verzeichnisserver hat die Probe-Löschung ausgeführt"));
    // Any other code is the reason the delete would fail, and it is thrown with the server's
    // diagnostic.
    Check(rc, entry, Diagnostic());
}

void TLdapConnection::Delete(const QString& dn, const QString& entry)
{
    Open();
    ++Stats.Deletes;
    const int rc = ldap_delete_ext_s(m_ld, dn.toUtf8().constData(), nullptr, nullptr);
    // The diagnostic is read only when the delete has failed.
    Check(rc, entry, rc == LDAP_SUCCESS ? QString() : Diagnostic());
}
