// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/Catalogue.h"
#include "platform/core/Errors.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <ostream>
#include <thread>

namespace {

// Checks the project catalogue from outside: who may see a project, the info text shown for one
// project, and how the project list sorts, finds, checks its bounds and shares records with a
// scanning thread. The row-driven suites take their cases through GetParam and name each generated
// test after its row's name, so a failure names the case. Scanned builds a record already marked
// as scanned, and InfoLines splits the info text at carriage returns, so expectations compare
// whole lines at fixed indexes.
const QString kLehrer1 = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer1");

struct TVisibilityRow
{
    const char* name;
    QString owner;
    QString login;
    bool administrator;
    bool visible;
};

// Google Test prints a parameter through this overload; only the row's name is printed, not the
// QStrings.
void PrintTo(const TVisibilityRow& row, std::ostream* os)
{
    *os << row.name;
}

class VisibilityTest : public ::testing::TestWithParam<TVisibilityRow>
{
};

TEST_P(VisibilityTest, OwnerOrAdministrator)
{
    const TVisibilityRow& row = GetParam();
    EXPECT_EQ(IsProjectVisibleTo(row.owner, row.login, row.administrator), row.visible);
}

// Who administers is decided once at start-up (by the name or the administrators' group); the name
// itself counts no more here.
const QString kSekretariat = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Verwaltung\\sekretariat");

// The rows pin the rule: owner and login match ignoring letter case but as whole strings (a login
// with one letter more fails), the administrator flag alone opens any project, "ADMIN" inside a
// login counts for nothing, and a project without an owner is hidden from a plain teacher but
// shown when the login is empty too.
INSTANTIATE_TEST_SUITE_P(
    Rows, VisibilityTest,
    ::testing::Values(TVisibilityRow {"owner", kLehrer1, kLehrer1, false, true},
                      TVisibilityRow {"owner_other_case", QStringLiteral("NDS:\\\\netz\\schule\\LEHRER\\Lehrer1"),
                                      kLehrer1, false, true},
                      TVisibilityRow {"other_teacher", kLehrer1,
                                      QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer2"), false, false},
                      TVisibilityRow {"owner_prefix_only", kLehrer1, kLehrer1 + QStringLiteral("x"), false, false},
                      TVisibilityRow {"administrator", kLehrer1, kSekretariat, true, true},
                      TVisibilityRow {"administrator_no_owner", QString(), kSekretariat, true, true},
                      TVisibilityRow {"admin_in_name_only", kLehrer1, QStringLiteral("NDS:\\\\ADMINNETZ\\SCHULE\\x"),
                                      false, false},
                      TVisibilityRow {"no_owner_teacher", QString(), kLehrer1, false, false},
                      TVisibilityRow {"no_owner_no_login", QString(), QString(), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// SetScanned is called only after the statistics are written; NotScannedOrMissingAsksToWait shows
// that a record with figures but without this mark still gets the waiting text.
TProjectPtr Scanned(qint64 totalSize, int folders, int files, TDateTime lastChange, int limitKB)
{
    auto p = std::make_shared<TProject>();
    p->Name = QStringLiteral("Chor");
    p->TotalSize = totalSize;
    p->FolderCount = folders;
    p->FileCount = files;
    p->LastChange = lastChange;
    p->SpaceLimitKB = limitKB;
    p->SetScanned();
    return p;
}

// The fixed name, creation line, owner line and member count 2 give a twelve-line text in which
// index 6 is the size, 10 the last change and 11 the space limit.
QStringList InfoLines(const TProject* p)
{
    return ProjectInfoText(QStringLiteral("Chor"), QStringLiteral("angelegt am 01.09.2025"),
        QStringLiteral("Projekteigentümer lehrer1"), 2, p)
        .split(QLatin1Char('\r'));
}

// Expected both for an unscanned record and for a null pointer; the empty string is the blank line
// between the two sentences.
const QStringList kWait = {QStringLiteral("Berechnungen für dieses Projekt"),
    QStringLiteral("sind noch nicht abgeschlossen"), QString(), QStringLiteral("warten Sie das Ende der Berechnungen"),
    QStringLiteral("ab und rufen Sie die Info später ab.")};

class InfoTextTest : public ::testing::Test
{
protected:
    void SetUp() override { UseGermanLocale(); }
};

TEST_F(InfoTextTest, WholeMessage)
{
    const TDateTime lastChange = ToTDateTime(QDateTime(QDate(2025, 10, 3), QTime(12, 0)));
    // 5 * 1048576 + 524288 bytes is 5.5 MiB, shown as "5,50 MByte"; the limit of 5 * 1024 KB is
    // shown as "5 MByte".
    const auto p = Scanned(5 * 1048576 + 524288, 3, 12, lastChange, 5 * 1024);
    const QStringList expected = {QStringLiteral("Projekt Chor"), QString(), QStringLiteral("angelegt am 01.09.2025"),
        QStringLiteral("Projekteigentümer lehrer1"), QStringLiteral("2 Mitglieder"), QString(),
        QStringLiteral("5,50 MByte"), QStringLiteral("in 3 Unterverzeichnissen"), QStringLiteral("mit 12 Dateien"),
        QString(), QStringLiteral("letzte Änderung am 03.10.2025"), QStringLiteral("Platzbeschränkung: 5 MByte")};
    EXPECT_EQ(InfoLines(p.get()), expected);
}

// A German program writes German dates and numbers whatever the system's language is.
class InfoTextForeignLocaleTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(InfoTextForeignLocaleTest, StaysGerman)
{
    // The foreign locale is held for the whole test body, so the size and date lines below are
    // formatted under it.
    const TForeignLocale foreign(QString::fromLatin1(GetParam()));
    const TDateTime lastChange = ToTDateTime(QDateTime(QDate(2025, 10, 3), QTime(12, 0)));
    const QStringList lines = InfoLines(Scanned(5 * 1048576 + 524288, 3, 12, lastChange, 5 * 1024).get());
    EXPECT_EQ(lines.value(6), QStringLiteral("5,50 MByte"));
    EXPECT_EQ(lines.value(10), QStringLiteral("letzte Änderung am 03.10.2025"));
}

INSTANTIATE_TEST_SUITE_P(Locales, InfoTextForeignLocaleTest, ::testing::Values("C", "en_US", "en_GB"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(InfoTextTest, NotScannedOrMissingAsksToWait)
{
    auto p = std::make_shared<TProject>();
    p->TotalSize = 4711; // statistics written but not published yet
    EXPECT_EQ(InfoLines(p.get()), kWait);
    EXPECT_EQ(InfoLines(nullptr), kWait);
}

struct TSizeRow
{
    const char* name;
    qint64 bytes;
    QString shown;
};

void PrintTo(const TSizeRow& row, std::ostream* os)
{
    *os << row.name;
}

class SizeLineTest : public ::testing::TestWithParam<TSizeRow>
{
protected:
    void SetUp() override { UseGermanLocale(); }
};

TEST_P(SizeLineTest, ByteOrMByte)
{
    const auto p = Scanned(GetParam().bytes, 0, 1, 45000, 0);
    EXPECT_EQ(InfoLines(p.get()).value(6), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Rows, SizeLineTest,
    ::testing::Values(TSizeRow{"empty", 0, QStringLiteral("0 Byte")},
        TSizeRow{"exactly_a_million", 1000000, QStringLiteral("1000000 Byte")},
        TSizeRow{"one_more", 1000001, QStringLiteral("0,95 MByte")},
        // No thousands separator, and past the 32-bit range.
        TSizeRow{"three_gib", 3LL * 1024 * 1048576, QStringLiteral("3072,00 MByte")},
        TSizeRow{"just_past_2gib", 2147483648LL, QStringLiteral("2048,00 MByte")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InfoTextTest, NoFilesNoLimit)
{
    const auto p = Scanned(0, 2, 0, 0, 0);
    const QStringList lines = InfoLines(p.get());
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.at(10), QString());
    EXPECT_EQ(lines.at(11), QStringLiteral("keine Platzbeschränkung"));
}

TEST_F(InfoTextTest, LimitBelowOneMegabyteShowsZero)
{
    // As the space label: whole megabytes, rounded down.
    const auto p = Scanned(0, 0, 0, 0, 1023);
    // 1023 KB divided by 1024 is 0.999, rounded down to 0.
    EXPECT_EQ(InfoLines(p.get()).at(11), QStringLiteral("Platzbeschränkung: 0 MByte"));
}

TProjectPtr Named(const QString& name)
{
    // A bare record with only a name, never marked as scanned.
    auto p = std::make_shared<TProject>();
    p->Name = name;
    return p;
}

QStringList Names(const TProjectList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.At(i)->Name;
    return names;
}

TEST(ProjectListTest, SortsIgnoringCaseAndFindsIgnoringCase)
{
    TProjectList list;
    // Add inserts in case-insensitive order, so the list comes out sorted whatever order the names
    // go in.
    for (const char* name : {"Theater", "kunst", "Chor", "ag_Robotik", "Ohne"})
        list.Add(Named(QLatin1String(name)));
    EXPECT_EQ(Names(list), QStringList({QStringLiteral("ag_Robotik"), QStringLiteral("Chor"), QStringLiteral("kunst"),
                               QStringLiteral("Ohne"), QStringLiteral("Theater")}));
    EXPECT_EQ(list.IndexOf(QStringLiteral("KUNST")), 2);
    EXPECT_EQ(list.Find(QStringLiteral("chor"))->Name, QStringLiteral("Chor"));
    EXPECT_EQ(list.Find(QStringLiteral("Fehlt")), nullptr);
    // "Band" sorts between "ag_Robotik" and "Chor", so Add returns its position, 1.
    EXPECT_EQ(list.Add(Named(QStringLiteral("Band"))), 1);
}

TEST(ProjectListTest, IndexOutsideRangeRaises)
{
    TProjectList list;
    list.Add(Named(QStringLiteral("Chor")));
    // With one record, index 1 is one past the end and -1 is below the start; At and Delete both
    // raise ERangeError for either.
    EXPECT_THROW(list.At(1), ERangeError);
    EXPECT_THROW(list.At(-1), ERangeError);
    EXPECT_THROW(list.Delete(1), ERangeError);
}

TEST(ProjectListTest, AllScannedOnEmptyAndPartial)
{
    TProjectList list;
    // An empty list counts as fully scanned.
    EXPECT_TRUE(list.AllScanned());
    list.Add(Named(QStringLiteral("Chor")));
    list.Add(Named(QStringLiteral("Theater")));
    list.At(0)->SetScanned();
    EXPECT_FALSE(list.AllScanned());
    list.At(1)->SetScanned();
    EXPECT_TRUE(list.AllScanned());
}

// A scan holding a snapshot keeps writing into records that the main thread removes meanwhile.
TEST(ProjectListTest, SnapshotRecordsOutliveRemoval)
{
    TProjectList list;
    for (int i = 0; i < 50; ++i)
        list.Add(Named(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'))));
    // The snapshot holds its own shared pointers, so each record stays alive after Delete removes
    // it from the list.
    const QList<TProjectPtr> snapshot = list.Snapshot();
    std::thread scan([&snapshot] {
        for (const TProjectPtr& p : snapshot) {
            if (!p->ClaimForScan())
                continue;
            p->FileCount = 7;
            // Five billion does not fit in 32 bits, so the check below also shows the 64-bit size
            // survives the write.
            p->TotalSize = 5'000'000'000LL;
            p->SetScanned();
        }
    });
    // Runs while the scan thread is writing, emptying the list under it.
    while (list.Count() > 0)
        list.Delete(0);
    // "Neu" is not in the snapshot, so the scan never reaches it and it stays unscanned at index
    // 0.
    list.Add(Named(QStringLiteral("Neu")));
    scan.join();
    for (const TProjectPtr& p : snapshot) {
        ASSERT_TRUE(p->IsScanned());
        EXPECT_EQ(p->TotalSize, 5'000'000'000LL);
    }
    EXPECT_FALSE(list.At(0)->IsScanned());
}

TEST(ProjectListTest, OnlyOneScanClaimsARecord)
{
    auto p = Named(QStringLiteral("Chor"));
    // The first claim wins; any later claim on the same record returns false, so two scans never
    // write into one record.
    EXPECT_TRUE(p->ClaimForScan());
    EXPECT_FALSE(p->ClaimForScan());
}

} // namespace
