// SPDX-License-Identifier: GPL-3.0-or-later
// Cell texts of the project list and the member list.
#include "lists/MemberRows.h"
#include "lists/ProjectRows.h"
#include "main/Catalogue.h"
#include "tests/support/TestEnv.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {
// Converts from UTF-8, so that the umlauts in the literals compare correctly.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

TDateTime Day(int y, int m, int d)
{
    // A fixed time of 10:30; the expected texts show only the day, never the time.
    return ToTDateTime(QDateTime(QDate(y, m, d), QTime(10, 30)));
}

struct ProjectCase
{
    const char* name;
    qint32 fileCount;
    qint64 totalSize;
    qint32 spaceLimitKB;
    TDateTime lastChange;
    QStringList expectedStatistics; // columns 4 to 8
};

class ProjectRowTextsTest : public testing::TestWithParam<ProjectCase>
{
protected:
    // The expected texts use German dates and a decimal comma, so each case sets the German locale
    // first.
    void SetUp() override { UseGermanLocale(); }
};
} // namespace

TEST_P(ProjectRowTextsTest, NineCells)
{
    const ProjectCase& c = GetParam();
    TProject p;
    p.Name = S("Chor");
    p.OwnerName = S("müller");
    p.Created = Day(2025, 9, 1);
    p.FolderCount = 7;
    p.FileCount = c.fileCount;
    p.TotalSize = c.totalSize;
    p.SpaceLimitKB = c.spaceLimitKB;
    p.LastChange = c.lastChange;
    // The second argument, 12, appears as the fourth cell, right-aligned in six characters.
    const TGridRow row = ProjectRowTexts(p, 12);
    ASSERT_EQ(row.size(), ProjectColumnCount);
    // The creation date comes out as the day padded with two leading blanks.
    EXPECT_EQ(row.mid(0, 4), (QStringList {S("Chor"), S("müller"), S("  01.09.2025"), S("    12")}));
    EXPECT_EQ(row.mid(4), c.expectedStatistics);
}

INSTANTIATE_TEST_SUITE_P(
    ProjectList, ProjectRowTextsTest,
    testing::Values(ProjectCase {"typical",
                                 3,
                                 1572864,
                                 102400,
                                 Day(2026, 12, 16),
                                 {S("    7"), S("     3"), S("      1,50"), S("     100"), S("   16.12.2026")}},
                    ProjectCase {"no_files_shows_zero_whatever_the_size",
                                 0,
                                 5000,
                                 0,
                                 0,
                                 {S("    7"), S("     0"), S("      0,00"), S(""), S("")}},
                    ProjectCase {"empty_files",
                                 4,
                                 0,
                                 0,
                                 Day(2024, 1, 2),
                                 {S("    7"), S("     4"), S("      0,00"), S(""), S("   02.01.2024")}},
                    ProjectCase {"limit_below_one_mb_shows_zero",
                                 1,
                                 1048576,
                                 1023,
                                 0,
                                 {S("    7"), S("     1"), S("      1,00"), S("       0"), S("")}},
                    ProjectCase {"beyond_2_gib_no_thousands_separator",
                                 9,
                                 3221225472LL + 5242880,
                                 0,
                                 0,
                                 {S("    7"), S("     9"), S("   3077,00"), S(""), S("")}},
                    ProjectCase {"wider_than_format",
                                 1234567,
                                 1099511627776LL,
                                 0,
                                 0,
                                 {S("    7"), S("1234567"), S("1048576,00"), S(""), S("")}}),
    [](const testing::TestParamInfo<ProjectCase>& info) { return std::string(info.param.name); });

TEST(ProjectList, HeadsKeepTheirBlanks)
{
    // Every head after the first two starts with a blank, matching the padded number and date
    // cells below it.
    EXPECT_EQ(ProjectListHeads(),
              (QStringList {S("Projektname"), S("Eigentümer"), S(" angelegt am"), S(" Mitglieder"), S(" Ordner"),
                            S(" Dateien"), S(" Größe / MB"), S(" max. MB"), S(" letzte Änd.")}));
}

namespace {
struct MemberCase
{
    const char* name;
    // The full name is made of dot-separated parts. The expected login is the first part and the
    // expected class name the second.
    const char* dotted;
    const char* owner;
    const char* login;
    const char* className;
    int rank;
};

class MemberDerivation : public testing::TestWithParam<MemberCase>
{
};
} // namespace

TEST_P(MemberDerivation, LoginClassRank)
{
    const MemberCase& c = GetParam();
    const QString login = MemberLoginName(S(c.dotted));
    const QString className = MemberClassName(S(c.dotted));
    EXPECT_EQ(login, S(c.login));
    EXPECT_EQ(className, S(c.className));
    // Rank 0 when the login equals the owner ignoring case, rank 1 when the class equals the given
    // container name ignoring case, otherwise rank 2. The owner rule wins even inside that
    // container, as the "owner" case shows.
    EXPECT_EQ(MemberRank(login, className, S(c.owner), S("Lehrer")), c.rank);
}

INSTANTIATE_TEST_SUITE_P(
    MemberList, MemberDerivation,
    testing::Values(MemberCase {"owner", "bauer.Lehrer.SCHULE", "bauer", "bauer", "Lehrer", 0},
                    MemberCase {"owner_other_case_other_container", "BAUER.5a.Schueler.SCHULE", "Bauer", "BAUER", "5a",
                                0},
                    MemberCase {"owners_container_any_case", "koch.LEHRER.SCHULE", "bauer", "koch", "LEHRER", 1},
                    MemberCase {"pupil", "lfischer.5a.Schueler.SCHULE", "bauer", "lfischer", "5a", 2},
                    MemberCase {"below_organisation", "gast.SCHULE", "bauer", "gast", "", 2},
                    MemberCase {"no_dot", "gast", "bauer", "", "", 2}),
    [](const testing::TestParamInfo<MemberCase>& info) { return std::string(info.param.name); });

TEST(MemberList, OrderOwnerThenOwnersContainerThenOthersByClassNameLogin)
{
    UseGermanLocale();
    // Builds a member with its rank set directly, so the order checked here does not depend on
    // MemberRank.
    auto m = [](const char* login, const char* cls, const char* sur, const char* given, int rank) {
        TMemberInfo i;
        i.LoginName = S(login);
        i.ClassName = S(cls);
        i.Surname = S(sur);
        i.GivenName = S(given);
        i.Rank = rank;
        return i;
    };
    const QList<TMemberInfo> members {m("oezdemir", "5a", "Özdemir", "Ali", 2),
                                      m("zz", "Lehrer", "Zander", "Ute", 1),
                                      m("ohm", "5a", "ohm", "Eva", 2),
                                      m("meier", "5b", "Meier", "Jan", 2),
                                      m("bauer", "Lehrer", "Bauer", "Petra", 0),
                                      m("aa", "Lehrer", "achim", "Bert", 1),
                                      m("meier2", "5b", "MEIER", "JAN", 2),
                                      m("meier1", "5b", "Meier", "Jan", 2),
                                      m("anon", "5a", "", "", 2)};
    // Expected order is by rank, then class name, then name, then login. For example, meier,
    // meier1 and meier2 have the same name ignoring case, so their logins decide the order.
    const QList<TGridRow> rows = MemberTableRows(members);
    QStringList logins;
    for (const TGridRow& row : rows)
        logins.append(row[3].trimmed());
    // Ö sorts with O, letter case is ignored, a missing name (", ") comes first in its class.
    EXPECT_EQ(logins,
              (QStringList {S("bauer"), S("aa"), S("zz"), S("anon"), S("ohm"), S("oezdemir"), S("meier"), S("meier1"),
                            S("meier2")}));
    // The row number counts from 1 in sorted order, right-aligned in three characters. The name
    // cell is " Surname, GivenName".
    EXPECT_EQ(rows[0], (TGridRow {S("  1"), S(" Lehrer"), S(" Bauer, Petra"), S(" bauer")}));
    // Empty surname and given name still give the separator ", " in the name cell.
    EXPECT_EQ(rows[3], (TGridRow {S("  4"), S(" 5a"), S(" , "), S(" anon")}));
    EXPECT_EQ(rows[8][0], S("  9"));
}

TEST(MemberList, EqualKeysBothAppearInTheirOrder)
{
    UseGermanLocale();
    TMemberInfo a;
    a.LoginName = S("x");
    a.Surname = S("Kim");
    TMemberInfo b = a;
    b.Surname = S("KIM");
    // All three keys are equal, because Kim and KIM compare equal ignoring case. The rows keep the
    // input order, and the duplicate a is not dropped.
    const QList<TGridRow> rows = MemberTableRows({a, b, a});
    ASSERT_EQ(rows.size(), 3);
    // An empty given name leaves the trailing ", " in place.
    EXPECT_EQ(rows[0][2], S(" Kim, "));
    EXPECT_EQ(rows[1][2], S(" KIM, "));
    EXPECT_EQ(rows[2][2], S(" Kim, "));
}
