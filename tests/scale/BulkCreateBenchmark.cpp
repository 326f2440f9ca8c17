// SPDX-License-Identifier: GPL-3.0-or-later
// The start of a school year: velmora-cli apply creating 200 projects of 25 members each (the
// owner and 24 pupils) from one CSV file, as a school's script runs it, on the embedded network
// and on a throwaway slapd (simple bind, the password on stdin). Every run starts from the same
// freshly seeded network; seeding is not measured. On slapd the requests the run sends are
// counted by a preloaded library (LdapRequestCounter.cpp). AdSmb: the same on a throwaway Samba AD
// DC with the project folders on its share (LDAPS, the password on stdin, no Kerberos ticket); its
// LDAP requests counted as on slapd, its SMB2 requests by smbd.
//
// Three runs each, reported as their mean, median and spread.
//
//   bench_bulk_create [--benchmark_filter=Ldap]
//   tests/support/in-netns.sh bench_bulk_create --benchmark_filter=AdSmb   (the DC: root, a namespace)
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "tests/support/Slapd.h"
#ifdef VELMORA_AD_BENCH
#include "tests/support/SambaDc.h"
#include "tests/support/SmbdRequests.h"
#endif

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr int kProjects = 200;
constexpr int kPupilsPerProject = 24; // with the owner: 25 members
constexpr int kTeachers = 40;
constexpr int kClasses = 20;
constexpr int kClassSize = 30;
const QString kAdmin = QStringLiteral("ADMIN.DIENSTE.SCHULE");

enum TBackend {
    kEmbedded,
    kLdap,
    kAdSmb,
};

QJsonObject Unit(const QString& name, const QJsonArray& children, const QJsonObject& extra = {})
{
    QJsonObject unit = extra;
    unit.insert(QStringLiteral("name"), name);
    unit.insert(QStringLiteral("class"), QStringLiteral("Organizational Unit"));
    unit.insert(QStringLiteral("children"), children);
    return unit;
}

QJsonObject User(const QString& name)
{
    return QJsonObject {{QStringLiteral("name"), name}, {QStringLiteral("class"), QStringLiteral("User")}};
}

QString Teacher(int i)
{
    return QStringLiteral("lehrer%1").arg(i, 2, 10, QLatin1Char('0'));
}

QString Pupil(int n)
{
    return QStringLiteral("s%1.k%2.Schueler.SCHULE").arg(n % kClassSize, 2, 10, QLatin1Char('0')).arg(n / kClassSize);
}

// SCHULE with its administrator, 40 teachers, 20 classes of 30 pupils and an empty projects
// container and folder, the rights as a school sets them.
QByteArray School()
{
    QJsonArray teachers;
    for (int i = 0; i < kTeachers; ++i)
        teachers.append(User(Teacher(i)));
    QJsonArray classes;
    for (int k = 0; k < kClasses; ++k) {
        QJsonArray pupils;
        for (int s = 0; s < kClassSize; ++s)
            pupils.append(User(QStringLiteral("s%1").arg(s, 2, 10, QLatin1Char('0'))));
        classes.append(Unit(QStringLiteral("k%1").arg(k), pupils));
    }
    const QJsonObject school {
        {QStringLiteral("name"), QStringLiteral("SCHULE")},
        {QStringLiteral("class"), QStringLiteral("Organization")},
        {QStringLiteral("entryTrustees"), QJsonObject {{QStringLiteral("DIENSTE.SCHULE"), QStringLiteral("S")}}},
        {QStringLiteral("children"),
         QJsonArray {Unit(QStringLiteral("DIENSTE"), QJsonArray {User(QStringLiteral("ADMIN"))}),
                     Unit(QStringLiteral("Lehrer"), teachers), Unit(QStringLiteral("Schueler"), classes),
                     Unit(QStringLiteral("Projekte"), QJsonArray())}}};
    const QJsonArray folders {
        QJsonObject {
            {QStringLiteral("path"), QString()},
            {QStringLiteral("trustees"), QJsonObject {{QStringLiteral("ADMIN.DIENSTE.SCHULE"), QStringLiteral("S")}}}},
        QJsonObject {{QStringLiteral("path"), QStringLiteral("Projekte")},
                     {QStringLiteral("trustees"),
                      QJsonObject {{QStringLiteral("DIENSTE.SCHULE"), QStringLiteral("RFCA")},
                                   {QStringLiteral("Lehrer.SCHULE"), QStringLiteral("RFCA")}}}}};
    const QJsonObject server {{QStringLiteral("name"), QStringLiteral("SRV1")},
                              {QStringLiteral("context"), QStringLiteral("SCHULE")},
                              {QStringLiteral("volumes"),
                               QJsonArray {QJsonObject {{QStringLiteral("name"), QStringLiteral("DATA")},
                                                        {QStringLiteral("folders"), folders}}}}};
    return QJsonDocument(QJsonObject {{QStringLiteral("tree"), QStringLiteral("NETZ")},
                                      {QStringLiteral("objects"), QJsonArray {school}},
                                      {QStringLiteral("servers"), QJsonArray {server}}})
        .toJson(QJsonDocument::Compact);
}

// Per project a create row (owners in turn) and one add row with 24 pupils of one class or two.
QByteArray Rows()
{
    QByteArray csv = "action;project;owner;space_mb;users\r\n";
    for (int p = 0; p < kProjects; ++p) {
        const QString name = QStringLiteral("P%1").arg(p, 3, 10, QLatin1Char('0'));
        csv += QStringLiteral("create;%1;%2.Lehrer.SCHULE;;\r\n").arg(name, Teacher(p % kTeachers)).toUtf8();
        QStringList pupils;
        for (int i = 0; i < kPupilsPerProject; ++i)
            pupils << Pupil((p * kPupilsPerProject + i) % (kClasses * kClassSize));
        csv += QStringLiteral("add;%1;;;%2\r\n").arg(name, pupils.join(QLatin1Char(' '))).toUtf8();
    }
    return csv;
}

bool Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The client configuration of the run's user; on slapd with the directory section a school's
// workstation has, logging in by simple bind; on the DC with the share as the file servers.
QJsonObject ClientConfig(const TSlapd* server)
{
    QJsonObject client {{QStringLiteral("database"), QStringLiteral("network.sqlite")},
                        {QStringLiteral("volumes"), QStringLiteral("volumes")},
                        {QStringLiteral("seed"), QStringLiteral("school.json")},
                        {QStringLiteral("user"), kAdmin}};
    if (server) {
        const TLdapConfig ldap = server->Config(kAdmin);
        client.insert(QStringLiteral("directory"), QStringLiteral("ldap"));
        client.insert(QStringLiteral("ldap"),
                      QJsonObject {{QStringLiteral("uri"), ldap.Uri},
                                   {QStringLiteral("base"), ldap.Base},
                                   {QStringLiteral("tree"), ldap.Tree},
                                   {QStringLiteral("bind"), QStringLiteral("simple")},
                                   {QStringLiteral("user"), kAdmin},
                                   {QStringLiteral("startTLS"), false},
                                   {QStringLiteral("allowUnencrypted"), true}});
    }
    return client;
}

#ifdef VELMORA_AD_BENCH
QJsonObject ClientConfig(const TSambaDc& dc)
{
    return QJsonObject {
        {QStringLiteral("directory"), QStringLiteral("ldap")},
        {QStringLiteral("fileServer"), QStringLiteral("smb")},
        {QStringLiteral("ldap"),
         QJsonObject {{QStringLiteral("uri"), dc.LdapsUri()},
                      {QStringLiteral("base"), dc.Base()},
                      {QStringLiteral("tree"), dc.Tree()},
                      {QStringLiteral("profile"), QStringLiteral("ad")},
                      {QStringLiteral("bind"), QStringLiteral("simple")},
                      {QStringLiteral("user"), kAdmin},
                      {QStringLiteral("caFile"), dc.CaFile()},
                      {QStringLiteral("startTLS"), false}}},
        {QStringLiteral("smb"),
         QJsonObject {{QStringLiteral("volumes"), QJsonObject {{QStringLiteral("\\\\SRV1\\DATA"), dc.ShareUrl()}}}}}};
}

// The projects folder on the share as a school sets it up (made by an administrator, its staff
// list it and make folders in it), and the run's user one of the domain's administrators: the
// file server lets only a login with SeRestorePrivilege give a folder to its teacher.
bool PrepareShare(const TSambaDc& dc)
{
    const QString admin = dc.Dn(kAdmin);
    return dc.Modify(
               QStringLiteral("dn: CN=Administrators,CN=Builtin,%1\nchangetype: modify\nadd: member\nmember: %2\n")
                   .arg(dc.Base(), admin)
                   .toUtf8())
        == 0
        && dc.Smbclient(QStringLiteral("Administrator"), TSambaDc::AdminPassword(), QStringLiteral("mkdir Projekte"))
               .Exit
        == 0
        && dc.Smbcacls({QStringLiteral("--add"), QStringLiteral("ACL:S-1-5-11:ALLOWED/0/0x001200af")},
                       QStringLiteral("/Projekte"))
               .Exit
        == 0;
}
#endif

void ApplyBulkFile(benchmark::State& state, TBackend backend)
{
    if (backend == kLdap && !TSlapd::Available()) {
        state.SkipWithError("slapd is not installed");
        return;
    }
#ifdef VELMORA_AD_BENCH
    if (backend == kAdSmb && !TSambaDc::Available()) {
        state.SkipWithError(TSambaDc::Unavailable().toUtf8().constData());
        return;
    }
#else
    if (backend == kAdSmb) {
        state.SkipWithError("built without the Samba DC harness");
        return;
    }
#endif
    const QByteArray school = School();
    const QByteArray rows = Rows();
    long requests = 0;
    QMap<QString, qint64> smbRequests; // by kind ("create", ...), "" all
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        std::unique_ptr<TSlapd> server;
        QJsonObject client = ClientConfig(nullptr);
        QString password;
#ifdef VELMORA_AD_BENCH
        std::unique_ptr<TSambaDc> dc;
        std::unique_ptr<TSmbdRequests> smbd;
        TSmbdRequests::TCounts smbBefore;
        if (backend == kAdSmb) {
            dc = std::make_unique<TSambaDc>(school);
            if (!PrepareShare(*dc)) {
                state.SkipWithError("the projects folder cannot be made on the share");
                return;
            }
            client = ClientConfig(*dc);
            password = TSambaDc::Password();
            smbd = std::make_unique<TSmbdRequests>(*dc);
            if (smbd->Available())
                smbBefore = smbd->Settled();
        }
#endif
        if (backend == kLdap) {
            server = std::make_unique<TSlapd>(school);
            client = ClientConfig(server.get());
            password = TSlapd::Password();
        }
        const QString config = dir.filePath(QStringLiteral("velmora-client.json"));
        const QString counted = dir.filePath(QStringLiteral("requests"));
        if (!dir.isValid() || !Write(dir.filePath(QStringLiteral("school.json")), school)
            || !Write(config, QJsonDocument(client).toJson()) || !Write(dir.filePath(QStringLiteral("rows.csv")), rows)
            || !Write(dir.filePath(QStringLiteral("Velmora.ini")),
                      "[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\nOwner=Lehrer.SCHULE\r\n"
                      "Pfad=\\\\SRV1\\DATA\\Projekte\r\nSpaceLimit=0\r\nShowInfo=false\r\n")) {
            state.SkipWithError("the network's files cannot be written");
            return;
        }
        // Seeds the file servers (and on the embedded network the directory); the DC seeded its own.
        if (server) {
            SetLdapPasswordPrompt([](const QString&, const QString&) { return std::optional(TSlapd::Password()); });
            OpenLdapNetwork(config);
            SetLdapPasswordPrompt(nullptr);
        } else if (backend == kEmbedded) {
            OpenEmbeddedNetwork(config);
        }
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_CLIENT_CONFIG"), config);
        if (backend != kEmbedded) {
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELMORA_LDAP_REQUEST_COUNTER));
            env.insert(QStringLiteral("VELMORA_LDAP_REQUEST_COUNT"), counted);
            // A script's run: the password on stdin, no Kerberos ticket.
            env.insert(QStringLiteral("KRB5CCNAME"), QStringLiteral("FILE:") + dir.filePath(QStringLiteral("none")));
        }
        cli.setProcessEnvironment(env);
        cli.setStandardOutputFile(QProcess::nullDevice());
        const QByteArray input = password.isEmpty() ? QByteArray() : (password + QLatin1Char('\n')).toUtf8();
        state.ResumeTiming();

        cli.start(QStringLiteral(VELMORA_CLI),
                  {QStringLiteral("--ini"), dir.filePath(QStringLiteral("Velmora.ini")), QStringLiteral("apply"),
                   dir.filePath(QStringLiteral("rows.csv")), QStringLiteral("--yes")});
        cli.write(input);
        cli.closeWriteChannel();
        const bool ended = cli.waitForFinished(-1);

        state.PauseTiming();
        if (!ended || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
            state.SkipWithError(("apply failed: " + cli.readAllStandardError().left(2000)).constData());
            return;
        }
        if (backend != kEmbedded) {
            QFile count(counted);
            if (!count.open(QIODevice::ReadOnly)) {
                state.SkipWithError("the requests were not counted");
                return;
            }
            requests += count.readAll().trimmed().toLong();
        }
#ifdef VELMORA_AD_BENCH
        if (smbd && smbd->Available())
            for (const auto& [kind, n] : smbd->Since(smbBefore).asKeyValueRange())
                smbRequests[kind] += n;
        smbd.reset();
        dc.reset();
#endif
        server.reset();
        state.ResumeTiming();
    }
    state.counters["projects/s"] = benchmark::Counter(kProjects, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["members/s"]
        = benchmark::Counter(kProjects * (kPupilsPerProject + 1), benchmark::Counter::kIsIterationInvariantRate);
    if (backend != kEmbedded)
        state.counters["requests/project"]
            = benchmark::Counter(static_cast<double>(requests) / kProjects, benchmark::Counter::kAvgIterations);
    // SMB2 requests per project, in all and of each kind.
    for (const auto& [kind, n] : smbRequests.asKeyValueRange())
        state.counters[kind.isEmpty() ? std::string("smb2/project") : "smb2 " + kind.toStdString() + "/project"]
            = benchmark::Counter(static_cast<double>(n) / kProjects, benchmark::Counter::kAvgIterations);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const auto& [name, backend] : {std::pair {"Embedded", kEmbedded}, {"Ldap", kLdap}, {"AdSmb", kAdSmb}})
        benchmark::RegisterBenchmark((std::string("ApplyBulkFile/") + name).c_str(), ApplyBulkFile, backend)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
