// SPDX-License-Identifier: GPL-3.0-or-later
// What a project folder counts: one tree per row, checked against exact totals.
#include "tests/scan/ScanFixture.h"

#include <QFile>
#include <functional>

namespace {

constexpr qint64 GiB = qint64(1) << 30;

struct TTree
{
    // Builds the tree below the project folder `root`; `restrict` collects folders to close with
    // their rights (applied after building, innermost first).
    std::function<void(const QString& root, QList<QPair<QString, int>>& restrict)> build;
    qint32 folders;
    qint32 files;
    qint64 bytes;
    qint64 newest; // file time expected as LastChange; 0 = none
    bool needsRights = false;
};

struct TRow
{
    const char* name;
    TTree tree;
};

void PrintTo(const TRow& row, std::ostream* os)
{
    *os << row.name;
}

const TRow kRows[] = {
    {"every_rule_at_once",
     {[](const QString& r, QList<QPair<QString, int>>& restrict) {
          MakeFile(r + QStringLiteral("/a.txt"), 100, 1'600'000'000);
          MakeFile(r + QStringLiteral("/.profile"), 7, 1'900'000'000); // dot-file: not counted
          MakeFile(r + QStringLiteral("/.git/config"), 50, 1'950'000'000); // dot-folder with content
          MakeFile(r + QStringLiteral("/.git/objects/ab/cd"), 60, 1'950'000'000);
          MakeFile(r + QStringLiteral("/desktop.ini"), 20, 1'600'000'000); // a system file there
          MakeFile(r + QStringLiteral("/noaccess.bin"), 30, 1'600'000'000);
          QFile::setPermissions(r + QStringLiteral("/noaccess.bin"), {}); // counted: never opened
          MakeFolder(r + QStringLiteral("/empty1"));
          MakeFolder(r + QStringLiteral("/deep/e2/e3"));
          MakeFile(r + QStringLiteral("/docs/sub/subsub/new.txt"), 40, 1'700'000'000); // newest counted
          MakeFile(r + QStringLiteral("/docs/.hidden"), 5, 1'980'000'000);
          MakeFile(r + QStringLiteral("/closed/inside.txt"), 1000, 1'800'000'000);
          restrict.append({r + QStringLiteral("/closed"), 0});
          // Folders' own times are newer than every file and must not count.
          SetTime(r + QStringLiteral("/docs/sub"), 1'990'000'000);
          SetTime(r + QStringLiteral("/deep/e2/e3"), 1'990'000'000);
          SetTime(r, 1'990'000'000);
      },
      8, 4, 190, 1'700'000'000, true}},
    {"only_empty_folders",
     {[](const QString& r, auto&) {
          MakeFolder(r + QStringLiteral("/a/b/c"));
          MakeFolder(r + QStringLiteral("/d"));
          SetTime(r + QStringLiteral("/a/b/c"), 1'700'000'000);
      },
      4, 0, 0, 0}},
    {"empty_project_folder", {[](const QString& r, auto&) { MakeFolder(r); }, 0, 0, 0, 0}},
    {"only_dot_names", {[](const QString& r, auto&) { MakeFile(r + QStringLiteral("/.a/.b/c"), 9); }, 0, 0, 0, 0}},
    // Names are listed but the folder may not be searched: its files cannot be examined and are
    // passed over, its sub-folders are seen by their type and count.
    {"files_that_cannot_be_examined",
     {[](const QString& r, QList<QPair<QString, int>>& restrict) {
          MakeFile(r + QStringLiteral("/ok.txt"), 5, 1'600'000'000);
          MakeFile(r + QStringLiteral("/list/f1"), 10, 1'700'000'000);
          MakeFile(r + QStringLiteral("/list/sub/f2"), 20, 1'700'000'000);
          restrict.append({r + QStringLiteral("/list"), 0444});
      },
      2, 1, 5, 1'600'000'000, true}},
    {"sizes_past_4_GiB",
     {[](const QString& r, auto&) {
          MakeFile(r + QStringLiteral("/big1"), 3 * GiB);
          MakeFile(r + QStringLiteral("/x/big2"), 2 * GiB + 1);
      },
      1, 2, 5 * GiB + 1, 1'600'000'000}},
    // 02:30 summer time is a later local time than 02:10 winter time forty minutes after it.
    {"newest_by_local_time_when_clocks_go_back",
     {[](const QString& r, auto&) {
          MakeFile(r + QStringLiteral("/summer"), 1, 1'729'989'000); // 2024-10-27 02:30 CEST
          MakeFile(r + QStringLiteral("/winter"), 1, 1'729'991'400); // 2024-10-27 02:10 CET
      },
      0, 2, 2, 1'729'989'000}},
    // A link is measured itself and never followed, so it cannot lead out of the project.
    {"links_are_not_followed",
     {[](const QString& r, auto&) {
          MakeFile(r + QStringLiteral("/target"), 4096, 1'600'000'000);
          QFile::link(QStringLiteral("/"), r + QStringLiteral("/root-link"));
          SetTime(r + QStringLiteral("/root-link"), 1'500'000'000);
      },
      0, 2, 4096 + 1, 1'600'000'000}},
};

class CountingRules : public ScanFixture, public ::testing::WithParamInterface<TRow>
{
};

TEST_P(CountingRules, ProjectTotals)
{
    const TTree& tree = GetParam().tree;
    if (tree.needsRights && !PermissionsEnforced())
        GTEST_SKIP() << "folder rights are not enforced for this process";
    QList<QPair<QString, int>> restrict;
    tree.build(Local(QStringLiteral("P")), restrict);
    for (const auto& [path, mode] : restrict)
        Restrict(path, mode);
    const TProjectPtr p = Record(QStringLiteral("P"));

    RunScan({p});

    ASSERT_TRUE(p->IsScanned());
    EXPECT_EQ(p->FolderCount, tree.folders);
    EXPECT_EQ(p->FileCount, tree.files);
    EXPECT_EQ(p->TotalSize, tree.bytes);
    EXPECT_EQ(p->LastChange, tree.newest ? TimeValue(tree.newest) : 0);
}

INSTANTIATE_TEST_SUITE_P(Scan, CountingRules, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TRow>& info) { return std::string(info.param.name); });

} // namespace
