// SPDX-License-Identifier: GPL-3.0-or-later
// The requests the command line and the window send to a directory server for a generated school:
// a school of twice the projects may need only the extra pages of the projects container's
// searches, never a request per project or per owner. Counted, not timed.
#include "directory/ndk_u.h"
#include "main/FProjekt.h"
#include "platform/network/embedded/EmbeddedStore.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "settings/Settings.h"
#include "tests/scale/SchoolGenerator.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/Slapd.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
extern "C" void __asan_init();
#endif

namespace {

// Small pages, so that the pages a larger school adds are seen.
constexpr int kPageSize = 50;

int Pages(int entries)
{
    return entries / kPageSize + 1;
}

// The request counter preloaded into velmora-cli; under AddressSanitizer behind its runtime, which
// must come first in a process's libraries.
QString CounterPreload()
{
    QString preload = QStringLiteral(VELMORA_LDAP_REQUEST_COUNTER);
#if defined(__SANITIZE_ADDRESS__)
    Dl_info runtime {};
    if (dladdr(reinterpret_cast<void*>(&__asan_init), &runtime) && runtime.dli_fname)
        preload.prepend(QString::fromLocal8Bit(runtime.dli_fname) + QLatin1Char(':'));
#endif
    return preload;
}

// A generated school on a throwaway slapd with the file servers of an embedded store beside it,
// the administrator logged in by SASL EXTERNAL over ldapi.
class TLdapSchool
{
public:
    explicit TLdapSchool(int projects)
        : m_projects(projects)
        , m_description(scale::GenerateSchool(projects))
        , m_slapd(m_description, Options())
    {
        Write(QStringLiteral("Velmora.ini"), scale::SchoolIni());
        Write(QStringLiteral("school.json"), m_description);
        const QJsonObject config {{QStringLiteral("database"), QStringLiteral("network.sqlite")},
                                  {QStringLiteral("volumes"), QStringLiteral("volumes")},
                                  {QStringLiteral("seed"), QStringLiteral("school.json")},
                                  {QStringLiteral("directory"), QStringLiteral("ldap")},
                                  {QStringLiteral("ldap"),
                                   QJsonObject {{QStringLiteral("uri"), m_slapd.LdapiUri()},
                                                {QStringLiteral("base"), m_slapd.Base()},
                                                {QStringLiteral("tree"), m_slapd.Tree()},
                                                {QStringLiteral("bind"), QStringLiteral("external")},
                                                {QStringLiteral("pageSize"), kPageSize}}}};
        Write(QStringLiteral("client.json"), QJsonDocument(config).toJson());
    }

    int Projects() const { return m_projects; }
    QString Folder() const { return m_dir.path(); }
    QString ClientConfig() const { return m_dir.filePath(QStringLiteral("client.json")); }

    // The requests of one velmora-cli run (searches by page, adds, modifies, deletes, binds); -1
    // when it failed.
    int CliRequests(const QStringList& arguments) const
    {
        const QString counted = m_dir.filePath(QStringLiteral("requests"));
        QFile::remove(counted);
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_CLIENT_CONFIG"), ClientConfig());
        env.insert(QStringLiteral("LD_PRELOAD"), CounterPreload());
        env.insert(QStringLiteral("VELMORA_LDAP_REQUEST_COUNT"), counted);
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(VELMORA_CLI),
                  QStringList {QStringLiteral("--ini"), m_dir.filePath(QStringLiteral("Velmora.ini"))} + arguments);
        cli.closeWriteChannel();
        if (!cli.waitForFinished(300000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
            qWarning("velmora-cli %s: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                     cli.readAllStandardError().constData());
            return -1;
        }
        QFile file(counted);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        return file.readAll().trimmed().toInt();
    }

    // A session of this process as the window opens it.
    std::shared_ptr<TLdapBackend> Open() const
    {
        auto store = std::make_shared<embedded::TEmbeddedStore>(
            m_dir.filePath(QStringLiteral("network.sqlite")), m_dir.filePath(QStringLiteral("volumes")), m_description);
        TLdapConfig config;
        config.Uri = m_slapd.LdapiUri();
        config.Base = m_slapd.Base();
        config.Tree = m_slapd.Tree();
        config.Bind = TLdapConfig::TBind::External;
        config.PageSize = kPageSize;
        return CreateLdapNetwork(config, store);
    }

private:
    static TSlapdOptions Options()
    {
        TSlapdOptions options;
        options.ExternalUser = scale::AdminUser();
        return options;
    }

    void Write(const QString& name, const QByteArray& content)
    {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    int m_projects;
    QTemporaryDir m_dir;
    QByteArray m_description;
    TSlapd m_slapd;
};

// apply of `projects` new projects "Neu1"..., each a create row owned by a teacher and an add row
// with ten pupils of the first class.
QStringList ApplyArguments(const TLdapSchool& school, int projects)
{
    QByteArray csv = "action;project;owner;space_mb;users\r\n";
    for (int p = 1; p <= projects; ++p) {
        QStringList pupils;
        for (int i = 0; i < 10; ++i)
            pupils << QStringLiteral("s%1.5a.Schueler.SCHULE").arg(1 + (p + i) % 33, 4, 10, QLatin1Char('0'));
        csv += QStringLiteral("create;Neu%1;l%2.Lehrer.SCHULE;;\r\nadd;Neu%1;;;%3\r\n")
                   .arg(p)
                   .arg(1 + p % 3, 3, 10, QLatin1Char('0'))
                   .arg(pupils.join(QLatin1Char(' ')))
                   .toUtf8();
    }
    const QString rows = school.Folder() + QStringLiteral("/rows.csv");
    QFile file(rows);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
        return {};
    return {QStringLiteral("apply"), rows, QStringLiteral("--yes")};
}

int Requests(const TLdapStats& s)
{
    return s.Pages + s.Adds + s.Modifies + s.Deletes + s.Binds;
}

// The window started on the school until its statistics are done: the requests from the start.
int WindowRequests(const TLdapSchool& school)
{
    const std::shared_ptr<TLdapBackend> network = school.Open();
    network->ResetStats();
    MessageRecorder messages;
    {
        TFProjekt window(network, QStringList(), school.Folder());
        window.show();
        if (!QTest::qWaitFor([] { return Settings().ScanFinished.load(); }, 300000))
            return -1;
        if (window.ProjectCount != school.Projects() || !window.ProjectList.AllScanned())
            return -1;
    }
    for (const auto& shown : messages.shown())
        qWarning("message: %s", qPrintable(shown.text));
    return messages.shown().isEmpty() ? Requests(network->Stats()) : -1;
}

// The requests of the larger run are at most those of the smaller plus extra; the figures are shown.
void VerifyGrowth(int smaller, int requests, int larger, int largerRequests, int extra,
                  const QString& what = QStringLiteral("projects"))
{
    const QString figures = QStringLiteral("%1 %6: %2 requests, %3 %6: %4 (allowed %5)")
                                .arg(smaller)
                                .arg(requests)
                                .arg(larger)
                                .arg(largerRequests)
                                .arg(requests + extra)
                                .arg(what);
    qInfo("%s", qPrintable(figures));
    QVERIFY(requests > 0);
    QVERIFY2(largerRequests > 0 && largerRequests <= requests + extra, qPrintable(figures));
}

} // namespace

class RequestCountTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!TSlapd::Available())
            QSKIP("slapd is not installed");
    }

    void cliRequestsPerContainer_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Paged searches of the projects container: the start's look for interrupted creates, the
        // listing, the members, and the report's own listing.
        QTest::addColumn<int>("searches");
        QTest::newRow("list") << QStringList {QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")}
                              << 3;
        QTest::newRow("list --no-stats") << QStringList {QStringLiteral("list"), QStringLiteral("--no-stats")} << 3;
        QTest::newRow("report") << QStringList {QStringLiteral("report"), QStringLiteral("--format"),
                                                QStringLiteral("csv")}
                                << 4;
    }

    // The second start of each school is counted: the first seeds the file servers.
    void cliRequestsPerContainer()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, searches);
        const TLdapSchool small(150);
        const TLdapSchool large(300);
        QVERIFY(small.CliRequests(arguments) > 0);
        QVERIFY(large.CliRequests(arguments) > 0);
        const int n = small.CliRequests(arguments);
        const int twice = large.CliRequests(arguments);
        VerifyGrowth(small.Projects(), n, large.Projects(), twice,
                     searches * (Pages(large.Projects()) - Pages(small.Projects())));
    }

    // Each project of an apply is one add carrying its owner, marker and members, and the modify of
    // its final description; its members are found from one listing of their class.
    void applyRequestsPerProject()
    {
        const TLdapSchool small(10);
        const TLdapSchool large(10);
        const int k = 15;
        QVERIFY(small.CliRequests({QStringLiteral("list"), QStringLiteral("--no-stats")}) > 0);
        QVERIFY(large.CliRequests({QStringLiteral("list"), QStringLiteral("--no-stats")}) > 0);
        const int n = small.CliRequests(ApplyArguments(small, k));
        const int twice = large.CliRequests(ApplyArguments(large, 2 * k));
        VerifyGrowth(k, n, 2 * k, twice, 2 * k);
        // The members are there, the owner among them.
        const std::shared_ptr<TLdapBackend> network = large.Open();
        TNDK ndk(network);
        const QHash<QString, QStringList> members
            = ndk.GroupMembers(QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Projekte"));
        const QStringList made = members.value(QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Projekte\\Neu%1").arg(2 * k));
        QCOMPARE(made.size(), 11);
        QVERIFY(made.contains(QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Lehrer\\l001"), Qt::CaseInsensitive));
    }

    // members add writes its new members in one modify, found from one listing of their class.
    void membersAddIsOneChange()
    {
        const TLdapSchool school(10);
        const QStringList create {QStringLiteral("create"), QStringLiteral("--owner=l001.Lehrer.SCHULE"),
                                  QStringLiteral("--yes"), QStringLiteral("--")};
        QVERIFY(school.CliRequests(create + QStringList {QStringLiteral("NeuA")}) > 0);
        QVERIFY(school.CliRequests(create + QStringList {QStringLiteral("NeuB")}) > 0);
        const auto add = [&](const QString& project, int pupils) {
            QStringList arguments {QStringLiteral("members"), QStringLiteral("--"), QStringLiteral("add"), project};
            for (int p = 1; p <= pupils; ++p)
                arguments << QStringLiteral("s%1.5a.Schueler.SCHULE").arg(p, 4, 10, QLatin1Char('0'));
            return school.CliRequests(arguments);
        };
        const int five = add(QStringLiteral("NeuA"), 5);
        const int ten = add(QStringLiteral("NeuB"), 10);
        VerifyGrowth(5, five, 10, ten, 0, QStringLiteral("members"));
        TNDK ndk(school.Open());
        TNDSList members;
        ndk.ListGroupMembers(QStringLiteral("NDS:\\\\SCHULNETZ\\SCHULE\\Projekte\\NeuB"), members);
        QCOMPARE(members.size(), 11);
    }

    void windowRequestsPerContainer()
    {
        const TLdapSchool small(150);
        const TLdapSchool large(300);
        // The first start of each seeds the file servers.
        small.Open();
        large.Open();
        const int n = WindowRequests(small);
        const int twice = WindowRequests(large);
        VerifyGrowth(small.Projects(), n, large.Projects(), twice,
                     2 * (Pages(large.Projects()) - Pages(small.Projects())));
    }
};

VELMORA_GUITEST_MAIN(RequestCountTest)
#include "RequestCountTest.moc"
