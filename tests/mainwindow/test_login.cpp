// SPDX-License-Identifier: GPL-3.0-or-later
// The password question of a simple bind against a throwaway slapd: a mistyped password is asked
// again, at most three times, with the server's refusal shown above the field.
#include "main/LoginPrompt.h"
#include "platform/core/Errors.h"
#include "platform/network/OpenNetwork.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "tests/mainwindow/LoginTest.h"
#include "tests/network/Fixture.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/Slapd.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

// One slapd and one configuration folder serve every row; initTestCase starts the server and
// writes client.json once, and each row only opens the network again with its own answers.
class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Skipping here skips all rows, so m_server is never built without slapd.
        if (!TSlapd::Available())
            QSKIP("slapd is not installed");
        m_server = std::make_unique<TSlapd>(SmallSchool());
        QVERIFY(m_dir.isValid());
        // A simple bind as lehrer1 over plain TCP; startTLS is off, and allowUnencrypted permits
        // the unencrypted connection.
        const QJsonObject ldap {{QStringLiteral("uri"), m_server->TcpUri()},
                                {QStringLiteral("base"), m_server->Base()},
                                {QStringLiteral("tree"), m_server->Tree()},
                                {QStringLiteral("bind"), QStringLiteral("simple")},
                                {QStringLiteral("user"), QStringLiteral("lehrer1.Lehrer.SCHULE")},
                                {QStringLiteral("startTLS"), false},
                                {QStringLiteral("allowUnencrypted"), true}};
        QVERIFY(WriteLdapClientConfig(m_dir.path(), ldap));
        // OpenNetwork finds the configuration through this variable; cleanupTestCase removes it
        // again so later tests do not inherit it.
        qputenv("VELMORA_CLIENT_CONFIG", m_dir.filePath(QStringLiteral("client.json")).toUtf8());
        // Installs the dialog prompt with the permitted number of tries; the typist answers those
        // dialogs through TLoginDialog::SetNextAnswer.
        SetLdapPasswordPrompt(AskLdapPassword, kLdapPasswordTries);
    }

    void cleanupTestCase()
    {
        SetLdapPasswordPrompt(nullptr);
        qunsetenv("VELMORA_CLIENT_CONFIG");
    }

    void mistypedPasswordIsAskedAgain_data()
    {
        // The server's own password, the only answer that binds.
        const QString right = TSlapd::Password();
        const QString wrong = QStringLiteral("falsch");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("outcome"); // "open", "cancelled" or the error's text
        QTest::addColumn<int>("questions");
        QTest::newRow("right at once") << QStringList {right} << QStringLiteral("open") << 1;
        QTest::newRow("wrong, then right") << QStringList {wrong, right} << QStringLiteral("open") << 2;
        // The empty answer counts as one failed try, so the right password comes on the third and
        // last question.
        QTest::newRow("empty, wrong, right") << QStringList {QString(), wrong, right} << QStringLiteral("open") << 3;
        // The fourth answer is never taken: after three refusals the error's text comes back and
        // only 3 questions were asked.
        QTest::newRow("three times wrong")
            << QStringList {wrong, wrong, wrong, right} << QStringLiteral("Kennwort ist falsch") << 3;
        QTest::newRow("wrong, then cancelled") << QStringList {wrong, kCancelLogin} << QStringLiteral("cancelled") << 2;
    }

    void mistypedPasswordIsAskedAgain()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, outcome);
        QFETCH(int, questions);
        // Each question consumes one answer and records the failure label that was visible at that
        // moment.
        TTypist typist {answers, {}};
        const QString result = OpenAsTyped(m_dir.path(), typist);
        // The error's text may wrap the expected fragment in more words, so containing it is
        // enough.
        QVERIFY2(result == outcome || (result.size() > outcome.size() && result.contains(outcome)), qPrintable(result));
        QCOMPARE(typist.FailuresShown.size(), questions);
        // The first question shows no failure; every later one the server's refusal.
        QVERIFY(typist.FailuresShown.first().isEmpty());
        // The loop starts at 1 because the first question came before any refusal.
        for (int i = 1; i < typist.FailuresShown.size(); ++i)
            QVERIFY2(!typist.FailuresShown.at(i).isEmpty(), qPrintable(QString::number(i)));
    }

private:
    // Declared before m_server, so the server is destroyed first and the folder it was configured
    // from is removed afterwards.
    QTemporaryDir m_dir;
    std::unique_ptr<TSlapd> m_server;
};

VELMORA_GUITEST_MAIN(TestLogin)
#include "test_login.moc"
