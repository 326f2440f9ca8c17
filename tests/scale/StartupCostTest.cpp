// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up on a generated school of a few hundred projects, counted: what grows with the number of
// projects must grow with the progress shown, not with the projects themselves.
#include "main/FProjekt.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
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
    std::shared_ptr<TEmbeddedBackend> m_network;

    // The main window as the administrator, statistics off until a test turns them on.
    std::unique_ptr<TFProjekt> OpenWindow()
    {
        ResetSettings();
        return std::make_unique<TFProjekt>(m_network, QStringList(), m_dir.path());
    }

private slots:
    void initTestCase()
    {
        QByteArray ini = scale::SchoolIni();
        ini.replace("ShowInfo=true", "ShowInfo=false");
        QFile file(m_dir.filePath(QStringLiteral("Velmora.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(ini) == ini.size());
        file.close();
        m_network = CreateEmbeddedNetwork(m_dir.filePath(QStringLiteral("net")), scale::GenerateSchool(kProjects),
                                          scale::AdminUser());
    }

    void cleanupTestCase()
    {
        m_network.reset();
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
        const auto window = OpenWindow();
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
};

VELMORA_GUITEST_MAIN(TestStartupCost)
#include "StartupCostTest.moc"
