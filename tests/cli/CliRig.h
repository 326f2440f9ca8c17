// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "tests/cli/CliRun.h"
#ifdef VELMORA_LDAP_ROW
#include "platform/network/ldap/LdapNetwork.h"
#include "tests/support/Slapd.h"
#endif

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The directory the command line works on: the embedded network, or a throwaway slapd with the
// file servers of an embedded store beside it, each user logging in by simple bind.
enum class TCliBackend { Embedded, Ldap };

inline void PrintTo(TCliBackend backend, std::ostream* os)
{
    *os << (backend == TCliBackend::Ldap ? "Ldap" : "Embedded");
}

// velmora-cli as a script runs it: a process with an INI file and one client configuration per
// user, on a school network in a temporary folder whose state the test reads through sessions of
// its own. The projects live in Projekte.SCHULE and \\SRV1\DATA\Projekte of the tree NETZ.
class TCliRig
{
public:
    // Before Prepare: the directory of the network (the embedded one unless told).
    void UseBackend(TCliBackend backend) { m_backend = backend; }

    // Whether the backend can run here (slapd installed for Ldap).
    static bool Available(TCliBackend backend)
    {
#ifdef VELMORA_LDAP_ROW
        if (backend == TCliBackend::Ldap)
            return TSlapd::Available();
#endif
        return backend == TCliBackend::Embedded;
    }

    // Writes the network description and the INI file; the network is made by the first session
    // (on Ldap the directory server is started and seeded here).
    void Prepare(const QByteArray& school)
    {
        ASSERT_TRUE(m_dir.isValid());
        Write(QStringLiteral("school.json"), school);
        Write(QStringLiteral("Velmora.ini"),
              "[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\nOwner=Lehrer.SCHULE\r\n"
              "Pfad=\\\\SRV1\\DATA\\Projekte\r\nSpaceLimit=102400\r\nShowInfo=false\r\n");
#ifdef VELMORA_LDAP_ROW
        if (m_backend == TCliBackend::Ldap)
            m_slapd = std::make_unique<TSlapd>(school);
#endif
    }

    void Write(const QString& name, const QByteArray& content)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString ConfigFor(const QString& user)
    {
        const QString name = QStringLiteral("client-%1.json").arg(user);
        QJsonObject config {{QStringLiteral("database"), QStringLiteral("network.sqlite")},
                            {QStringLiteral("volumes"), QStringLiteral("volumes")},
                            {QStringLiteral("seed"), QStringLiteral("school.json")},
                            {QStringLiteral("user"), user}};
#ifdef VELMORA_LDAP_ROW
        if (m_slapd) {
            const TLdapConfig ldap = m_slapd->Config(user);
            config.insert(QStringLiteral("directory"), QStringLiteral("ldap"));
            config.insert(QStringLiteral("ldap"),
                          QJsonObject {{QStringLiteral("uri"), ldap.Uri},
                                       {QStringLiteral("base"), ldap.Base},
                                       {QStringLiteral("tree"), ldap.Tree},
                                       {QStringLiteral("bind"), QStringLiteral("simple")},
                                       {QStringLiteral("user"), user},
                                       {QStringLiteral("startTLS"), false},
                                       {QStringLiteral("allowUnencrypted"), true}});
        }
#endif
        Write(name, QJsonDocument(config).toJson());
        return m_dir.filePath(name);
    }

    // A fresh session each time: what the process wrote, not what a session remembers.
    std::unique_ptr<TNDK> OpenAs(const QString& user)
    {
        std::unique_ptr<TNDK> ndk;
#ifdef VELMORA_LDAP_ROW
        if (m_slapd) {
            SetLdapPasswordPrompt([](const QString&, const QString&) { return std::optional(TSlapd::Password()); });
            ndk = std::make_unique<TNDK>(OpenLdapNetwork(ConfigFor(user)));
            SetLdapPasswordPrompt(nullptr);
        }
#endif
        if (!ndk)
            ndk = std::make_unique<TNDK>(OpenEmbeddedNetwork(ConfigFor(user)));
        ndk->SetTree(QStringLiteral("NDS:\\\\NETZ"));
        return ndk;
    }

    TRun Run(const QString& user, const QStringList& arguments, bool withIni = true)
    {
        QByteArray input;
#ifdef VELMORA_LDAP_ROW
        // The password as a script gives it: one line on stdin.
        if (m_slapd)
            input = (TSlapd::Password() + QLatin1Char('\n')).toUtf8();
#endif
        return RunWithInput(user, arguments, input, withIni);
    }

    // A run with input on stdin, closed after it.
    TRun RunWithInput(const QString& user, const QStringList& arguments, const QByteArray& input, bool withIni = true)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_CLIENT_CONFIG"), ConfigFor(user));
        QStringList args;
        if (withIni)
            args << QStringLiteral("--ini") << m_dir.filePath(QStringLiteral("Velmora.ini"));
        return RunCli(QStringLiteral(VELMORA_CLI), args + arguments, env, input);
    }

    QTemporaryDir m_dir;

private:
    TCliBackend m_backend = TCliBackend::Embedded;
#ifdef VELMORA_LDAP_ROW
    std::unique_ptr<TSlapd> m_slapd;
#endif
};

// The backends a suite of command-line flows runs on: Ldap only where slapd is built in.
inline std::vector<TCliBackend> CliBackends()
{
#ifdef VELMORA_LDAP_ROW
    return {TCliBackend::Embedded, TCliBackend::Ldap};
#else
    return {TCliBackend::Embedded};
#endif
}

// A parameterised suite on every backend, rows named "Embedded" and "Ldap"; its SetUp skips a row
// that is not Available and tells the rig UseBackend before Prepare.
#define VELMORA_CLI_BACKEND_ROWS(Suite)                                                                                \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, testing::ValuesIn(CliBackends()),                                        \
                             [](const testing::TestParamInfo<TCliBackend>& info) {                                     \
                                 return std::string(info.param == TCliBackend::Ldap ? "Ldap" : "Embedded");            \
                             })
