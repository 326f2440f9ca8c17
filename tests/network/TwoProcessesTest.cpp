// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fixture.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Two instances changing one network at the same time both keep every change.
TEST(EmbeddedConcurrency, TwoProcessesKeepAllTheirChanges)
{
    TNetworkFixture net;
    constexpr int kCount = 30;
    QProcess first;
    QProcess second;
    // Both writers start before either is waited on, so their writes to the same network.sqlite
    // and volumes can interleave.
    first.start(QStringLiteral(NETWORK_WRITER), {net.Dir.path(), QStringLiteral("A"), QString::number(kCount)});
    second.start(QStringLiteral(NETWORK_WRITER), {net.Dir.path(), QStringLiteral("B"), QString::number(kCount)});
    for (QProcess* p : {&first, &second}) {
        // Each writer gets up to 120 s. On a timeout, ASSERT ends the test and no counts are
        // checked.
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        // On failure, the writer's stderr is shown; it holds the message of any exception that
        // stopped it.
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
    }

    // The filter limits the listing to Group objects, so the folder count is not mixed in.
    net.NDK->SetFilter(QStringLiteral("Group"));
    TNDSList groups;
    net.NDK->ListEntries(kProjects, groups);
    // One group was already in the container before the writers ran, and each writer adds kCount
    // more, so 1 + 2 * 30 = 61.
    EXPECT_EQ(groups.size(), 1 + 2 * kCount);
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < kCount; ++i) {
            const QString name = QLatin1String(prefix) + QString::number(i);
            const QString group = kProjects + QLatin1Char('\\') + name;
            const QString folder = QStringLiteral("\\\\SRV1\\DATA\\Projekte\\") + name;
            EXPECT_EQ(net.NDK->GroupMemberCount(group), 1) << name.toStdString();
            // The writer sets limit i + 1 on its i-th folder, so a lost or swapped update shows up
            // as a wrong number.
            EXPECT_EQ(net.NDK->GetSpaceLimit(folder), i + 1) << name.toStdString();
            // Each writer's backend is logged in as ADMIN.DIENSTE.SCHULE and creates the folders
            // itself, so ADMIN is recorded as their owner.
            EXPECT_EQ(net.NDK->GetFolderOwner(folder), QStringLiteral("NDS:\\\\NETZ\\SCHULE\\DIENSTE\\ADMIN"));
        }
    }
    // The teacher who became a member everywhere gets the group's rights on each folder.
    auto teacher = net.LoginAs(QStringLiteral("lehrer1.Lehrer.SCHULE"));
    // B7 is one of the folders from the second writer; lehrer1 was added to its group by that
    // writer.
    EXPECT_EQ(teacher->EffectiveRights(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\B7")), QStringLiteral("RWCEMFA"));
}

} // namespace
