// SPDX-License-Identifier: GPL-3.0-or-later
// Everyday directory work through the facade, on the embedded network, on a throwaway slapd over
// ldapi and on a throwaway Samba AD DC over LDAPS: adding 30 members to a project, listing a
// class of 40 with the names the member list shows, and the picker opening a container of 2,000
// users.
//
//   bench_directory_ops [--benchmark_filter=Ldap]
//   tests/support/in-netns.sh bench_directory_ops --benchmark_filter=Ad   (the DC: root, a namespace)
#include "directory/ndk_u.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "tests/support/Slapd.h"
#ifdef VELMORA_AD_BENCH
#include "platform/network/ldap/LdapSchema.h"
#include "tests/support/SambaDc.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Pupils in class 5a. ListClass expects exactly this many entries back, and AddThirtyMembers takes
// its kAdded pupils from this class, so kAdded must stay at or below it.
constexpr int kClassSize = 40;
constexpr int kYearSize = 2000;
constexpr int kAdded = 30;

// Builds one user entry of the JSON description. The index i goes into Surname and Given Name, so
// every user has non-empty names, which ListUsers reads back and checks.
QJsonObject User(const QString& name, int i)
{
    return QJsonObject {{QStringLiteral("name"), name},
                        {QStringLiteral("class"), QStringLiteral("User")},
                        {QStringLiteral("attributes"),
                         QJsonObject {{QStringLiteral("Surname"), QStringLiteral("Nachname%1").arg(i)},
                                      {QStringLiteral("Given Name"), QStringLiteral("Vorname%1").arg(i)}}}};
}

QJsonObject Unit(const QString& name, const QJsonArray& children)
{
    return QJsonObject {{QStringLiteral("name"), name},
                        {QStringLiteral("class"), QStringLiteral("Organizational Unit")},
                        {QStringLiteral("children"), children}};
}

// SCHULE with DIENSTE\ADMIN, a class "5a" of 40 pupils, a year "Alle" of 2,000 and the project
// group "Chor" in Projekte, owned by ADMIN.
QByteArray School()
{
    // Names are zero-padded to a fixed width: class pupils k000..k039 (width 3) and year pupils
    // s0000..s1999 (width 4). AddThirtyMembers rebuilds the k names with the same width, so the
    // two must stay in step.
    QJsonArray klasse, year;
    for (int i = 0; i < kClassSize; ++i)
        klasse.append(User(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), i));
    for (int i = 0; i < kYearSize; ++i)
        year.append(User(QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0')), i));
    // ADMIN is both Chor's owner and its only starting member. It is also the user TNetwork
    // connects as, so each AddThirtyMembers iteration starts from a group of one.
    const QString admin = QStringLiteral("ADMIN.DIENSTE.SCHULE");
    const QJsonObject chor {{QStringLiteral("name"), QStringLiteral("Chor")},
                            {QStringLiteral("class"), QStringLiteral("Group")},
                            {QStringLiteral("attributes"), QJsonObject {{QStringLiteral("Owner"), admin}}},
                            {QStringLiteral("members"), QJsonArray {admin}}};
    // SCHULE holds DIENSTE, Schueler (with 5a and Alle) and Projekte (with Chor). The benchmarks'
    // paths kSchool plus "\\Schueler\\5a", "\\Schueler\\Alle" and "\\Projekte\\Chor" depend on
    // this layout.
    const QJsonObject school {
        {QStringLiteral("name"), QStringLiteral("SCHULE")},
        {QStringLiteral("class"), QStringLiteral("Organization")},
        {QStringLiteral("entryTrustees"), QJsonObject {{QStringLiteral("DIENSTE.SCHULE"), QStringLiteral("S")}}},
        {QStringLiteral("children"),
         QJsonArray {Unit(QStringLiteral("DIENSTE"), QJsonArray {User(QStringLiteral("ADMIN"), 0)}),
                     Unit(QStringLiteral("Schueler"),
                          QJsonArray {Unit(QStringLiteral("5a"), klasse), Unit(QStringLiteral("Alle"), year)}),
                     Unit(QStringLiteral("Projekte"), QJsonArray {chor})}}};
    const QJsonObject server {
        {QStringLiteral("name"), QStringLiteral("SRV1")},
        {QStringLiteral("context"), QStringLiteral("SCHULE")},
        {QStringLiteral("volumes"), QJsonArray {QJsonObject {{QStringLiteral("name"), QStringLiteral("DATA")}}}}};
    return QJsonDocument(QJsonObject {{QStringLiteral("tree"), QStringLiteral("NETZ")},
                                      {QStringLiteral("objects"), QJsonArray {school}},
                                      {QStringLiteral("servers"), QJsonArray {server}}})
        .toJson(QJsonDocument::Compact);
}

// The escaped backslashes give NDS:\\NETZ\SCHULE. This is the tree name and organization of
// School(), the base of every path the benchmarks build.
const QString kSchool = QStringLiteral("NDS:\\\\NETZ\\SCHULE");

enum TServer { kEmbedded, kSlapd, kAd };

// Why the server's benchmarks cannot run here; empty when they can.
QString Unavailable(TServer server)
{
    // Every benchmark checks this before calling Network(), so a missing server skips the
    // benchmark rather than trying to build its TNetwork.
    if (server == kSlapd && !TSlapd::Available())
        return QStringLiteral("slapd is not installed");
#ifdef VELMORA_AD_BENCH
    if (server == kAd)
        return TSambaDc::Unavailable();
#else
    if (server == kAd)
        return QStringLiteral("built without Samba");
#endif
    return QString();
}

// One network for all benchmarks of a backend: made once, since seeding is not what is measured.
struct TNetwork
{
    // The embedded branch returns before Ldap is set, so a null Ldap marks the embedded network.
    // Requests and ReportRequests rely on that.
    explicit TNetwork(TServer server)
    {
        const QByteArray description = School();
        if (server == kEmbedded) {
            NDK = std::make_unique<TNDK>(
                CreateEmbeddedNetwork(Dir.path(), description, QStringLiteral("ADMIN.DIENSTE.SCHULE")));
            return;
        }
        TLdapConfig config;
        QString password;
        if (server == kSlapd) {
            TSlapdOptions options;
            options.ExternalUser = QStringLiteral("ADMIN.DIENSTE.SCHULE");
            Server = std::make_unique<TSlapd>(description, options);
            config.Uri = Server->LdapiUri();
            config.Base = Server->Base();
            config.Tree = Server->Tree();
            config.Bind = TLdapConfig::TBind::External;
        } else {
#ifdef VELMORA_AD_BENCH
            Dc = std::make_unique<TSambaDc>(description);
            config.Uri = Dc->LdapsUri();
            config.Base = Dc->Base();
            config.Tree = Dc->Tree();
            config.Bind = TLdapConfig::TBind::Simple;
            config.User = QStringLiteral("ADMIN.DIENSTE.SCHULE");
            config.CaFile = Dc->CaFile();
            config.Schema = *TLdapSchema::Profile(QStringLiteral("ad"));
            password = TSambaDc::Password();
#endif
        }
        // The LDAP backends also get an embedded store in the temporary directory, seeded from the
        // same description. It is handed to CreateLdapNetwork together with the config.
        auto store = std::make_shared<embedded::TEmbeddedStore>(Dir.filePath(QStringLiteral("network.sqlite")),
                                                                Dir.filePath(QStringLiteral("volumes")), description);
        Ldap = CreateLdapNetwork(config, store, password);
        NDK = std::make_unique<TNDK>(Ldap);
    }
    // Dir is declared first, so it is destroyed last, after Server, Ldap and NDK. The files it
    // holds outlive everything that uses them.
    QTemporaryDir Dir;
    std::unique_ptr<TSlapd> Server;
#ifdef VELMORA_AD_BENCH
    std::unique_ptr<TSambaDc> Dc;
#endif
    std::shared_ptr<TLdapBackend> Ldap;
    std::unique_ptr<TNDK> NDK;
};

// Function-local statics build each backend on its first call only and keep it for the rest of the
// process. A backend excluded by the filter is never started. The first call comes before a
// benchmark's timed loop, so seeding is not measured.
TNetwork& Network(TServer server)
{
    static TNetwork embedded(kEmbedded);
    if (server == kEmbedded)
        return embedded;
    if (server == kSlapd) {
        static TNetwork slapd(kSlapd);
        return slapd;
    }
    static TNetwork dc(kAd);
    return dc;
}

// Reads the counters and then resets them, so each call returns the requests since the previous
// call. Calls whose result is discarded just zero the count. On the embedded network it always
// returns 0.
int Requests(TNetwork& net)
{
    if (!net.Ldap)
        return 0;
    const TLdapStats s = net.Ldap->Stats();
    net.Ldap->ResetStats();
    return s.Pages + s.Adds + s.Modifies + s.Deletes + s.Binds;
}

// Directory requests per iteration; absent on the embedded network, which sends none.
void ReportRequests(benchmark::State& state, TNetwork& net, int total)
{
    // kAvgIterations divides the total by the iteration count. For example, 90 requests over 3
    // iterations is reported as 30.
    if (net.Ldap)
        state.counters["requests"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

void AddThirtyMembers(benchmark::State& state, TServer server)
{
    if (const QString why = Unavailable(server); !why.isEmpty()) {
        state.SkipWithError(qPrintable(why));
        return;
    }
    TNetwork& net = Network(server);
    const QString group = kSchool + QStringLiteral("\\Projekte\\Chor");
    QStringList pupils;
    for (int i = 0; i < kAdded; ++i)
        pupils.append(kSchool + QStringLiteral("\\Schueler\\5a\\k%1").arg(i, 3, 10, QLatin1Char('0')));
    // Discards requests sent before the loop, such as those of an earlier benchmark on the same
    // shared network.
    Requests(net);
    int total = 0;
    // Only the 30 adds are timed. The removals run with timing paused and return Chor to ADMIN
    // alone, so every iteration adds the same 30 new members. The Requests call after them drops
    // the removals' requests from the total.
    for (auto _ : state) {
        for (const QString& pupil : pupils)
            net.NDK->AddGroupMember(group, pupil);
        state.PauseTiming();
        total += Requests(net);
        for (const QString& pupil : pupils)
            net.NDK->RemoveGroupMember(group, pupil);
        Requests(net);
        state.ResumeTiming();
    }
    ReportRequests(state, net, total);
}

// What the member page does for a container: list its users, then read each one's names.
void ListUsers(benchmark::State& state, TServer server, const QString& container, int expected)
{
    if (const QString why = Unavailable(server); !why.isEmpty()) {
        state.SkipWithError(qPrintable(why));
        return;
    }
    TNetwork& net = Network(server);
    Requests(net);
    for (auto _ : state) {
        // A fresh list is made each iteration. The filter is set each time before listing, so the
        // listing returns only entries of class User.
        TNDSList list;
        net.NDK->SetFilter(QStringLiteral("User"));
        net.NDK->ListEntries(container, list);
        QString names;
        // Each user costs two field reads after the listing: 80 reads for the class of 40, 4,000
        // for the year.
        for (const TNDSItem& item : list)
            names += net.NDK->GetFieldValue(item.Object.EntryName, QStringLiteral("Surname"))
                + net.NDK->GetFieldValue(item.Object.EntryName, QStringLiteral("Given Name"));
        // The entry count must equal the container's size, and at least one name must come back.
        // Otherwise the run is marked as an error rather than reported as a timing.
        if (list.size() != expected || names.isEmpty())
            state.SkipWithError("wrong listing");
        benchmark::DoNotOptimize(names);
    }
    // No reset happens inside the loop, so this is the sum over all iterations since the reset
    // before it. ReportRequests then averages it.
    ReportRequests(state, net, Requests(net));
}

void ListClass(benchmark::State& state, TServer server)
{
    ListUsers(state, server, kSchool + QStringLiteral("\\Schueler\\5a"), kClassSize);
}

void OpenYear(benchmark::State& state, TServer server)
{
    ListUsers(state, server, kSchool + QStringLiteral("\\Schueler\\Alle"), kYearSize);
}

} // namespace

// Each operation is registered once per backend. The suffix Embedded, Ldap or Ad is what
// --benchmark_filter matches, so =Ldap runs only the slapd ones.
BENCHMARK_CAPTURE(AddThirtyMembers, Embedded, kEmbedded)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddThirtyMembers, Ldap, kSlapd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddThirtyMembers, Ad, kAd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ListClass, Embedded, kEmbedded)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ListClass, Ldap, kSlapd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ListClass, Ad, kAd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenYear, Embedded, kEmbedded)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenYear, Ldap, kSlapd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenYear, Ad, kAd)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The application object exists before the benchmark flags are parsed and before any TNetwork
    // is built, and it lasts the whole run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
