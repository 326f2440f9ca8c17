// SPDX-License-Identifier: GPL-3.0-or-later
// The password question on a school's Active Directory: a simple bind over LDAPS to a throwaway
// Samba DC, checked against its CA. The dialog asks once; a mistyped password is asked again with
// the DC's refusal above the field; the right one opens the main window. A simple bind over plain
// ldap:// is refused by the program before a password is asked or anything is sent.
#include "main/LoginPrompt.h"
#include "platform/core/Errors.h"
#include "platform/network/OpenNetwork.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "tests/backends/Window.h"
#include "tests/mainwindow/LoginTest.h"
#include "tests/network/Fixture.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/SambaDc.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

class TestLoginAd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString unavailable = TSambaDc::Unavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        m_dc = std::make_unique<TSambaDc>(SmallSchool());
        QVERIFY(m_dir.isValid());
        qputenv("VELMORA_CLIENT_CONFIG", m_dir.filePath(QStringLiteral("client.json")).toUtf8());
        SetLdapPasswordPrompt(AskLdapPassword, kLdapPasswordTries);
    }

    void cleanupTestCase()
    {
        SetLdapPasswordPrompt(nullptr);
        qunsetenv("VELMORA_CLIENT_CONFIG");
        m_dc.reset();
    }

    void passwordIsAskedOverLdapsOnly_data()
    {
        const QString right = TSambaDc::Password();
        const QString wrong = QStringLiteral("falsch");
        QTest::addColumn<bool>("ldaps"); // false: plain ldap://, no StartTLS
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("outcome"); // "open", "cancelled" or the error's text
        QTest::addColumn<int>("questions");
        QTest::newRow("right at once") << true << QStringList {right} << QStringLiteral("open") << 1;
        QTest::newRow("wrong, then right") << true << QStringList {wrong, right} << QStringLiteral("open") << 2;
        QTest::newRow("three times wrong")
            << true << QStringList {wrong, wrong, wrong, right} << QStringLiteral("Kennwort ist falsch") << 3;
        QTest::newRow("wrong, then cancelled")
            << true << QStringList {wrong, kCancelLogin} << QStringLiteral("cancelled") << 2;
        QTest::newRow("plain ldap://") << false << QStringList {right}
                                       << QStringLiteral("unverschlüsselte Verbindung ist nicht erlaubt") << 0;
    }

    void passwordIsAskedOverLdapsOnly()
    {
        QFETCH(bool, ldaps);
        QFETCH(QStringList, answers);
        QFETCH(QString, outcome);
        QFETCH(int, questions);
        WriteConfig(ldaps);
        if (QTest::currentTestFailed())
            return;
        TTypist typist {answers, {}};
        std::shared_ptr<INetworkBackend> network;
        const QString result = OpenAsTyped(m_dir.path(), typist, &network);
        QVERIFY2(result == outcome || (result.size() > outcome.size() && result.contains(outcome)), qPrintable(result));
        QCOMPARE(typist.FailuresShown.size(), questions);
        // The first question shows no failure; every later one the DC's refusal of the bind.
        if (questions > 0)
            QVERIFY(typist.FailuresShown.first().isEmpty());
        for (int i = 1; i < typist.FailuresShown.size(); ++i)
            QVERIFY2(typist.FailuresShown.at(i).contains(QStringLiteral("AcceptSecurityContext")),
                     qPrintable(typist.FailuresShown.at(i)));
        if (!network)
            return;
        // The window opens on the session: the teacher, her project.
        MessageRecorder messages;
        TWindow window(m_dc->Tree(), network);
        QVERIFY(window.Exposed);
        QVERIFY2(window.W->StatusPanels.value(0)->text().contains(QStringLiteral("lehrer1")),
                 qPrintable(window.W->StatusPanels.value(0)->text()));
        QCOMPARE(Texts(window.W->LBProjekte), QStringList {QStringLiteral("Chor")});
        QCOMPARE(messages.texts(), QStringList());
    }

private:
    // The workstation's client configuration: the AD profile, a simple bind as lehrer1 over LDAPS
    // with the DC's CA, or over plain LDAP without StartTLS.
    void WriteConfig(bool ldaps)
    {
        const QJsonObject ldap {{QStringLiteral("uri"), ldaps ? m_dc->LdapsUri() : m_dc->LdapUri()},
                                {QStringLiteral("base"), m_dc->Base()},
                                {QStringLiteral("tree"), m_dc->Tree()},
                                {QStringLiteral("profile"), QStringLiteral("ad")},
                                {QStringLiteral("bind"), QStringLiteral("simple")},
                                {QStringLiteral("user"), QStringLiteral("lehrer1.Lehrer.SCHULE")},
                                {QStringLiteral("caFile"), m_dc->CaFile()},
                                {QStringLiteral("startTLS"), false}};
        QVERIFY(WriteLdapClientConfig(m_dir.path(), ldap));
    }

    std::unique_ptr<TSambaDc> m_dc;
    QTemporaryDir m_dir;
};

VELMORA_GUITEST_MAIN(TestLoginAd)
#include "test_login_ad.moc"
