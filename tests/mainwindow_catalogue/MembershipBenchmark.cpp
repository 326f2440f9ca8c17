// SPDX-License-Identifier: GPL-3.0-or-later
// Listing a class of 40 pupils and a member list of 200 members on the embedded network, through
// the member page of the real main window.
#include "directory/ndk_u.h"
#include "main/PageMitglied.h"
#include "tests/mainwindow_catalogue/CatalogueFixture.h"
#include "tests/support/TestEnv.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QTreeWidget>

namespace {

// Builds one directory entry for the embedded network's JSON. The "children" key is added only
// when the array is non-empty, so users and the group get no "children" key.
QJsonObject Object(const QString& name, const QString& cls, const QJsonArray& children = {})
{
    QJsonObject o{{QStringLiteral("name"), name}, {QStringLiteral("class"), cls}};
    if (!children.isEmpty())
        o.insert(QStringLiteral("children"), children);
    return o;
}

// Class 5a with 40 pupils; 10 classes of 20 more pupils each; project Gross with all 200 of those
// and the teacher as members.
QByteArray BigSchool()
{
    QJsonArray classA;
    // The names are zero-padded to two digits, so i = 7 gives "s5a_07" and the class runs from
    // s5a_01 to s5a_40.
    for (int i = 1; i <= 40; ++i)
        classA.append(Object(QStringLiteral("s5a_%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("User")));
    QJsonArray classes{Object(QStringLiteral("5a"), QStringLiteral("Organizational Unit"), classA)};
    // The teacher is the first member, so the list ends with 1 + 10 × 20 = 201 entries, the count
    // that BM_LoadMembersOf200 checks.
    QJsonArray members{QStringLiteral("lehrer1.Lehrer.SCHULE")};
    for (int c = 0; c < 10; ++c) {
        QJsonArray pupils;
        const QString klasse = QStringLiteral("k%1").arg(c);
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("p%1_%2").arg(c).arg(i);
            pupils.append(Object(name, QStringLiteral("User")));
            // Each member name follows the pupil's place in the tree, for example c = 3 and i = 7
            // give "p3_7.k3.Schueler.SCHULE".
            members.append(name + QLatin1Char('.') + klasse + QStringLiteral(".Schueler.SCHULE"));
        }
        classes.append(Object(klasse, QStringLiteral("Organizational Unit"), pupils));
    }
    QJsonObject group = Object(QStringLiteral("Gross"), QStringLiteral("Group"));
    // The owner is lehrer1, the same user the fixture logs in as.
    group.insert(QStringLiteral("attributes"), QJsonObject{{QStringLiteral("Owner"), QStringLiteral("lehrer1.Lehrer.SCHULE")}});
    group.insert(QStringLiteral("members"), members);
    const QJsonArray top{Object(QStringLiteral("SCHULE"), QStringLiteral("Organization"),
        QJsonArray{Object(QStringLiteral("Lehrer"), QStringLiteral("Organizational Unit"),
                       QJsonArray{Object(QStringLiteral("lehrer1"), QStringLiteral("User"))}),
            Object(QStringLiteral("Schueler"), QStringLiteral("Organizational Unit"), classes),
            Object(QStringLiteral("Projekte"), QStringLiteral("Organizational Unit"), QJsonArray{group})})};
    const QJsonObject folder{{QStringLiteral("path"), QStringLiteral("Projekte/Gross")},
        {QStringLiteral("owner"), QStringLiteral("lehrer1.Lehrer.SCHULE")}};
    const QJsonObject volume{{QStringLiteral("name"), QStringLiteral("DATA")}, {QStringLiteral("folders"), QJsonArray{folder}}};
    const QJsonObject server{{QStringLiteral("name"), QStringLiteral("SRV1")}, {QStringLiteral("context"), QStringLiteral("SCHULE")},
        {QStringLiteral("volumes"), QJsonArray{volume}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("tree"), QStringLiteral("NETZ")}, {QStringLiteral("objects"), top},
                             {QStringLiteral("servers"), QJsonArray{server}}})
        .toJson();
}

TWindowFixture& Fixture()
{
    // The window is built once, on the first call, and is then shared by all three benchmarks in
    // the order they run.
    static TWindowFixture f(QStringLiteral("lehrer1.Lehrer.SCHULE"), {QStringLiteral("Schueler.SCHULE")}, BigSchool());
    return f;
}

void BM_ListClassOf40(benchmark::State& state)
{
    TProjMitgliedPage& page = *Fixture().Window->tsProjMitglied;
    // The loop does not stop at a match, so the last item with text "5a" becomes current.
    // Selecting happens before the timing loop, so only tvAuswahlClick is measured.
    for (QTreeWidgetItemIterator it(page.tvAuswahl); *it; ++it) {
        if ((*it)->text(0) == QLatin1String("5a"))
            page.tvAuswahl->setCurrentItem(*it);
    }
    for (auto _ : state)
        page.tvAuswahlClick();
    // The check runs after timing. If the list does not hold exactly 40 entries, the run is
    // reported as an error instead of a time.
    if (page.lbAuswahl->count() != 40)
        state.SkipWithError("class 5a not listed");
}
BENCHMARK(BM_ListClassOf40)->Unit(benchmark::kMillisecond);

void BM_LoadMembersOf200(benchmark::State& state)
{
    TProjMitgliedPage& page = *Fixture().Window->tsProjMitglied;
    for (auto _ : state)
        page.LoadMembers();
    // The check passes only if repeated LoadMembers calls leave exactly 201 entries, that is, if
    // they do not append to earlier results.
    if (page.LBMember->count() != 201)
        state.SkipWithError("members not listed");
}
BENCHMARK(BM_LoadMembersOf200)->Unit(benchmark::kMillisecond);

// A whole project selection: members, details and the buttons.
void BM_SelectProjectOf200(benchmark::State& state)
{
    TFProjekt& w = *Fixture().Window;
    for (auto _ : state)
        w.ShowProjectDetails();
}
BENCHMARK(BM_SelectProjectOf200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // This must be set before QApplication is built, because the platform plugin is chosen during
    // construction. "offscreen" lets the widgets work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    UseGermanLocale();
    QApplication app(argc, argv);
    // QApplication takes argc and argv first and may remove Qt's own options. The benchmark
    // library then parses what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
