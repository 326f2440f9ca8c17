// SPDX-License-Identifier: GPL-3.0-or-later
// The wait before a new project's group becomes the trustee of its folder: as long as the backend
// says its directory needs to pass the group on, and no wait (nor its status text) without one.
#include "tests/backends/Suite.h"

#include "main/ProjectOps.h"
#include "platform/network/controls/NWClient.h"
#include "settings/Settings.h"

namespace {

class TrusteeWait : public BackendTest
{
};

TEST_P(TrusteeWait, CreateWaitsAsLongAsTheBackendAsks)
{
    const QString waiting = QStringLiteral("Projekt Mathe_AG wird angelegt … warte auf das Verzeichnis");
    for (const int configured : {0, 1500}) {
        SCOPED_TRACE(configured);
        TRigOptions options;
        options.ReplicationWaitMs = configured;
        TRig& rig = Open(School(), options);
        // The embedded network is one store: what it was given it reads back at once.
        const int expected = GetParam().HasServer ? configured : 0;
        const std::shared_ptr<INetworkBackend> backend = rig.Login(kTeacher);
        EXPECT_EQ(backend->ReplicationWaitMs(), expected);
        TNDK ndk(backend);
        EXPECT_EQ(ndk.AddTrusteeDelayMs, expected);

        ResetSettings();
        TSettings& s = Settings();
        s.ProjectsOU = N("Projekte");
        s.ProjectRoot = QStringLiteral("\\\\SRV1\\DATA\\Projekte");
        s.FolderFlags = QStringLiteral("+DI +RI");
        s.LoginName = ndk.GetLoginName(1);
        s.CanManageProjects = true;
        QList<int> asked;
        QStringList steps;
        CreateProject(
            ndk, QStringLiteral("Mathe_AG"), kTeacher, 0, [&](int ms) { asked << ms; },
            [&](const QString& text) { steps << text; });
        ResetSettings();

        EXPECT_EQ(asked, expected > 0 ? QList<int> {expected} : QList<int> {});
        EXPECT_EQ(steps.contains(waiting), expected > 0) << steps.join(QLatin1Char('|')).toStdString();
        // Waited for or not, the group is the folder's trustee.
        const QString folder = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Mathe_AG");
        EXPECT_EQ(rig.TrusteeRights(folder, N("Projekte\\Mathe_AG")),
                  quint16(NWRightRead | NWRightWrite | NWRightErase | NWRightCreate | NWRightModify | NWRightFileScan));
    }
}

VELMORA_BACKEND_ROWS(TrusteeWait);

} // namespace
