// SPDX-License-Identifier: GPL-3.0-or-later
// What the directory refuses, and names that must not change what an operation touches, on every
// backend.
#include "tests/backends/Suite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An empty fixture, so that each test below runs once per backend row instantiated at the end of
// the file; Open, Session and N come from BackendTest.
class Refusals : public BackendTest
{
};

// lehrer2 owns Theater but not Chor; the pupil is a member of Chor. Each call is refused by the
// directory (not by the program, which the facade bypasses here) and changes nothing anywhere.
TEST_P(Refusals, ForeignGroupsAndCreatingAsPupilChangeNothing)
{
    // Opened on the default School, where lehrer1 owns Chor and lehrer2 owns Theater, as the check
    // after the loop relies on.
    TRig& rig = Open();
    const QString chor = N("Projekte\\Chor");
    const QString lehrer2 = N("Lehrer\\lehrer2");
    const QString schueler1 = N("Schueler\\5a\\schueler1");
    // name appears only in failure output, user is the dotted login for the session, and call
    // receives that session.
    const struct
    {
        const char* name;
        QString user;
        std::function<void(TNDK&)> call;
    } cases[] = {
        {"teacher writes the description", kOtherTeacher,
         [&](TNDK& n) { n.SetFieldValue(chor, QStringLiteral("Description"), QStringLiteral("meins")); }},
        {"teacher makes herself owner", kOtherTeacher,
         [&](TNDK& n) { n.SetFieldValue(chor, QStringLiteral("Owner"), lehrer2); }},
        {"teacher adds herself", kOtherTeacher, [&](TNDK& n) { n.AddGroupMember(chor, lehrer2); }},
        {"teacher removes a member", kOtherTeacher, [&](TNDK& n) { n.RemoveGroupMember(chor, schueler1); }},
        {"teacher deletes the group", kOtherTeacher, [&](TNDK& n) { n.DeleteEntry(chor); }},
        {"pupil creates a group", kPupil, [&](TNDK& n) { n.CreateGroup(N("Projekte"), QStringLiteral("Hack")); }},
        {"pupil writes his group", kPupil,
         [&](TNDK& n) { n.SetFieldValue(chor, QStringLiteral("Description"), QStringLiteral("x")); }},
        {"pupil adds a classmate", kPupil, [&](TNDK& n) { n.AddGroupMember(chor, N("Schueler\\5a\\zora")); }},
        {"pupil deletes his group", kPupil, [&](TNDK& n) { n.DeleteEntry(chor); }},
    };
    // Taken once for all cases: each state after a case must still equal this first snapshot, so a
    // change leaking from one case also fails every later one.
    const QStringList before = rig.State();
    for (const auto& c : cases) {
        // A fresh session per case, so nothing from an earlier login carries into the next call.
        auto ndk = Session(c.user);
        // When the call throws nothing, Refusal adds its own failure and returns an empty string,
        // so the startsWith check below fails as well.
        const QString refusal = Refusal([&] { c.call(*ndk); });
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Zugriff verweigert")))
            << c.name << ": " << refusal.toStdString();
        EXPECT_EQ(rig.State(), before) << c.name;
    }
    // Read as the pupil: the owner is still lehrer1 after "teacher makes herself owner", and
    // reading the field stays open to him though writing it was refused.
    EXPECT_EQ(Session(kPupil)->GetFieldValue(chor, QStringLiteral("Owner")), N("Lehrer\\lehrer1"));
}

// Characters with a meaning in directory names, filters or paths.
const QStringList kHostile
    = {QStringLiteral("a,b"),         QStringLiteral("cn=x"),      QStringLiteral("a+b"), QStringLiteral("a\"b"),
       QStringLiteral("<a>"),         QStringLiteral("a;b"),       QStringLiteral("#a"),  QStringLiteral(" a"),
       QStringLiteral("a "),          QStringLiteral("Müßig"),     QStringLiteral("a*"),  QStringLiteral("(a)"),
       QStringLiteral("x,ou=Lehrer"), QStringLiteral("Chor,cn=x"), QStringLiteral("=")};

// A group name from outside either works as that name and no other, or is refused cleanly.
TEST_P(Refusals, HostileGroupNamesWorkAsThemselvesOrAreRefused)
{
    TRig& rig = Open();
    auto ndk = Session(kAdminUser);
    const QString projects = N("Projekte");
    const QString lehrer2 = N("Lehrer\\lehrer2");
    // Chor's facts from before the loop, to prove that no hostile name, such as "Chor,cn=x", ever
    // lands on Chor itself.
    const std::optional<TGroupFacts> chor = rig.Group(N("Projekte\\Chor"));
    // Only groups are listed, so the listing below holds Chor, Theater and the new group: three
    // entries.
    ndk->SetFilter(QStringLiteral("Group"));
    for (const QString& name : kHostile) {
        SCOPED_TRACE(name.toStdString());
        // A snapshot per name: a name that is accepted is deleted again at the end, so every
        // iteration starts from this same state.
        const QStringList before = rig.State();
        // The raw name is appended as it stands, so for "x,ou=Lehrer" the group must be found
        // below Projekte under exactly that last part.
        const QString group = projects + QLatin1Char('\\') + name;
        try {
            ndk->CreateGroup(projects, name);
        } catch (const EVelmoraError& e) {
            // A refusal counts only with a message and no change anywhere; the rest of the checks
            // are then skipped for that name.
            EXPECT_FALSE(e.message().isEmpty());
            EXPECT_EQ(rig.State(), before);
            continue;
        }
        TNDSList list;
        ndk->ListEntries(projects, list);
        EXPECT_TRUE(Texts(list).contains(name)) << Texts(list).join(QLatin1Char('|')).toStdString();
        // More than three entries would mean that one name was split into several.
        EXPECT_EQ(list.size(), 3);
        EXPECT_TRUE(rig.Exists(group));
        EXPECT_EQ(ndk->GetEntryClassName(group), QStringLiteral("Group"));
        // The description is set to the name itself, so both the directory's stored value and the
        // program's read-back must keep every character.
        ndk->SetFieldValue(group, QStringLiteral("Description"), name);
        ndk->AddGroupMember(group, lehrer2);
        const std::optional<TGroupFacts> facts = rig.Group(group);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->Description, name);
        EXPECT_TRUE(facts->Members.contains(lehrer2));
        EXPECT_EQ(ndk->GetFieldValue(group, QStringLiteral("Description")), name);
        // Chor's members and description are compared with the facts from before the loop after
        // each name, not just at the end.
        EXPECT_EQ(rig.Group(N("Projekte\\Chor"))->Members, chor->Members);
        EXPECT_EQ(rig.Group(N("Projekte\\Chor"))->Description, chor->Description);
        ndk->DeleteEntry(group);
        EXPECT_FALSE(rig.Exists(group));
        // After the delete, the whole state must match the snapshot again, leaving nothing of the
        // group behind.
        EXPECT_EQ(rig.State(), before);
    }
}

// A school whose class and pupils have names with such characters (neither "\" nor ".": they
// separate the parts of full and dotted names).
const QString kHostileClass = QStringLiteral("#7b, \"Ü\" <+=;>");
// Leading and trailing blanks, commas, "=", "+", "#", ";" and quotes in pupil names; none contains
// "\" or ".".
const QStringList kHostilePupils
    = {QStringLiteral(" Blank"),  QStringLiteral("Jörg, Müller"), QStringLiteral("a=b+c"),
       QStringLiteral("hash#;x"), QStringLiteral("q\"<>\""),      QStringLiteral("Trail ")};

// The trailing blank and the comma are part of the name; the name holds no "=", so its login below
// may not be refused.
const QString kHostileTeacher = QStringLiteral("Özdemir, \"Ali\" <+;#> ");

// Takes the suite's School and adds the hostile class with its pupils under Schueler, the hostile
// teacher under Lehrer and a group Feind under Projekte, whose members are lehrer1 and every
// hostile pupil in dotted form.
QByteArray HostileSchool()
{
    // The school is taken to be the first entry of "objects", with its units as its children.
    QJsonObject root = QJsonDocument::fromJson(School()).object();
    QJsonArray objects = root.value(QStringLiteral("objects")).toArray();
    QJsonObject school = objects.at(0).toObject();
    QJsonArray units = school.value(QStringLiteral("children")).toArray();
    QJsonArray pupils;
    // Members start with lehrer1; each pupil follows, e.g. " Blank" as " Blank.#7b, \"Ü\"
    // <+=;>.Schueler.SCHULE".
    QJsonArray members {kTeacher};
    for (const QString& pupil : kHostilePupils) {
        pupils.append(QJsonObject {
            {QStringLiteral("name"), pupil},
            {QStringLiteral("class"), QStringLiteral("User")},
            {QStringLiteral("attributes"), QJsonObject {{QStringLiteral("Surname"), QStringLiteral("S-") + pupil}}}});
        members.append(pupil + QLatin1Char('.') + kHostileClass + QStringLiteral(".Schueler.SCHULE"));
    }
    // Qt JSON values are copies, so each changed unit is written back into units, then units into
    // school, school into objects and objects into root; without those writes the additions would
    // be lost.
    for (qsizetype i = 0; i < units.size(); ++i) {
        QJsonObject unit = units.at(i).toObject();
        QJsonArray children = unit.value(QStringLiteral("children")).toArray();
        if (unit.value(QStringLiteral("name")).toString() == QLatin1String("Schueler"))
            children.append(QJsonObject {{QStringLiteral("name"), kHostileClass},
                                         {QStringLiteral("class"), QStringLiteral("Organizational Unit")},
                                         {QStringLiteral("children"), pupils}});
        else if (unit.value(QStringLiteral("name")).toString() == QLatin1String("Lehrer"))
            children.append(QJsonObject {{QStringLiteral("name"), kHostileTeacher},
                                         {QStringLiteral("class"), QStringLiteral("User")}});
        else if (unit.value(QStringLiteral("name")).toString() == QLatin1String("Projekte"))
            children.append(
                QJsonObject {{QStringLiteral("name"), QStringLiteral("Feind")},
                             {QStringLiteral("class"), QStringLiteral("Group")},
                             {QStringLiteral("attributes"), QJsonObject {{QStringLiteral("Owner"), kTeacher}}},
                             {QStringLiteral("members"), members}});
        else
            continue;
        unit.insert(QStringLiteral("children"), children);
        units[i] = unit;
    }
    school.insert(QStringLiteral("children"), units);
    objects[0] = school;
    root.insert(QStringLiteral("objects"), objects);
    return QJsonDocument(root).toJson();
}

// Reads, membership changes, group creation and logins must all work on containers and users whose
// names are full of such characters.
TEST_P(Refusals, HostileContainerAndMemberNamesInTheDirectory)
{
    TRig& rig = Open(HostileSchool());
    const QString klasse = N(QStringLiteral("Schueler\\") + kHostileClass);
    QStringList pupils;
    for (const QString& pupil : kHostilePupils)
        pupils << klasse + QLatin1Char('\\') + pupil;
    // Sorted without regard to letter case, in the order the directory lists them.
    pupils.sort(Qt::CaseInsensitive);

    auto ndk = Session(kTeacher);
    ndk->SetFilter(QStringLiteral("Organizational Unit"));
    TNDSList list;
    ndk->ListEntries(N("Schueler"), list);
    // Sorted as the directory compares names: without regard to letter case.
    EXPECT_EQ(EntryNames(list), (QStringList {klasse, N("Schueler\\5a")}));
    ndk->SetFilter(QStringLiteral("User"));
    list.clear();
    ndk->ListEntries(klasse, list);
    EXPECT_EQ(EntryNames(list), pupils);
    // Each surname reads back whole, e.g. "S-Trail " with its trailing blank.
    for (const QString& pupil : kHostilePupils)
        EXPECT_EQ(ndk->GetFieldValue(klasse + QLatin1Char('\\') + pupil, QStringLiteral("Surname")),
                  QStringLiteral("S-") + pupil);

    const QString feind = N("Projekte\\Feind");
    list.clear();
    ndk->ListGroupMembers(feind, list);
    // lehrer1 comes first because "Lehrer" sorts before "Schueler"; the pupils follow in the
    // sorted order.
    QStringList expected = QStringList {N("Lehrer\\lehrer1")} + pupils;
    EXPECT_EQ(EntryNames(list), expected);
    // The directory's own member list must agree with the program's listing, name for name.
    EXPECT_EQ(rig.Group(feind)->Members, expected);

    // Each member added to Chor and removed again: exactly that member, in Chor alone.
    const QString chor = N("Projekte\\Chor");
    // A copy of Chor's facts, kept while members are added and removed.
    const TGroupFacts before = *rig.Group(chor);
    for (const QString& pupil : pupils) {
        SCOPED_TRACE(pupil.toStdString());
        ndk->AddGroupMember(chor, pupil);
        // Expected: the old members plus this pupil, sorted the way the directory compares names.
        QStringList with = before.Members;
        with << pupil;
        with.sort(Qt::CaseInsensitive);
        EXPECT_EQ(rig.Group(chor)->Members, with);
        EXPECT_EQ(ndk->GroupMemberCount(chor), with.size());
        // The link is checked from the pupil's side too: his group memberships must name Chor.
        EXPECT_TRUE(ndk->GetFieldValue(pupil, QStringLiteral("Group Membership")).contains(chor));
        ndk->RemoveGroupMember(chor, pupil);
        EXPECT_EQ(rig.Group(chor)->Members, before.Members);
        // Feind must keep all its members; a comma in a name must not make a change to Chor reach
        // it.
        EXPECT_EQ(rig.Group(feind)->Members, expected);
    }

    // A group made in that class, with a name of the same kind, is that group and no other.
    {
        auto admin = Session(kAdminUser);
        const QStringList before = rig.State();
        // The group's name mixes the same characters, and it is created inside the hostile class.
        const QString name = QStringLiteral("G, \"x\"=+;<>#");
        admin->CreateGroup(klasse, name);
        EXPECT_TRUE(rig.Exists(klasse + QLatin1Char('\\') + name));
        admin->SetFilter(QStringLiteral("Group"));
        list.clear();
        admin->ListEntries(klasse, list);
        // With the Group filter the class lists only the new group, since the pupils are users.
        EXPECT_EQ(EntryNames(list), QStringList {klasse + QLatin1Char('\\') + name});
        admin->AddGroupMember(klasse + QLatin1Char('\\') + name, pupils.first());
        EXPECT_TRUE(rig.Group(klasse + QLatin1Char('\\') + name)->Members.contains(pupils.first()));
        admin->DeleteEntry(klasse + QLatin1Char('\\') + name);
        // After the delete the whole state must be as before the block.
        EXPECT_EQ(rig.State(), before);
    }

    // Logged in, their names are theirs and their rights come from their containers. A client
    // configuration's user may also be a DN: a dotted name with "=" may be refused as one, with a
    // message naming it, but must never log in as anyone else.
    struct TLogin
    {
        // The dotted name to log in with.
        QString dotted;
        // The full name the session must report.
        QString fullName;
        // The rights expected on the Projekte folder: teachers and pupils differ only in the last
        // letter.
        QString rights;
    };
    QList<TLogin> logins = {{kHostileTeacher + QStringLiteral(".Lehrer.SCHULE"),
                             N(QStringLiteral("Lehrer\\") + kHostileTeacher), QStringLiteral("R----FA")}};
    for (const QString& pupil : kHostilePupils)
        logins.append({pupil + QLatin1Char('.') + kHostileClass + QStringLiteral(".Schueler.SCHULE"),
                       klasse + QLatin1Char('\\') + pupil, QStringLiteral("R----F-")});
    for (const TLogin& login : logins) {
        SCOPED_TRACE(login.dotted.toStdString());
        std::unique_ptr<TNDK> session;
        try {
            // Every pupil's dotted name holds "=" through the class name, so each pupil login may
            // be refused; the teacher's name has none, so his login must succeed.
            session = Session(login.dotted);
        } catch (const EVelmoraError& e) {
            EXPECT_TRUE(login.dotted.contains(QLatin1Char('='))) << e.what();
            // A refusal must name the very dotted name that was refused.
            EXPECT_TRUE(e.message().contains(login.dotted)) << e.what();
            continue;
        }
        // Form 1 gives the full name; form 2 gives only its last part, e.g. "Trail " for that
        // pupil.
        EXPECT_EQ(session->GetLoginName(1), login.fullName);
        EXPECT_EQ(session->GetLoginName(2), login.fullName.section(QLatin1Char('\\'), -1));
        EXPECT_EQ(session->EffectiveRights(QStringLiteral("\\\\SRV1\\DATA\\Projekte")), login.rights);
    }
}

// Runs each Refusals test once for each row in BackendRows, named after the row.
VELMORA_BACKEND_ROWS(Refusals);

} // namespace
