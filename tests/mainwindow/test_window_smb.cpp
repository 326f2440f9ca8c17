// SPDX-License-Identifier: GPL-3.0-or-later
// The main window of a school with Active Directory and its project folders on the DC's SMB share
// ("fileServer": "smb"), logged in with the password the dialog asks or with a Kerberos ticket: the
// list with the statistics the scan reads from the share, the rights the server grants in the
// status bar, a project made and deleted through the pages as the server shows it (smbcacls, the
// share's folder), the restriction, and the server's refusals shown in German with nothing lost.
#include "directory/OUBrowser_U.h"
#include "main/FProjekt.h"
#include "main/PageLoesch.h"
#include "main/PageNeu.h"
#include "main/PageOwner.h"
#include "main/ProjectRules.h"
#include "settings/Settings.h"
#include "tests/backends/Window.h"
#include "tests/mainwindow/LoginTest.h"
#include "tests/smb/SmbSchool.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/SambaDc.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The volume of TWindow's INI file, mapped to the DC's share.
const QString kVolume = u"\\\\SRV1\\DATA"_s;
constexpr int kSmallFile = 1000;
constexpr int kLargerFile = 2500;

} // namespace

class TestWindowSmb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString unavailable = TSambaDc::Unavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QVERIFY(m_dir.isValid());
        m_dc = std::make_unique<TSambaDc>(kSmbSchool);
        m_dc->UseHostName();
        // The projects folder as a school sets it up: made by an administrator, every account
        // lists it and makes folders there (see SmbFileServerTest).
        QCOMPARE(m_dc->Smbclient(u"Administrator"_s, TSambaDc::AdminPassword(), u"mkdir Projekte"_s).Exit, 0);
        QCOMPARE(m_dc->Smbcacls({u"--add"_s, u"ACL:S-1-5-11:ALLOWED/0/0x001200af"_s}, u"/Projekte"_s).Exit, 0);
        // Chor's folder, made by its owner with any client, with a file and a subfolder's file.
        const QString small = WriteLocal(u"klein.txt"_s, kSmallFile);
        const QString larger = WriteLocal(u"groesser.txt"_s, kLargerFile);
        QVERIFY(SmbclientAs(
            *m_dc, u"lehrer1"_s,
            u"mkdir Projekte\\Chor; cd Projekte\\Chor; put %1 Programm.txt; mkdir Noten; put %2 Noten\\Lieder.txt"_s
                .arg(small, larger)));
        // The session's credentials cache, empty until a test takes a ticket: none of the machine's
        // user stands in for the password.
        qputenv("KRB5CCNAME", (u"FILE:"_s + m_dir.filePath(u"krb5cc"_s)).toUtf8());
        qputenv("KRB5_CONFIG", m_dc->Krb5Config().toUtf8());
        qputenv("VELMORA_CLIENT_CONFIG", m_dir.filePath(u"client.json"_s).toUtf8());
        SetLdapPasswordPrompt(AskLdapPassword, kLdapPasswordTries);
    }

    void cleanupTestCase()
    {
        SetLdapPasswordPrompt(nullptr);
        qunsetenv("VELMORA_CLIENT_CONFIG");
        qunsetenv("KRB5CCNAME");
        qunsetenv("KRB5_CONFIG");
        m_dc.reset();
    }

    // The statistics of a project come from one listing per folder on the share: files, folders
    // and bytes as smbclient put them there, and the usage under the list.
    void theListShowsTheSharesStatistics()
    {
        MessageRecorder messages;
        TWindow t(m_dc->Tree(), Login(u"lehrer1.Lehrer.SCHULE"_s));
        QVERIFY(t.Exposed);
        TFProjekt& w = *t.W;
        QCOMPARE(Texts(w.LBProjekte), QStringList {u"Chor"_s});
        const TProjectPtr chor = w.ProjectList.Find(u"Chor"_s);
        QVERIFY(chor);
        QVERIFY(!chor->FolderMissing);
        QCOMPARE(chor->OwnerName, u"lehrer1"_s);
        QCOMPARE(w.LaOwner->text(), u"Projekteigentümer lehrer1"_s);
        w.meProjektInfo->trigger();
        QTRY_VERIFY(Settings().ScanFinished);
        QVERIFY(chor->IsScanned());
        QCOMPARE(chor->FileCount, 2);
        QCOMPARE(chor->FolderCount, 1);
        QCOMPARE(chor->TotalSize, qint64(kSmallFile + kLargerFile));
        QCOMPARE(w.laUsage->text(), SpaceUsageText(kSmallFile + kLargerFile, 0));
        QCOMPARE(messages.texts(), QStringList());
    }

    // The restriction set on the change page lives on the share where members cannot change it, is
    // shown under the list and against the usage, and is no file of the project's statistics.
    void theRestrictionIsKeptOnTheShareAndShownAgainstTheUsage()
    {
        MessageRecorder messages;
        TWindow t(m_dc->Tree(), Login(u"lehrer1.Lehrer.SCHULE"_s));
        QVERIFY(t.Exposed);
        TFProjekt& w = *t.W;
        QCOMPARE(w.SelectedProjectItem()->text(), u"Chor"_s);
        w.PageControl1->setCurrentWidget(w.tsOwner);
        TOwnerPage& p = *w.tsOwner;
        ClickBox(p.chChangeSpace);
        p.spChangeSpace->setValue(1);
        QTest::mouseClick(p.buChangeOwner, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(w.laSpace->text(), u"Platzbeschränkung: 1 MB"_s);
        QFile limit(ShareFolder(u"Projekte/Chor/.velmora-speicherplatz"_s));
        QVERIFY(limit.open(QIODevice::ReadOnly));
        QCOMPARE(limit.readAll().trimmed(), QByteArray("1024"));
        QVERIFY(!SmbclientAs(*m_dc, u"schueler1"_s, u"cd Projekte\\Chor; del .velmora-speicherplatz"_s));

        w.meProjektInfo->trigger();
        QTRY_VERIFY(Settings().ScanFinished);
        const TProjectPtr chor = w.ProjectList.Find(u"Chor"_s);
        QCOMPARE(chor->FileCount, 2);
        QCOMPARE(chor->TotalSize, qint64(kSmallFile + kLargerFile));
        QCOMPARE(w.laUsage->text(), SpaceUsageText(kSmallFile + kLargerFile, 1024));

        // Lifted again: no restriction, no file.
        ClickBox(p.chChangeSpace);
        QTest::mouseClick(p.buChangeOwner, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList());
        QVERIFY(!QFileInfo::exists(limit.fileName()));
        QCOMPARE(w.laSpace->text(), QString());
    }

    // Logged in to the workstation with Kerberos: the window opens with no question, the directory
    // by the ticket and the share by the same ticket (the server named by its name).
    void aTicketOpensTheWindowWithoutAQuestion()
    {
        const QString cache = m_dir.filePath(u"krb5cc"_s);
        const TToolResult kinit
            = RunProgram(u"kinit"_s, {u"lehrer1@"_s + m_dc->Realm()}, TSambaDc::Password().toUtf8() + '\n');
        QVERIFY2(kinit.Exit == 0, kinit.Err.constData());
        // The ticket is used for as long as the session works, not only at the login.
        const auto noTicketAfter = qScopeGuard([&] { QFile::remove(cache); });
        const QJsonObject ldap {{u"uri"_s, m_dc->LdapUri()},  {u"base"_s, m_dc->Base()},
                                {u"tree"_s, m_dc->Tree()},    {u"profile"_s, u"ad"_s},
                                {u"bind"_s, u"auto"_s},       {u"user"_s, u"lehrer1.Lehrer.SCHULE"_s},
                                {u"caFile"_s, m_dc->CaFile()}};
        const QString share = u"smb://%1/daten"_s.arg(m_dc->HostName());
        TTypist typist;
        std::shared_ptr<INetworkBackend> network;
        QVERIFY(WriteConfig(ldap, share));
        const QString result = OpenAsTyped(m_dir.path(), typist, &network);
        QCOMPARE(result, u"open"_s);
        QCOMPARE(typist.FailuresShown, QStringList());
        MessageRecorder messages;
        TWindow t(m_dc->Tree(), network);
        QVERIFY(t.Exposed);
        QVERIFY2(t.W->StatusPanels.value(0)->text().contains(u"lehrer1"_s),
                 qPrintable(t.W->StatusPanels.value(0)->text()));
        QCOMPARE(t.W->StatusPanels.value(1)->text(), u"R-C--F-"_s);
        QCOMPARE(Texts(t.W->LBProjekte), QStringList {u"Chor"_s});
        QCOMPARE(t.W->LaOwner->text(), u"Projekteigentümer lehrer1"_s);
        QCOMPARE(messages.texts(), QStringList());
    }

    // The status bar shows the login and what the server grants her on the projects folder; the
    // pages that make, delete and hand over projects follow it: never more than the server grants,
    // whatever the directory would allow.
    void theRightsShownAreTheServers_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("manages");
        // Teachers and pupils list the projects folder and make folders there; only teachers may
        // make groups in the projects container.
        QTest::newRow("teacher") << u"lehrer1.Lehrer.SCHULE"_s << u"R-C--F-"_s << true;
        QTest::newRow("pupil") << u"schueler1.Schueler.SCHULE"_s << u"R-C--F-"_s << false;
        // Her colleague is denied the folder on the server: no rights, no pages.
        QTest::newRow("teacher the server denies") << u"lehrer2.Lehrer.SCHULE"_s << u"-------"_s << false;
    }
    void theRightsShownAreTheServers()
    {
        QFETCH(QString, user);
        QFETCH(QString, rights);
        QFETCH(bool, manages);
        DenyColleagueTheProjectsFolder();
        MessageRecorder messages;
        TWindow t(m_dc->Tree(), Login(user));
        QVERIFY(t.Exposed);
        TFProjekt& w = *t.W;
        QVERIFY2(w.StatusPanels.value(0)->text().contains(user.section(u'.', 0, 0)),
                 qPrintable(w.StatusPanels.value(0)->text()));
        QCOMPARE(w.StatusPanels.value(1)->text(), rights);
        QCOMPARE(Settings().CanManageProjects, manages);
        QCOMPARE(w.PageControl1->indexOf(w.tsProjektNeu) >= 0, manages);
        QCOMPARE(w.PageControl1->indexOf(w.tsProjLoesch) >= 0, manages);
        QCOMPARE(messages.texts(), QStringList());
    }

    // A project made through the page: its folder on the share with the group's inherited allow
    // entry and the inhibit flags as deny entries; the owner works in it, her colleague cannot
    // list it. Deleted again: folder and group gone.
    void aProjectIsMadeAndDeletedOnTheShare()
    {
        MessageRecorder messages;
        TWindow t(m_dc->Tree(), Login(u"lehrer1.Lehrer.SCHULE"_s));
        QVERIFY(t.Exposed);
        TFProjekt& w = *t.W;
        t.FillNew(u"Theater"_s);
        w.tsProjektNeu->SpSpace->setValue(50);
        t.Create(messages);
        QCOMPARE(messages.texts().size(), 1); // the question whether to create
        QVERIFY2(messages.lastText().contains(u"Theater"_s), qPrintable(messages.lastText()));
        QVERIFY(QFileInfo(ShareFolder(u"Projekte/Theater"_s)).isDir());
        QVERIFY(GroupExists(u"Theater"_s));
        QCOMPARE(Texts(w.LBProjekte), (QStringList {u"Chor"_s, u"Theater"_s}));

        const TToolResult acl = m_dc->Smbcacls({}, u"/Projekte/Theater"_s);
        QCOMPARE(acl.Exit, 0);
        const QStringList lines = QString::fromUtf8(acl.Out).split(u'\n');
        const auto line = [&](const QString& start) {
            for (const QString& l : lines)
                if (l.startsWith(start))
                    return l;
            return QString();
        };
        // The group's letters RWCEMF, inherited by files and subfolders, not full control.
        const QString group = line(u"ACL:SCHULE\\Theater:ALLOWED/OI|CI/"_s);
        QVERIFY2(!group.isEmpty(), acl.Out.constData());
        QVERIFY2(!group.endsWith(u"FULL"_s), qPrintable(group));
        // Delete and Rename Inhibit.
        QVERIFY2(!line(u"ACL:Everyone:DENIED/0x0/D"_s).isEmpty(), acl.Out.constData());
        QVERIFY2(!line(u"ACL:NT AUTHORITY\\Authenticated Users:DENIED/0x0/D"_s).isEmpty(), acl.Out.constData());
        QVERIFY(SmbclientAs(*m_dc, u"lehrer1"_s, u"cd Projekte\\Theater; mkdir Kulissen; rmdir Kulissen"_s));
        QVERIFY(!SmbclientAs(*m_dc, u"lehrer2"_s, u"cd Projekte\\Theater; ls"_s));

        // While the question is read, the owner saves a file there: the server's rmdir refuses, and
        // the project stays whole (its description, protection, limit and file).
        w.PageControl1->setCurrentWidget(w.tsProjLoesch);
        QCOMPARE(w.tsProjLoesch->EdLoesch->text(), u"Theater"_s);
        const QStringList groupBefore = GroupFacts(u"Theater"_s);
        const QString file = WriteLocal(u"spaet.txt"_s, kSmallFile);
        messages.clear();
        messages.whileShown(
            [&] { QVERIFY(SmbclientAs(*m_dc, u"lehrer1"_s, u"cd Projekte\\Theater; put %1 Rolle.txt"_s.arg(file))); });
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(w.tsProjLoesch->BuLoesch, Qt::LeftButton);
        QCOMPARE(messages.texts().size(), 2);
        QCOMPARE(messages.texts().first(), DeleteProjectQuestion(u"Theater"_s));
        const QString refusal = messages.lastText();
        QVERIFY2(refusal.contains(kVolume + u"\\Projekte\\Theater"_s), qPrintable(refusal));
        QVERIFY2(!refusal.contains(u"smb://"_s), qPrintable(refusal));
        QCOMPARE(GroupFacts(u"Theater"_s), groupBefore);
        QCOMPARE(Texts(w.LBProjekte), (QStringList {u"Chor"_s, u"Theater"_s}));
        QVERIFY(QFileInfo(ShareFolder(u"Projekte/Theater/Rolle.txt"_s)).isFile());
        QCOMPARE(m_dc->Smbcacls({}, u"/Projekte/Theater"_s).Out, acl.Out);
        QVERIFY(QFileInfo(ShareFolder(u"Projekte/Theater/.velmora-speicherplatz"_s)).isFile());

        // Emptied, it goes.
        QVERIFY(SmbclientAs(*m_dc, u"lehrer1"_s, u"cd Projekte\\Theater; del Rolle.txt"_s));
        ClickProject(w, u"Theater"_s);
        w.PageControl1->setCurrentWidget(w.tsProjLoesch);
        messages.clear();
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(w.tsProjLoesch->BuLoesch, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList {DeleteProjectQuestion(u"Theater"_s)});
        QVERIFY(!QFileInfo::exists(ShareFolder(u"Projekte/Theater"_s)));
        QVERIFY(!GroupExists(u"Theater"_s));
        QCOMPARE(Texts(w.LBProjekte), QStringList {u"Chor"_s});
    }

    // A project for a colleague: the server keeps folder owners to privileged logins, so the create
    // is refused in German and taken back whole, no group and no folder left.
    void aCreateTheServerRefusesLeavesNothing()
    {
        MessageRecorder messages;
        TWindow t(m_dc->Tree(), Login(u"lehrer1.Lehrer.SCHULE"_s));
        QVERIFY(t.Exposed);
        TFProjekt& w = *t.W;
        t.FillNew(u"Physik"_s);
        TProjektNeuPage& p = *w.tsProjektNeu;
        ClickBox(p.chOwner);
        TouBrowser::AnswerNext(u"NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer2"_s);
        QTest::mouseClick(p.spOwner, Qt::LeftButton);
        t.Create(messages);
        QCOMPARE(messages.texts().size(), 2);
        const QString refusal = messages.lastText();
        QVERIFY2(refusal.contains(u"nicht auf lehrer2 setzen"_s), qPrintable(refusal));
        for (const QString& raw : {u"smb://"_s, u"S-1-5-"_s, u"NT_STATUS"_s})
            QVERIFY2(!refusal.contains(raw), qPrintable(refusal));
        QVERIFY(!GroupExists(u"Physik"_s));
        QVERIFY(!QFileInfo::exists(ShareFolder(u"Projekte/Physik"_s)));
        QCOMPARE(Texts(w.LBProjekte), QStringList {u"Chor"_s});
    }

    // What the server refuses is said in German through the message module; the folder keeps its
    // files, the group its manager and description, the list its project.
    void refusalsLoseNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message"); // a part of the one message shown
        QTest::newRow("delete a folder with files")
            << u"delete"_s << u"befinden sich noch Dateien bzw. Unterverzeichnisse"_s;
        QTest::newRow("owner the server keeps") << u"owner"_s << u"nicht auf lehrer2 setzen"_s;
    }
    void refusalsLoseNothing()
    {
        QFETCH(QString, action);
        QFETCH(QString, message);
        const QStringList groupBefore = GroupFacts(u"Chor"_s);
        MessageRecorder messages;
        TWindow t(m_dc->Tree(), Login(u"lehrer1.Lehrer.SCHULE"_s));
        QVERIFY(t.Exposed);
        TFProjekt& w = *t.W;
        QCOMPARE(w.SelectedProjectItem()->text(), u"Chor"_s);
        if (action == u"delete"_s) {
            w.PageControl1->setCurrentWidget(w.tsProjLoesch);
            messages.answer(TModalResult::Yes);
            QTest::mouseClick(w.tsProjLoesch->BuLoesch, Qt::LeftButton);
        } else {
            w.PageControl1->setCurrentWidget(w.tsOwner);
            TouBrowser::AnswerNext(u"NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer2"_s);
            QTest::mouseClick(w.tsOwner->spChangeOwner, Qt::LeftButton);
            messages.answer(TModalResult::Yes);
            QTest::mouseClick(w.tsOwner->buChangeOwner, Qt::LeftButton);
        }
        QVERIFY(!messages.shown().isEmpty());
        const MessageRecorder::Shown& shown = messages.shown().last();
        QVERIFY2(shown.text.contains(message), qPrintable(shown.text));
        QVERIFY(shown.type == TMsgDlgType::Error || shown.type == TMsgDlgType::Warning);
        // No address or code of the layers below in what the user reads.
        for (const QString& raw : {u"smb://"_s, u"S-1-5-"_s, u"NT_STATUS"_s, u"NW"_s})
            QVERIFY2(!shown.text.contains(raw), qPrintable(shown.text));

        QCOMPARE(GroupFacts(u"Chor"_s), groupBefore);
        QCOMPARE(QFileInfo(ShareFolder(u"Projekte/Chor/Programm.txt"_s)).size(), qint64(kSmallFile));
        QCOMPARE(QFileInfo(ShareFolder(u"Projekte/Chor/Noten/Lieder.txt"_s)).size(), qint64(kLargerFile));
        QCOMPARE(Texts(w.LBProjekte), QStringList {u"Chor"_s});
        QCOMPARE(w.ProjectList.Find(u"Chor"_s)->OwnerName, u"lehrer1"_s);
        QCOMPARE(w.LaOwner->text(), u"Projekteigentümer lehrer1"_s);
        QVERIFY(SmbclientAs(*m_dc, u"lehrer1"_s, u"cd Projekte\\Chor; ls"_s));
    }

private:
    // The workstation's client configuration: the directory of the "ldap" object, the volume on
    // the share. Returns false when it could not be written.
    bool WriteConfig(const QJsonObject& ldap, const QString& share)
    {
        const QJsonObject smb {{u"volumes"_s, QJsonObject {{kVolume, share}}}};
        const QJsonObject config {
            {u"directory"_s, u"ldap"_s}, {u"fileServer"_s, u"smb"_s}, {u"ldap"_s, ldap}, {u"smb"_s, smb}};
        QFile out(m_dir.filePath(u"client.json"_s));
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(QJsonDocument(config).toJson()) >= 0;
    }

    // The network as the program opens it for user: her password typed into the dialog once.
    std::shared_ptr<INetworkBackend> Login(const QString& user)
    {
        const QJsonObject ldap {{u"uri"_s, m_dc->LdapsUri()},  {u"base"_s, m_dc->Base()}, {u"tree"_s, m_dc->Tree()},
                                {u"profile"_s, u"ad"_s},       {u"bind"_s, u"simple"_s},  {u"user"_s, user},
                                {u"caFile"_s, m_dc->CaFile()}, {u"startTLS"_s, false}};
        if (!WriteConfig(ldap, m_dc->ShareUrl()))
            return nullptr;
        TTypist typist {{TSambaDc::Password()}, {}};
        std::shared_ptr<INetworkBackend> network;
        const QString result = OpenAsTyped(m_dir.path(), typist, &network);
        if (result != u"open"_s)
            qWarning("login of %s: %s", qPrintable(user), qPrintable(result));
        return network;
    }

    // lehrer2 denied everything on the projects folder (once).
    void DenyColleagueTheProjectsFolder()
    {
        if (m_colleagueDenied)
            return;
        const TToolResult r = m_dc->Smbcacls({u"--add"_s, u"ACL:SCHULE\\lehrer2:DENIED/0/FULL"_s}, u"/Projekte"_s);
        QVERIFY2(r.Exit == 0, r.Out.constData());
        m_colleagueDenied = true;
    }

    static void ClickProject(TFProjekt& w, const QString& name)
    {
        const QList<QListWidgetItem*> found = w.LBProjekte->findItems(name, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        QTest::mouseClick(w.LBProjekte->viewport(), Qt::LeftButton, {},
                          w.LBProjekte->visualItemRect(found.first()).center());
    }

    QString WriteLocal(const QString& name, int size)
    {
        QFile file(m_dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(size, 'x'));
        return file.fileName();
    }

    QString ShareFolder(const QString& path) const { return m_dc->Folder() + u"/daten/"_s + path; }
    bool GroupExists(const QString& name) const { return !GroupFacts(name).isEmpty(); }
    // The group's manager, description and members as sorted LDIF lines; empty when no group.
    QStringList GroupFacts(const QString& name) const
    {
        const QByteArray ldif = m_dc->Search(m_dc->Base(), u"(sAMAccountName=%1)"_s.arg(name),
                                             {u"managedBy"_s, u"description"_s, u"member"_s});
        // The output has referral comments besides the entry.
        if (!ldif.startsWith("dn: "))
            return {};
        QStringList lines = QString::fromUtf8(ldif).split(u'\n', Qt::SkipEmptyParts);
        lines.removeIf([](const QString& line) { return line.startsWith(u'#'); });
        lines.sort();
        return lines;
    }

    std::unique_ptr<TSambaDc> m_dc;
    QTemporaryDir m_dir;
    bool m_colleagueDenied = false;
};

VELMORA_GUITEST_MAIN(TestWindowSmb)
#include "test_window_smb.moc"
