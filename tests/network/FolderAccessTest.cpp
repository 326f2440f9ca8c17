// SPDX-License-Identifier: GPL-3.0-or-later
// Reading folders through the embedded file server: one folder's listing, the tree walk, an entry.
#include "platform/core/Errors.h"
#include "tests/network/Fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

// This is the modification time given to noten.txt. The walk and FindItem must report it unchanged
// in milliseconds since the epoch. It equals exactly 1,600,000,000 seconds, so no sub-second part
// can be lost.
constexpr qint64 kNotenTimeMs = 1'600'000'000'000;

// Chor holds noten.txt, a hidden file, a sub-folder with a file and a hidden folder, and three
// links: to the folder Leer (which holds a file), to noten.txt and to nothing.
class FolderAccess : public testing::Test
{
protected:
    // net has already created the seed's folders when this runs. Everything below is written
    // straight to disk, so the backend only ever sees it through its listings.
    FolderAccess()
    {
        const QString chor = net.Local(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor"));
        const QString leer = net.Local(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Leer"));
        Write(chor + QStringLiteral("/Sub/a.bin"), "abc");
        Write(chor + QStringLiteral("/Sub/.snap/b"), "b");
        Write(chor + QStringLiteral("/.profile"), "12");
        Write(leer + QStringLiteral("/drin.txt"), "drin");
        // The link targets are relative to Chor, so ../Leer reaches Projekte/Leer. A link's listed
        // size is its target's length: ../Leer gives 7, noten.txt gives 9 and gibt-es-nicht gives
        // 13.
        QFile::link(QStringLiteral("../Leer"), chor + QStringLiteral("/Verweis"));
        QFile::link(QStringLiteral("noten.txt"), chor + QStringLiteral("/Datei"));
        QFile::link(QStringLiteral("gibt-es-nicht"), chor + QStringLiteral("/Weg"));
        // setFileTime works only on an open file. ReadWrite without Truncate keeps the seed's
        // 8-byte contents.
        QFile noten(chor + QStringLiteral("/noten.txt"));
        EXPECT_TRUE(noten.open(QIODevice::ReadWrite));
        EXPECT_TRUE(noten.setFileTime(QDateTime::fromMSecsSinceEpoch(kNotenTimeMs, Qt::UTC),
                                      QFileDevice::FileModificationTime));
    }
    // mkpath first, because Sub and Sub/.snap do not exist yet. A failing ASSERT_TRUE here returns
    // only from Write, not from the test.
    static void Write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    TNetworkFixture net;
};

// "name/" for a folder, "name=size" for anything else, sorted.
QStringList Shown(const QList<TFolderItem>& items)
{
    // Sorting makes the backend's order irrelevant. The sort is case-sensitive, so ".profile" and
    // the capitalized names come before "noten.txt", as the table expects.
    QStringList shown;
    for (const TFolderItem& item : items)
        shown << (item.IsFolder ? item.Name + QLatin1Char('/')
                                : item.Name + QLatin1Char('=') + QString::number(item.Size));
    shown.sort();
    return shown;
}

struct TListCase
{
    const char* label;
    const char* path;
    // refused cases expect ERefusedError instead of any listing.
    QStringList shown; // empty with refused: the listing is refused
    bool refused = false;
};

// Gives gtest a readable name for a case in its failure output.
void PrintTo(const TListCase& c, std::ostream* os)
{
    *os << c.label;
}

class FolderListing : public FolderAccess, public testing::WithParamInterface<TListCase>
{
};

// Links are entries of their own (a link's size is that of the path it holds), never folders.
TEST_P(FolderListing, ListsEveryEntryOnceInOneCall)
{
    const QString path = QString::fromUtf8(GetParam().path);
    if (GetParam().refused) {
        EXPECT_THROW(net.Backend->ListFolder(path), ERefusedError);
        return;
    }
    // Comparing the complete sorted lists checks that nothing is missing, extra or doubled.
    EXPECT_EQ(Shown(net.Backend->ListFolder(path)), GetParam().shown);
}

// Each label becomes part of the test name, so it must hold only letters, digits and underscores.
// The volume root shows only Projekte/, since the seed gives DATA no other top-level folder.
// Through Verweis, the contents of Leer appear: drin.txt with 4 bytes.
INSTANTIATE_TEST_SUITE_P(Table, FolderListing,
                         testing::Values(TListCase {"folders_files_hidden_and_links",
                                                    R"(\\SRV1\DATA\Projekte\Chor)",
                                                    {QStringLiteral(".profile=2"), QStringLiteral("Datei=9"),
                                                     QStringLiteral("Sub/"), QStringLiteral("Verweis=7"),
                                                     QStringLiteral("Weg=13"), QStringLiteral("noten.txt=8")}},
                                         TListCase {"letter_case_ignored",
                                                    R"(\\srv1\data\PROJEKTE\chor\sub)",
                                                    {QStringLiteral(".snap/"), QStringLiteral("a.bin=3")}},
                                         TListCase {"volume_root", R"(\\SRV1\DATA)", {QStringLiteral("Projekte/")}},
                                         TListCase {"missing_folder", R"(\\SRV1\DATA\Projekte\Fehlt)", {}, true},
                                         TListCase {"a_file", R"(\\SRV1\DATA\Projekte\Chor\noten.txt)", {}, true},
                                         TListCase {"through_a_link_to_a_folder",
                                                    R"(\\SRV1\DATA\Projekte\Chor\Verweis)",
                                                    {QStringLiteral("drin.txt=4")}},
                                         TListCase {"no_such_volume", R"(\\SRV1\NIRGENDS\Projekte)", {}, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// "depth name" of every entry the walk meets, sorted.
struct TWalked
{
    QStringList Entries;
    // The returned visitor captures this, so the TWalked must outlive the walk. Its return value
    // tells the walk whether to descend into a folder item.
    TWalkVisitor Visitor(bool enterFolders = true)
    {
        return [this, enterFolders](const TWalkItem& item) {
            // Name is taken as UTF-8 bytes with an explicit length, with depth 0 for Chor's direct
            // entries.
            Entries << QString::number(item.Depth) + QLatin1Char(' ')
                    + QString::fromUtf8(item.Name.data(), static_cast<qsizetype>(item.Name.size()));
            return enterFolders;
        };
    }
};

// A stop callback that never asks the walk to end.
const TWalkStop kNeverStop = [] { return false; };

TEST_F(FolderAccess, WalkEntersFoldersButNeverLinks)
{
    TWalked walked;
    qint64 notenMs = 0;
    const TWalkVisitor visit = walked.Visitor();
    // true here means the walk ran to its end without being stopped.
    EXPECT_TRUE(net.Backend->WalkTree(
        QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor"),
        [&](const TWalkItem& item) {
            if (item.Name == "noten.txt")
                notenMs = item.ModifiedMs;
            return visit(item);
        },
        kNeverStop));
    walked.Entries.sort();
    // Sub is entered, giving .snap and a.bin at depth 1 and b at depth 2. Verweis points to a
    // folder but is not entered, so drin.txt never appears.
    EXPECT_EQ(walked.Entries,
              (QStringList {QStringLiteral("0 .profile"), QStringLiteral("0 Datei"), QStringLiteral("0 Sub"),
                            QStringLiteral("0 Verweis"), QStringLiteral("0 Weg"), QStringLiteral("0 noten.txt"),
                            QStringLiteral("1 .snap"), QStringLiteral("1 a.bin"), QStringLiteral("2 b")}));
    EXPECT_EQ(notenMs, kNotenTimeMs);
}

// The visitor declines every item, so no folder is entered and only Chor's six direct entries are
// seen.
TEST_F(FolderAccess, WalkLeavesOutTheFoldersTheVisitorDeclines)
{
    TWalked walked;
    EXPECT_TRUE(
        net.Backend->WalkTree(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor"), walked.Visitor(false), kNeverStop));
    EXPECT_EQ(walked.Entries.size(), 6);
    EXPECT_TRUE(std::all_of(walked.Entries.begin(), walked.Entries.end(),
                            [](const QString& e) { return e.startsWith(QLatin1String("0 ")); }));
}

TEST_F(FolderAccess, StoppedWalkSaysSoAndGoesNoFurther)
{
    TWalked walked;
    bool stop = false;
    const TWalkVisitor visit = walked.Visitor();
    EXPECT_FALSE(net.Backend->WalkTree(
        QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor"),
        [&](const TWalkItem& item) {
            // stop is reassigned for every item. The check therefore relies on the stop callback
            // being consulted right after a folder's visit, before a later sibling clears the
            // flag.
            stop = item.IsFolder; // asked before the folder is entered
            return visit(item);
        },
        [&] { return stop; }));
    EXPECT_FALSE(std::any_of(walked.Entries.begin(), walked.Entries.end(),
                             [](const QString& e) { return e.startsWith(QLatin1String("1 ")); }));
}

// A missing folder inside a known volume and an unknown server are both refused with an exception,
// rather than reported as a false return.
TEST_F(FolderAccess, WalkOfAMissingFolderIsRefused)
{
    TWalked walked;
    EXPECT_THROW(net.Backend->WalkTree(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Fehlt"), walked.Visitor(), kNeverStop),
                 ERefusedError);
    EXPECT_THROW(net.Backend->WalkTree(QStringLiteral("\\\\SRV9\\DATA"), walked.Visitor(), kNeverStop), ERefusedError);
}

TEST_F(FolderAccess, AnEntryIsFoundAsItselfInAnyLetterCase)
{
    // FindItem yields an empty result for a missing path, and its Name carries the stored
    // spelling, not the spelling of the query.
    const auto item = [&](const char* path) { return net.Backend->FindItem(QString::fromUtf8(path)); };
    ASSERT_TRUE(item(R"(\\SRV1\DATA\projekte\CHOR)"));
    EXPECT_TRUE(item(R"(\\SRV1\DATA\projekte\CHOR)")->IsFolder);
    EXPECT_EQ(item(R"(\\SRV1\DATA\projekte\CHOR)")->Name, QStringLiteral("Chor"));
    // A path reaches through a link at its end, as a share does; a link to nowhere is itself.
    ASSERT_TRUE(item(R"(\\SRV1\DATA\Projekte\Chor\Verweis)"));
    EXPECT_TRUE(item(R"(\\SRV1\DATA\Projekte\Chor\Verweis)")->IsFolder);
    // A dangling link is still found, but as a non-folder entry, since there is nothing to reach
    // through.
    ASSERT_TRUE(item(R"(\\SRV1\DATA\Projekte\Chor\Weg)"));
    EXPECT_FALSE(item(R"(\\SRV1\DATA\Projekte\Chor\Weg)")->IsFolder);
    EXPECT_EQ(item(R"(\\SRV1\DATA\Projekte\Chor\noten.txt)")->ModifiedMs, kNotenTimeMs);
    // Inside a known volume a missing entry is just absent. Only an unknown server, as on the last
    // line, throws.
    EXPECT_FALSE(item(R"(\\SRV1\DATA\Projekte\Fehlt)"));
    EXPECT_TRUE(net.Backend->FolderExists(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor\\Sub")));
    // FolderExists is false for an existing file, not only for missing paths.
    EXPECT_FALSE(net.Backend->FolderExists(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor\\noten.txt")));
    EXPECT_THROW(item(R"(\\SRV9\DATA\x)"), ERefusedError);
}

} // namespace
