// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up on a generated school of a few hundred projects, counted: what grows with the number of
// projects must grow with the progress shown, not with the projects themselves.
#include "main/FProjekt.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "platform/network/embedded/Sqlite.h"
#include "settings/Settings.h"
#include "tests/scale/SchoolGenerator.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"

#include <QEvent>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

constexpr int kProjects = 300;

// Counts the paints of a widget and whether the last one came after every record was scanned.
class TPaintCounter : public QObject
{
public:
    TPaintCounter(QWidget* widget, const TProjectList& projects)
        : m_projects(projects)
    {
        widget->installEventFilter(this);
    }
    int Paints = 0;
    bool LastSawAllScanned = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++Paints;
            LastSawAllScanned = m_projects.AllScanned();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const TProjectList& m_projects;
};

} // namespace

class TestStartupCost : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<TEmbeddedBackend> m_network; // kProjects projects
    std::shared_ptr<TEmbeddedBackend> m_twice; // twice as many

    // The main window as the administrator, with the statistics on at the start or off until a test
    // turns them on.
    std::unique_ptr<TFProjekt> OpenWindow(const std::shared_ptr<TEmbeddedBackend>& network, bool statistics)
    {
        ResetSettings();
        QByteArray ini = scale::SchoolIni();
        if (!statistics)
            ini.replace("ShowInfo=true", "ShowInfo=false");
        QFile file(m_dir.filePath(QStringLiteral("Velmora.ini")));
        if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
            return nullptr;
        file.close();
        return std::make_unique<TFProjekt>(network, QStringList(), m_dir.path());
    }

    // The database statements of a start-up with the statistics on, until they are done; 0 when
    // they did not end.
    quint64 StartupStatements(const std::shared_ptr<TEmbeddedBackend>& network)
    {
        const quint64 before = embedded::StatementCount();
        const auto window = OpenWindow(network, true);
        auto* scan = window ? qobject_cast<TFileScanThread*>(window->ScanThread) : nullptr;
        if (!scan || !QTest::qWaitFor([&] { return scan->isFinished(); }, 60'000))
            return 0;
        return embedded::StatementCount() - before;
    }

private slots:
    void initTestCase()
    {
        m_network = CreateEmbeddedNetwork(m_dir.filePath(QStringLiteral("net")), scale::GenerateSchool(kProjects),
                                          scale::AdminUser());
        m_twice = CreateEmbeddedNetwork(m_dir.filePath(QStringLiteral("net2")), scale::GenerateSchool(2 * kProjects),
                                        scale::AdminUser());
    }

    void cleanupTestCase()
    {
        m_network.reset();
        m_twice.reset();
        ResetSettings();
    }

    // The list repaints with the scan's progress, which follows its clock: a clock standing still
    // shows the first and the last entry only, one moving 10 ms an entry every fifth. The last paint
    // shows every record's statistics (the usage marks).
    void scanRepaintsTheListByProgressNotByProject_data()
    {
        QTest::addColumn<qint64>("stepMs");
        QTest::addColumn<int>("maxTicks");
        QTest::newRow("clock standing") << qint64(0) << 2;
        QTest::newRow("10 ms an entry") << qint64(10) << kProjects / 5 + 2;
    }
    void scanRepaintsTheListByProgressNotByProject()
    {
        QFETCH(qint64, stepMs);
        QFETCH(int, maxTicks);
        MessageRecorder messages;
        const auto window = OpenWindow(m_network, false);
        QVERIFY(window);
        QCOMPARE(window->ProjectCount, kProjects);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        auto now = std::make_shared<qint64>(0); // read by the worker only
        window->ScanClock = [now, stepMs] { return *now += stepMs; };
        TPaintCounter counter(window->LBProjekte->viewport(), window->ProjectList);

        window->meProjektInfoClick();
        auto* scan = qobject_cast<TFileScanThread*>(window->ScanThread);
        QVERIFY(scan);
        int ticks = 0;
        connect(scan, &TFileScanThread::Progress, this, [&ticks](const QString&) { ++ticks; });
        QVERIFY(QTest::qWaitFor([&] { return scan->isFinished(); }, 60'000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        QVERIFY(window->ProjectList.AllScanned());
        QVERIFY(ticks >= 2);
        QVERIFY2(ticks <= maxTicks, qPrintable(QString::number(ticks)));
        QVERIFY2(counter.Paints >= 1 && counter.Paints <= ticks + 3, qPrintable(QString::number(counter.Paints)));
        QVERIFY(counter.LastSawAllScanned);
        QVERIFY(messages.texts().isEmpty());
    }

    // The catalogue reads owners, folders, dates and limits per container, not per project, and
    // the statistics read no limit again. What still grows is the owners' short names, asked once
    // per owner: the school's 150 teachers own the first 300 projects and the next 300 alike, so
    // that twice the projects add far less than a statement for each.
    void startupAsksTheDatabaseByContainerNotByProject()
    {
        MessageRecorder messages;
        const quint64 once = StartupStatements(m_network);
        const quint64 twice = StartupStatements(m_twice);

        qInfo("database statements at start-up: %llu for %d projects, %llu for %d", once, kProjects, twice,
              2 * kProjects);
        QVERIFY(once > 0);
        QVERIFY2(twice < once + kProjects / 4, qPrintable(QStringLiteral("%1 -> %2").arg(once).arg(twice)));
        QVERIFY(messages.texts().isEmpty());
    }
};

VELMORA_GUITEST_MAIN(TestStartupCost)
#include "StartupCostTest.moc"
