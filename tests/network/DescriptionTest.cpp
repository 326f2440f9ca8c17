// SPDX-License-Identifier: GPL-3.0-or-later
// The network description: what it may name, the types of its values, and the messages about
// the network's own folders.
#include "Fixture.h"

#include "platform/core/Errors.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <string>

namespace {

// Login name handed to CreateEmbeddedNetwork by RefusalOf. Like the other dotted names in these
// descriptions, it lists the object first and then its containers: ADMIN in DIENSTE in SCHULE.
const QString kAdmin = QStringLiteral("ADMIN.DIENSTE.SCHULE");

// The message of the error the description causes; empty when it is accepted.
QString RefusalOf(const QString& dir, const QByteArray& description)
{
    // Only EVelmoraError is caught, so any other exception still fails the test. A description
    // that is accepted builds a real network in dir and yields an empty text, which then fails
    // every startsWith check on the message.
    try {
        CreateEmbeddedNetwork(dir, description, kAdmin);
    } catch (const EVelmoraError& e) {
        return e.message();
    }
    return {};
}

// Everything below dir except the database files, as paths relative to dir.
QStringList EntriesBelow(const QString& dir)
{
    QStringList found;
    // Hidden and System are included so that dot-files and special entries count as written too.
    // NoDotAndDotDot keeps "." and ".." out, and Subdirectories makes the walk recursive.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(dir).relativeFilePath(it.next());
        // A prefix test rather than equality, so the database file and any companion file whose
        // name begins the same way are all skipped. The database is expected at net/network.sqlite
        // relative to dir.
        if (!path.startsWith(QLatin1String("net/network.sqlite")))
            found.append(path);
    }
    // QDirIterator gives no fixed order, so the list is sorted before it is compared with an
    // expected list.
    found.sort();
    return found;
}

// ---- Names that would leave the volumes root ----

struct TEscapeCase
{
    // Names the test instance. The other text fields go into the JSON verbatim after "@" is
    // substituted, so C++ escapes pass through JSON escaping too: "x\\\\.." in the source is x\\..
    // in JSON, which is the name x\.. once parsed.
    const char* name;
    const char* server;
    const char* volume;
    const char* path;
    const char* file;
    // Both entry and field are checked as substrings of the refusal message.
    const char* entry; // part of the message naming the entry
    // The message must name this field in double quotes.
    const char* field;
};

// Lets gtest print the case name instead of a byte dump of the struct.
void PrintTo(const TEscapeCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty fixture. Each case comes from GetParam.
class DescriptionEscapeTest : public testing::TestWithParam<TEscapeCase>
{
};

// "@" stands for the absolute path of the folder holding the network.
TEST_P(DescriptionEscapeTest, IsRefusedBeforeAnythingIsWritten)
{
    const TEscapeCase& c = GetParam();
    QTemporaryDir outer;
    // Replaces every '@' with the temporary folder's path in local file-name encoding, which makes
    // absolute names pointing beside the network possible. Example: "@/draussen" becomes
    // "<tmp>/draussen".
    const auto fill = [&](const char* text) { return QByteArray(text).replace('@', QFile::encodeName(outer.path())); };
    // A minimal valid description: tree NETZ, organization SCHULE, and one server in context
    // SCHULE. The server has one volume, the volume one folder, and the folder one file whose
    // content is "x". Only the four spliced texts vary.
    const QByteArray description
        = QByteArray(R"({"tree": "NETZ", "objects": [{"name": "SCHULE", "class": "Organization"}],
            "servers": [{"name": ")")
        + fill(c.server) + R"(", "context": "SCHULE", "volumes": [{"name": ")" + fill(c.volume)
        + R"(", "folders": [{"path": ")" + fill(c.path) + R"(", "files": {")" + fill(c.file) + R"(": "x"}}]}]}]})";
    // The network is placed in outer/net, which does not exist yet. Anything that escaped the
    // network's folder would land in outer.
    const QString message = RefusalOf(outer.filePath(QStringLiteral("net")), description);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Netzbeschreibung: ")) && message.contains(QLatin1String(c.entry))
                && message.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.field))))
        << message.toStdString();
    // After the refusal only the net folder itself may exist below outer. The database files are
    // already excluded by EntriesBelow. A stray "draussen" or volume folder would show up here.
    EXPECT_EQ(EntriesBelow(outer.path()), QStringList({QStringLiteral("net")}));
}

// Entries are named by position while their names are refused ("Server 1", "Volume 1 auf Server
// SRV1", "Ordner 1 auf \\SRV1\DATA"). Once the names are accepted, the folder is named by its UNC
// path. PathDot is refused even though it stays inside the volume. "sub/" is refused because it
// names no file.
INSTANTIATE_TEST_SUITE_P(
    Embedded, DescriptionEscapeTest,
    testing::Values(
        TEscapeCase {"ServerUp", "../../draussen", "DATA", "Projekte", "a.txt", "Server 1", "name"},
        TEscapeCase {"ServerAbsolute", "@/draussen", "DATA", "Projekte", "a.txt", "Server 1", "name"},
        TEscapeCase {"ServerDrive", "C:", "DATA", "Projekte", "a.txt", "Server 1", "name"},
        TEscapeCase {"ServerDotDot", "..", "DATA", "Projekte", "a.txt", "Server 1", "name"},
        TEscapeCase {"VolumeUp", "SRV1", "x/../../../draussen", "Projekte", "a.txt", "Volume 1 auf Server SRV1",
                     "name"},
        TEscapeCase {"VolumeBackslash", "SRV1", "x\\\\..", "Projekte", "a.txt", "Volume 1 auf Server SRV1", "name"},
        TEscapeCase {"VolumeNul", "SRV1", "DA\\u0000TA", "Projekte", "a.txt", "Volume 1 auf Server SRV1", "name"},
        TEscapeCase {"PathUp", "SRV1", "DATA", "../../../draussen", "a.txt", "Ordner 1 auf \\\\SRV1\\DATA", "path"},
        TEscapeCase {"PathUpWithBackslashes", "SRV1", "DATA", "Projekte\\\\..\\\\..\\\\..\\\\draussen", "a.txt",
                     "Ordner 1 auf \\\\SRV1\\DATA", "path"},
        TEscapeCase {"PathAbsolute", "SRV1", "DATA", "@/draussen", "a.txt", "Ordner 1 auf \\\\SRV1\\DATA", "path"},
        TEscapeCase {"PathDot", "SRV1", "DATA", "Projekte/./Chor", "a.txt", "Ordner 1 auf \\\\SRV1\\DATA", "path"},
        TEscapeCase {"PathNul", "SRV1", "DATA", "Projekte\\u0000", "a.txt", "Ordner 1 auf \\\\SRV1\\DATA", "path"},
        TEscapeCase {"FileUp", "SRV1", "DATA", "Projekte", "../../../../draussen.txt",
                     "Ordner \\\\SRV1\\DATA\\Projekte", "files"},
        TEscapeCase {"FileUpFromSubfolder", "SRV1", "DATA", "Projekte", "sub/../../../../../draussen.txt",
                     "Ordner \\\\SRV1\\DATA\\Projekte", "files"},
        TEscapeCase {"FileAbsolute", "SRV1", "DATA", "Projekte", "@/draussen.txt", "Ordner \\\\SRV1\\DATA\\Projekte",
                     "files"},
        TEscapeCase {"FileNamesNoFile", "SRV1", "DATA", "Projekte", "sub/", "Ordner \\\\SRV1\\DATA\\Projekte", "files"},
        TEscapeCase {"FileNul", "SRV1", "DATA", "Projekte", "a\\u0000.txt", "Ordner \\\\SRV1\\DATA\\Projekte",
                     "files"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Values of the wrong type or range ----

struct TTypeCase
{
    const char* name;
    // Must occur exactly once, so that the fault lands in the entry the message is expected to
    // name.
    const char* from; // replaced once in SmallSchool()
    const char* to;
    const char* entry; // part of the message naming the entry
    const char* field; // nullptr: the entry itself has the wrong type
};

void PrintTo(const TTypeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DescriptionTypeTest : public testing::TestWithParam<TTypeCase>
{
};

TEST_P(DescriptionTypeTest, IsRefusedNamingEntryAndField)
{
    const TTypeCase& c = GetParam();
    // SmallSchool is the full valid description. Every case mutates exactly one spot in it.
    QByteArray description = SmallSchool();
    // Stops the case if SmallSchool's text has changed, so that the from-text is missing or
    // duplicated, instead of testing an unintended document.
    ASSERT_EQ(description.count(c.from), 1) << c.from;
    description.replace(c.from, c.to);
    QTemporaryDir dir;
    // Unlike the escape test, this network goes straight into the existing temporary folder.
    const QString message = RefusalOf(dir.path(), description);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Netzbeschreibung: "))
                && message.contains(QString::fromUtf8(c.entry)))
        << message.toStdString();
    // Cases with a null field only check the entry, for example a folder list element that is a
    // number rather than an object.
    if (c.field) {
        EXPECT_TRUE(message.contains(QStringLiteral("Feld \"%1\"").arg(QLatin1String(c.field))))
            << message.toStdString();
    }
    // Nothing of the network was written: no folder, and no network to open.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("volumes"))).isEmpty());
    // Opening the database that would have been written must throw. So no usable network is left
    // behind after the refusal.
    EXPECT_THROW(std::make_unique<embedded::TEmbeddedStore>(dir.filePath(QStringLiteral("network.sqlite")),
                                                            dir.filePath(QStringLiteral("volumes")), QByteArray()),
                 EVelmoraError);
}

// A raw string, so the backslashes are literal: the entry text names the Chor folder by its UNC
// path as the message spells it.
#define CHOR_FOLDER R"(Ordner \\SRV1\DATA\Projekte\Chor)"

// Several to-texts keep the rest of the original list valid under a new key "alt" (for example
// "children": {}, "alt": [). The document still parses, so the type check rather than the JSON
// parser refuses it. spaceLimit must be a non-negative whole number within int: 2147483648 is one
// above 2147483647, which is accepted further below.
INSTANTIATE_TEST_SUITE_P(
    Embedded, DescriptionTypeTest,
    testing::Values(
        TTypeCase {"SpaceLimitAsText", R"("spaceLimit": 2048)", R"("spaceLimit": "2048")", CHOR_FOLDER, "spaceLimit"},
        TTypeCase {"SpaceLimitTooLarge", R"("spaceLimit": 2048)", R"("spaceLimit": 1e12)", CHOR_FOLDER, "spaceLimit"},
        TTypeCase {"SpaceLimitAboveInt", R"("spaceLimit": 2048)", R"("spaceLimit": 2147483648)", CHOR_FOLDER,
                   "spaceLimit"},
        TTypeCase {"SpaceLimitFraction", R"("spaceLimit": 2048)", R"("spaceLimit": 2.5)", CHOR_FOLDER, "spaceLimit"},
        TTypeCase {"SpaceLimitNegative", R"("spaceLimit": 2048)", R"("spaceLimit": -5)", CHOR_FOLDER, "spaceLimit"},
        TTypeCase {"SpaceLimitBoolean", R"("spaceLimit": 2048)", R"("spaceLimit": true)", CHOR_FOLDER, "spaceLimit"},
        TTypeCase {"GroupOwnerNumber", R"("Owner": "lehrer1.Lehrer.SCHULE")", R"("Owner": 7)",
                   R"(NDS:\\NETZ\SCHULE\Projekte\Chor)", "Owner"},
        TTypeCase {"AttributeNumber", R"({"Surname": "Meier")", R"({"Surname": 5)",
                   R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)", "Surname"},
        TTypeCase {"AttributesList", R"("attributes": {"Surname": "Meier", "Given Name": "Anna"})",
                   R"("attributes": ["Meier", "Anna"])", R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)", "attributes"},
        TTypeCase {"MembersText", R"("members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"])",
                   R"("members": "lehrer1.Lehrer.SCHULE")", R"(NDS:\\NETZ\SCHULE\Projekte\Chor)", "members"},
        TTypeCase {"MemberNumber", R"("members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"])",
                   R"("members": ["lehrer1.Lehrer.SCHULE", 5])", R"(NDS:\\NETZ\SCHULE\Projekte\Chor)", "members"},
        TTypeCase {"ChildrenObject", R"({"name": "Lehrer", "class": "Organizational Unit", "children": [)",
                   R"({"name": "Lehrer", "class": "Organizational Unit", "children": {}, "alt": [)",
                   R"(NDS:\\NETZ\SCHULE\Lehrer)", "children"},
        TTypeCase {"ObjectNameNumber", R"({"name": "ADMIN", "class": "User")", R"({"name": 5, "class": "User")",
                   R"(Eintrag 1 unter NDS:\\NETZ\SCHULE\DIENSTE)", "name"},
        TTypeCase {"ClassNumber", R"({"name": "ADMIN", "class": "User")", R"({"name": "ADMIN", "class": 1)",
                   R"(NDS:\\NETZ\SCHULE\DIENSTE\ADMIN)", "class"},
        TTypeCase {"EntryTrusteesText", R"({"name": "Lehrer", "class": "Organizational Unit",)",
                   R"({"name": "Lehrer", "class": "Organizational Unit", "entryTrustees": "Lehrer.SCHULE",)",
                   R"(NDS:\\NETZ\SCHULE\Lehrer)", "entryTrustees"},
        TTypeCase {"EntryTrusteeUnknownRight", R"({"name": "Lehrer", "class": "Organizational Unit",)",
                   R"({"name": "Lehrer", "class": "Organizational Unit", "entryTrustees": {"Lehrer.SCHULE": "CR"},)",
                   R"(NDS:\\NETZ\SCHULE\Lehrer)", "entryTrustees"},
        TTypeCase {"ObjectsText", R"("objects": [)", R"("objects": "SCHULE", "alt": [)", "das Dokument", "objects"},
        TTypeCase {"ServersObject", R"("servers": [)", R"("servers": {}, "alt": [)", "das Dokument", "servers"},
        TTypeCase {"ServerNameNumber", R"({"name": "SRV1", "context")", R"({"name": 1, "context")", "Server 1", "name"},
        TTypeCase {"ContextList", R"("context": "SCHULE")", R"("context": ["SCHULE"])", "Server SRV1", "context"},
        TTypeCase {"VolumesText", R"("volumes": [)", R"("volumes": "DATA", "alt": [)", "Server SRV1", "volumes"},
        TTypeCase {"VolumeNameBoolean", R"({"name": "SYS"})", R"({"name": true})", "Volume 2 auf Server SRV1", "name"},
        TTypeCase {"FoldersObject", R"({"name": "DATA", "folders": [)", R"({"name": "DATA", "folders": {}, "alt": [)",
                   R"(Volume \\SRV1\DATA)", "folders"},
        TTypeCase {"FolderNumber", R"({"name": "DATA", "folders": [)", R"({"name": "DATA", "folders": [5, )",
                   R"(Ordner 1 auf \\SRV1\DATA)", nullptr},
        TTypeCase {"PathNumber", R"({"path": "Projekte/Leer")", R"({"path": 7)", R"(Ordner 4 auf \\SRV1\DATA)", "path"},
        TTypeCase {"FolderOwnerNumber", R"("owner": "lehrer1.Lehrer.SCHULE")", R"("owner": 1)", CHOR_FOLDER, "owner"},
        TTypeCase {"CreatedNumber", R"("created": "2025-09-01T10:30:00")", R"("created": 20250901)", CHOR_FOLDER,
                   "created"},
        TTypeCase {"CreatedNoDate", R"("created": "2025-09-01T10:30:00")", R"("created": "1. September")", CHOR_FOLDER,
                   "created"},
        TTypeCase {"FlagsNumber", R"("flags": "+DI +RI")", R"("flags": 3)", CHOR_FOLDER, "flags"},
        TTypeCase {"FlagsUnknown", R"("flags": "+DI +RI")", R"("flags": "+DI +XI")", CHOR_FOLDER, "flags"},
        TTypeCase {"TrusteesList", R"("trustees": {"Chor.Projekte.SCHULE": "RWECMF"})",
                   R"("trustees": ["Chor.Projekte.SCHULE"])", CHOR_FOLDER, "trustees"},
        TTypeCase {"TrusteeRightsNumber", R"("trustees": {"Chor.Projekte.SCHULE": "RWECMF"})",
                   R"("trustees": {"Chor.Projekte.SCHULE": 63})", CHOR_FOLDER, "trustees"},
        TTypeCase {"TrusteeUnknownRight", R"("trustees": {"Chor.Projekte.SCHULE": "RWECMF"})",
                   R"("trustees": {"Chor.Projekte.SCHULE": "RWXCMF"})", CHOR_FOLDER, "trustees"},
        TTypeCase {"FilesList", R"("files": {"noten.txt": "Do Re Mi"})", R"("files": ["noten.txt"])", CHOR_FOLDER,
                   "files"},
        TTypeCase {"FileContentNumber", R"({"noten.txt": "Do Re Mi"})", R"({"noten.txt": 42})", CHOR_FOLDER, "files"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that would silently be the tree's root, and names that name nothing in the directory.
#define CHOR R"(NDS:\\NETZ\SCHULE\Projekte\Chor)"
// Each macro spells the exact text in SmallSchool that a case replaces. Keeping them in one place
// keeps from-texts and to-texts in step.
#define OWNER R"("Owner": "lehrer1.Lehrer.SCHULE")"
#define FOLDER_OWNER R"("owner": "lehrer1.Lehrer.SCHULE")"
#define CHOR_TRUSTEES R"("trustees": {"Chor.Projekte.SCHULE": "RWECMF"})"
#define CHOR_MEMBERS R"("members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"])"
#define PROJECTS_ENTRY_TRUSTEES R"("entryTrustees": {"Lehrer.SCHULE": "C"})"

// A second instantiation of the same test, which checks names rather than types. Examples: an
// empty or one-space trustee, ".." as a trustee, unknown objects, a container used as a member,
// and duplicates made by renaming lehrer2 to lehrer1 or SYS to DATA. The messages name the
// surviving entry.
INSTANTIATE_TEST_SUITE_P(
    Names, DescriptionTypeTest,
    testing::Values(
        TTypeCase {"EmptyTrustee", CHOR_TRUSTEES, R"("trustees": {"": "S"})", CHOR_FOLDER, "trustees"},
        TTypeCase {"DotsAsTrustee", CHOR_TRUSTEES, R"("trustees": {"..": "S"})", CHOR_FOLDER, "trustees"},
        TTypeCase {"EmptyFolderOnlyTrustee", CHOR_TRUSTEES, CHOR_TRUSTEES R"(, "thisFolderOnly": {"": "S"})",
                   CHOR_FOLDER, "thisFolderOnly"},
        TTypeCase {"EmptyEntryTrustee", PROJECTS_ENTRY_TRUSTEES, R"("entryTrustees": {" ": "S"})",
                   R"(NDS:\\NETZ\SCHULE\Projekte)", "entryTrustees"},
        TTypeCase {"EmptyGroupOwner", OWNER, R"("Owner": "")", CHOR, "Owner"},
        TTypeCase {"EmptyFolderOwner", FOLDER_OWNER, R"("owner": "")", CHOR_FOLDER, "owner"},
        TTypeCase {"EmptyMember", CHOR_MEMBERS, R"("members": ["", "schueler1.5a.Schueler.SCHULE"])", CHOR, "members"},
        TTypeCase {"EmptyObjectName", R"({"name": "ADMIN", "class": "User")", R"({"name": "", "class": "User")",
                   R"(Eintrag 1 unter NDS:\\NETZ\SCHULE\DIENSTE)", "name"},
        TTypeCase {"EmptyContext", R"("context": "SCHULE")", R"("context": "")", "Server SRV1", "context"},
        TTypeCase {"UnknownClass", R"({"name": "ADMIN", "class": "User")", R"({"name": "ADMIN", "class": "Benutzer")",
                   R"(NDS:\\NETZ\SCHULE\DIENSTE\ADMIN)", "class"},
        TTypeCase {"UnknownAttribute", R"({"Surname": "Meier")", R"({"Schuhgroesse": "Meier")",
                   R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)", "Schuhgroesse"},
        TTypeCase {"DuplicateObject", R"({"name": "lehrer2", "class": "User")",
                   R"({"name": "lehrer1", "class": "User")", R"(NDS:\\NETZ\SCHULE\Lehrer\lehrer1)", "name"},
        TTypeCase {"UnknownMember", CHOR_MEMBERS,
                   R"("members": ["niemand.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"])", CHOR, "members"},
        TTypeCase {"ContainerAsMember", CHOR_MEMBERS, R"("members": ["Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"])",
                   CHOR, "members"},
        TTypeCase {"UnknownGroupOwner", OWNER, R"("Owner": "niemand.Lehrer.SCHULE")", CHOR, "Owner"},
        TTypeCase {"UnknownEntryTrustee", PROJECTS_ENTRY_TRUSTEES, R"("entryTrustees": {"niemand.SCHULE": "C"})",
                   R"(NDS:\\NETZ\SCHULE\Projekte)", "entryTrustees"},
        TTypeCase {"UnknownContext", R"("context": "SCHULE")", R"("context": "NIRGENDS")", "Server SRV1", "context"},
        TTypeCase {"DuplicateVolume", R"({"name": "SYS"})", R"({"name": "DATA"})", R"(Volume \\SRV1\DATA)", "name"},
        TTypeCase {"UnknownFolderOwner", FOLDER_OWNER, R"("owner": "niemand.Lehrer.SCHULE")", CHOR_FOLDER, "owner"},
        TTypeCase {"UnknownTrustee", CHOR_TRUSTEES, R"("trustees": {"niemand.SCHULE": "R"})", CHOR_FOLDER, "trustees"},
        TTypeCase {"UnknownFolderOnlyTrustee", CHOR_TRUSTEES,
                   CHOR_TRUSTEES R"(, "thisFolderOnly": {"niemand.SCHULE": "C"})", CHOR_FOLDER, "thisFolderOnly"},
        TTypeCase {"FolderOnlyUnknownRight", CHOR_TRUSTEES,
                   CHOR_TRUSTEES R"(, "thisFolderOnly": {"Chor.Projekte.SCHULE": "X"})", CHOR_FOLDER,
                   "thisFolderOnly"}),
    [](const auto& info) { return std::string(info.param.name); });

#undef PROJECTS_ENTRY_TRUSTEES
#undef CHOR_MEMBERS
#undef CHOR_TRUSTEES
#undef FOLDER_OWNER
#undef OWNER
#undef CHOR
#undef CHOR_FOLDER

// The edges of what the description accepts stay accepted.
TEST(Description, AcceptsEveryDocumentedSpelling)
{
    // Applies each change once to SmallSchool, then builds a network from the result, which must
    // succeed.
    QByteArray description = SmallSchool();
    // The accepted edges: the largest int as a limit, flags in lower case with commas and a minus
    // sign, and a date without a time. Also a backslash path with null created and a zero limit,
    // and rights letters in lower case.
    const std::pair<const char*, const char*> changes[] = {
        {R"("spaceLimit": 2048)", R"("spaceLimit": 2147483647)"},
        {R"("flags": "+DI +RI")", R"("flags": "+di,-ri")"},
        {R"("created": "2025-09-01T10:30:00")", R"("created": "2025-09-01")"},
        {R"({"path": "Projekte/Leer")", R"({"path": "Projekte\\Leer", "created": null, "spaceLimit": 0)"},
        {R"("Lehrer.SCHULE": "RFA")", R"("Lehrer.SCHULE": "rfa")"},
        {R"({"name": "Lehrer", "class": "Organizational Unit",)",
         R"({"name": "Lehrer", "class": "Organizational Unit", "entryTrustees": {"Lehrer.SCHULE": "cw"},)"},
    };
    for (const auto& [from, to] : changes) {
        // As in the type cases, each from-text must occur exactly once.
        ASSERT_EQ(description.count(from), 1) << from;
        description.replace(from, to);
    }
    TNetworkFixture net(kAdmin, description);
    // The largest accepted limit arrives in the store unchanged.
    EXPECT_EQ(net.NDK->GetSpaceLimit(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor")), 2147483647);
    EXPECT_EQ(net.NDK->GetSpaceLimit(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Leer")), 0);
    // A date without a time is read as midnight of that day.
    EXPECT_EQ(net.NDK->GetFolderCreationDate(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor")),
              ToTDateTime(QDateTime(QDate(2025, 9, 1), QTime(0, 0))));
}

// ---- Messages about the network's own folders ----

TEST(EmbeddedMessages, VolumesFolderThatCannotBeMadeIsNamed)
{
    // A plain file named volumes stands where the volumes folder must be created, so creating that
    // folder fails.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("volumes")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString message = RefusalOf(dir.path(), SmallSchool());
    // The message names the absolute path of the folder that could not be made, not the database
    // file.
    EXPECT_TRUE(message.contains(QDir(dir.path()).absoluteFilePath(QStringLiteral("volumes"))))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("network.sqlite"))) << message.toStdString();
}

TEST(EmbeddedMessages, DeletingWhatIsNoFolder)
{
    // Default fixture, built from SmallSchool.
    TNetworkFixture net;
    const struct
    {
        const char* path;
        const char* ending;
    } rows[] = {
        {R"(\\SRV1\DATA\Projekte\Fehlt)", "FEHLT existiert nicht"},
        {R"(\\SRV1\DATA\Projekte\Chor\noten.txt)", "NOTEN.TXT ist kein Ordner"},
    };
    // ADD_FAILURE instead of FAIL keeps the loop going, so both rows are checked even when one of
    // them does not throw.
    for (const auto& row : rows) {
        try {
            net.NDK->DeleteFolder(QString::fromUtf8(row.path));
            ADD_FAILURE() << row.path;
        } catch (const EVelmoraError& e) {
            // Case-insensitive, because the message spells the missing or wrong name in upper
            // case, for example "FEHLT existiert nicht".
            EXPECT_TRUE(e.message().endsWith(QLatin1String(row.ending), Qt::CaseInsensitive)) << e.what();
        }
    }
}

} // namespace

namespace {

// A fault of syntax deep inside a list that is read element by element: the text before it is
// written nowhere, and the message is the one a parse of the whole text gives.
struct TSyntaxCase
{
    const char* name;
    const char* from;
    const char* to;
};

void PrintTo(const TSyntaxCase& c, std::ostream* os)
{
    *os << c.name;
}

class DescriptionSyntaxTest : public testing::TestWithParam<TSyntaxCase>
{
};

// Checks that the incremental reader reports a syntax fault at the same position, with the same
// text, as a parse of the whole document.
TEST_P(DescriptionSyntaxTest, IsReportedWhereTheWholeTextHasIt)
{
    const TSyntaxCase& c = GetParam();
    QByteArray description = SmallSchool();
    // Unlike the type cases this only requires at least one occurrence. replace changes every
    // occurrence.
    ASSERT_TRUE(description.contains(c.from));
    description.replace(c.from, c.to);
    QJsonParseError error;
    QJsonDocument::fromJson(description, &error);
    // Guards the case itself: the edit must actually make the text invalid JSON.
    ASSERT_NE(error.error, QJsonParseError::NoError);
    QTemporaryDir outer;

    // The expected message is built from QJsonDocument's own error. TextPosition turns the byte
    // offset into the position shown in parentheses.
    EXPECT_EQ(RefusalOf(outer.filePath(QStringLiteral("net")), description),
              QStringLiteral("Die Netzbeschreibung ist fehlerhaft (%1): %2")
                  .arg(embedded::TextPosition(description, error.offset), error.errorString()));
    // As with names that escape, a syntax fault must leave nothing but the net folder behind.
    EXPECT_EQ(EntriesBelow(outer.path()), QStringList({QStringLiteral("net")}));
}

INSTANTIATE_TEST_SUITE_P(
    Embedded, DescriptionSyntaxTest,
    testing::Values(TSyntaxCase {"BareWordInAFolder", "\"spaceLimit\": 2048", "\"spaceLimit\": zweitausend"},
                    TSyntaxCase {"MissingColonInAGroup", "\"class\": \"Group\",", "\"class\" \"Group\","},
                    TSyntaxCase {"TrailingCommaInTheFolders", "{\".hidden\": \"x\"}}]", "{\".hidden\": \"x\"}},]"},
                    TSyntaxCase {"BraceClosingAMemberList", "\"schueler1.5a.Schueler.SCHULE\"]}",
                                 "\"schueler1.5a.Schueler.SCHULE\"}}"},
                    TSyntaxCase {"TextAfterTheDocument", "\"SYS\"}]}]\n}", "\"SYS\"}]}]\n} x"},
                    TSyntaxCase {"UnterminatedText", "\"Angelegt 01.09.2025\"", "\"Angelegt 01.09.2025"}),
    [](const testing::TestParamInfo<TSyntaxCase>& info) { return std::string(info.param.name); });

// Brackets, quotes and separators inside texts are text, also where lists are read element by
// element.
TEST(Description, TextsHoldingBracketsAndQuotesAreRead)
{
    QByteArray description = SmallSchool();
    // The JSON text "Chor: \"]}, {[\\\" ok" decodes to Chor: "]}, {[\" ok. A reader that split
    // lists on brackets or quotes would stop early at it.
    description.replace("\"Angelegt 01.09.2025\"", R"("Chor: \"]}, {[\\\" ok")");
    TNetworkFixture net(QStringLiteral("ADMIN.DIENSTE.SCHULE"), description);

    // The decoded value comes back exactly, with escaped quotes and the backslash resolved.
    EXPECT_EQ(net.NDK->GetFieldValue(kChor, QStringLiteral("Description")), QStringLiteral(R"(Chor: "]}, {[\" ok)"));
    // A field read after the tricky text is still correct, so the reader kept its place in the
    // document.
    EXPECT_EQ(net.NDK->GetFolderOwner(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor")), kLehrer1);
}

} // namespace
