// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/scale/SchoolGenerator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cstdint>

namespace scale {
namespace {

// A fixed linear congruential sequence: the network must not depend on the standard library.
class TSequence
{
public:
    // Starts the sequence at seed, so two sequences with the same seed return the same values in
    // the same order.
    explicit TSequence(std::uint64_t seed)
        : m_state(seed)
    {
    }
    // Returns a value from 0 to n - 1, and n must be positive. Each call advances the state
    // exactly once.
    int Below(int n)
    {
        // Unsigned arithmetic wraps modulo 2^64, so the overflow in this step is defined and gives
        // the same result on every platform.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Shifting right by 33 keeps the top 31 bits, so the value fits an int before the modulo
        // takes it below n.
        return static_cast<int>((m_state >> 33) % static_cast<std::uint64_t>(n));
    }

private:
    // The whole state of the sequence: every value depends only on the seed and on how many calls
    // came before.
    std::uint64_t m_state;
};

// The base every object in the description starts from. Container and Person add their own keys to
// it.
QJsonObject Entry(const QString& name, const QString& cls)
{
    return QJsonObject {{QStringLiteral("name"), name}, {QStringLiteral("class"), cls}};
}

// An organizational unit whose children are nested objects. Each child's full name is formed by
// appending this unit's name after the child's own name.
QJsonObject Container(const QString& name, const QJsonArray& children)
{
    QJsonObject o = Entry(name, QStringLiteral("Organizational Unit"));
    o.insert(QStringLiteral("children"), children);
    return o;
}

// Full Name joins given name and surname with a space. Teacher 1 gets index 1 in both lists, which
// gives "Bernd Schulz".
QJsonObject Person(const QString& name, const QString& surname, const QString& givenName)
{
    QJsonObject o = Entry(name, QStringLiteral("User"));
    o.insert(QStringLiteral("attributes"),
             QJsonObject {{QStringLiteral("Surname"), surname},
                          {QStringLiteral("Given Name"), givenName},
                          {QStringLiteral("Full Name"), givenName + QLatin1Char(' ') + surname}});
    return o;
}

const QStringList kSurnames
    = {QStringLiteral("Meier"),   QStringLiteral("Schulz"), QStringLiteral("Bauer"),  QStringLiteral("Koch"),
       QStringLiteral("Richter"), QStringLiteral("Wagner"), QStringLiteral("Becker"), QStringLiteral("Hoffmann"),
       QStringLiteral("Fischer"), QStringLiteral("Yilmaz"), QStringLiteral("Vogel"),  QStringLiteral("Hahn")};
const QStringList kGivenNames
    = {QStringLiteral("Anna"), QStringLiteral("Bernd"),  QStringLiteral("Can"),   QStringLiteral("Doris"),
       QStringLiteral("Emil"), QStringLiteral("Frieda"), QStringLiteral("Jonas"), QStringLiteral("Lea"),
       QStringLiteral("Mia"),  QStringLiteral("Paul")};

QString ClassName(int c)
{
    // Grades 5 to 13 with letters a to g: 5a ... 13c for 60 classes.
    return QString::number(5 + c / 7) + QLatin1Char(static_cast<char>('a' + c % 7));
}

} // namespace

QByteArray GenerateSchool(int projects)
{
    // The seed is fixed, so equal project counts give byte-identical descriptions. The teachers
    // and pupils draw nothing from it. Each project makes seven draws, so a larger school starts
    // with exactly the projects of a smaller one.
    TSequence seq(20260901);

    QStringList teachers;
    QJsonArray teacherEntries;
    for (int t = 1; t <= kTeachers; ++t) {
        // Pads to three digits: t = 7 gives "l007". The surname index repeats after 12 teachers
        // and the given-name index after 10, so each name pair repeats every 60 teachers.
        const QString name = QStringLiteral("l%1").arg(t, 3, 10, QLatin1Char('0'));
        teacherEntries.append(Person(name, kSurnames.at(t % kSurnames.size()), kGivenNames.at(t % kGivenNames.size())));
        // The full name has to match the nesting built further down: the person lies in Lehrer,
        // and Lehrer lies in SCHULE.
        teachers.append(name + QStringLiteral(".Lehrer.SCHULE"));
    }

    QStringList pupils;
    QJsonArray classEntries;
    for (int c = 0; c < kClasses; ++c) {
        const QString klasse = ClassName(c);
        // The integer division spreads kPupils over the classes with no gaps or overlaps, and
        // class sizes differ by at most one. For 10 pupils in 3 classes, the classes get pupils 0
        // to 2, 3 to 5 and 6 to 9.
        const int first = c * kPupils / kClasses;
        const int last = (c + 1) * kPupils / kClasses;
        QJsonArray members;
        for (int p = first; p < last; ++p) {
            // p = 0 gives "s0001". The full name places the pupil in its class, inside Schueler.
            const QString name = QStringLiteral("s%1").arg(p + 1, 4, 10, QLatin1Char('0'));
            members.append(Person(name, kSurnames.at(p % kSurnames.size()), kGivenNames.at(p % kGivenNames.size())));
            pupils.append(name + QLatin1Char('.') + klasse + QStringLiteral(".Schueler.SCHULE"));
        }
        classEntries.append(Container(klasse, members));
    }

    QJsonArray groups;
    // The volume's root and the Projekte folder come first. Each project then appends its own
    // folder below Projekte.
    QJsonArray folders {
        QJsonObject {{QStringLiteral("path"), QString()},
                     {QStringLiteral("trustees"), QJsonObject {{AdminUser(), QStringLiteral("S")}}}},
        QJsonObject {{QStringLiteral("path"), QStringLiteral("Projekte")},
                     {QStringLiteral("owner"), AdminUser()},
                     {QStringLiteral("created"), QStringLiteral("2024-08-01T09:00:00")},
                     {QStringLiteral("trustees"),
                      QJsonObject {{QStringLiteral("Lehrer.SCHULE"), QStringLiteral("RCFA")},
                                   {QStringLiteral("Schueler.SCHULE"), QStringLiteral("RF")},
                                   {QStringLiteral("PROJEKTDIENST.DIENSTE.SCHULE"), QStringLiteral("RWCEMFA")}}}}};
    for (int i = 1; i <= projects; ++i) {
        // Five-digit padding keeps the names in numeric order up to 99999. Project 42 becomes
        // "Projekt_00042".
        const QString name = QStringLiteral("Projekt_%1").arg(i, 5, 10, QLatin1Char('0'));
        const QString owner = teachers.at(seq.Below(teachers.size()));
        // The month is 1 to 12, the day 1 to 28 (valid in every month), and the hour 8 to 15.
        const QString date = QStringLiteral("2025-%1-%2T%3:15:00")
                                 .arg(1 + seq.Below(12), 2, 10, QLatin1Char('0'))
                                 .arg(1 + seq.Below(28), 2, 10, QLatin1Char('0'))
                                 .arg(8 + seq.Below(8), 2, 10, QLatin1Char('0'));
        QJsonArray members {owner};
        // The count is 10 to 30 and includes the owner, who is the first member.
        const int count = 10 + seq.Below(21);
        const int start = seq.Below(pupils.size());
        // Steps through the pupils by 37, wrapping around. With 100 pupils and start 5, the
        // members are 42, 79, 16 and so on. Members stay distinct only while the number of pupils
        // is not a multiple of 37.
        for (int m = 1; m < count; ++m)
            members.append(pupils.at((start + m * 37) % pupils.size()));
        QJsonObject group = Entry(name, QStringLiteral("Group"));
        group.insert(QStringLiteral("attributes"),
                     QJsonObject {{QStringLiteral("Owner"), owner},
                                  {QStringLiteral("Description"),
                                   QStringLiteral("Projekt angelegt von ") + owner + QStringLiteral(" mit Velmora")}});
        // The members are stored as full names, as given by the teachers and pupils lists above.
        group.insert(QStringLiteral("members"), members);
        groups.append(group);

        QJsonObject files {{QStringLiteral("Plan.txt"), QStringLiteral("Treffen dienstags\n")}};
        // Draws 0 to 2 extra files. A draw of 2 adds Blatt2 (80 characters) and then Blatt1 (40
        // characters). Plan.txt is always present.
        for (int f = seq.Below(3); f > 0; --f)
            files.insert(QStringLiteral("Material/Blatt%1.txt").arg(f), QString(40 * f, QLatin1Char('x')));
        folders.append(
            QJsonObject {{QStringLiteral("path"), QStringLiteral("Projekte/") + name},
                         {QStringLiteral("owner"), owner},
                         {QStringLiteral("created"), date},
                         {QStringLiteral("flags"), QStringLiteral("+DI +RI")},
                         {QStringLiteral("spaceLimit"), 102400},
                         {QStringLiteral("trustees"),
                          QJsonObject {{name + QStringLiteral(".Projekte.SCHULE"), QStringLiteral("RWECMF")}}},
                         {QStringLiteral("files"), files}});
    }

    // The groups sit in Projekte, so a group's full name is its name followed by
    // ".Projekte.SCHULE". That is the name its folder's trustee entry uses.
    QJsonObject projectsOU = Container(QStringLiteral("Projekte"), groups);
    projectsOU.insert(QStringLiteral("entryTrustees"),
                      QJsonObject {{QStringLiteral("Lehrer.SCHULE"), QStringLiteral("C")}});
    QJsonObject school = Entry(QStringLiteral("SCHULE"), QStringLiteral("Organization"));
    school.insert(QStringLiteral("entryTrustees"),
                  QJsonObject {{QStringLiteral("DIENSTE.SCHULE"), QStringLiteral("S")}});
    school.insert(QStringLiteral("children"),
                  QJsonArray {Container(QStringLiteral("DIENSTE"),
                                        QJsonArray {Person(QStringLiteral("ADMIN"), QStringLiteral("Administrator"),
                                                           QStringLiteral("Netzwerk")),
                                                    Person(QStringLiteral("PROJEKTDIENST"),
                                                           QStringLiteral("Projektdienst"), QStringLiteral("Dienst"))}),
                              Container(QStringLiteral("Lehrer"), teacherEntries),
                              Container(QStringLiteral("Schueler"), classEntries), projectsOU});

    // SYS holds only its root folder. DATA holds the folder list built above.
    const QJsonArray volumes {
        QJsonObject {{QStringLiteral("name"), QStringLiteral("SYS")},
                     {QStringLiteral("folders"),
                      QJsonArray {QJsonObject {{QStringLiteral("path"), QString()},
                                               {QStringLiteral("trustees"),
                                                QJsonObject {{AdminUser(), QStringLiteral("S")},
                                                             {QStringLiteral("SCHULE"), QStringLiteral("RF")}}}}}}},
        QJsonObject {{QStringLiteral("name"), QStringLiteral("DATA")}, {QStringLiteral("folders"), folders}}};
    const QJsonObject server {{QStringLiteral("name"), QStringLiteral("SRV1")},
                              {QStringLiteral("context"), QStringLiteral("SCHULE")},
                              {QStringLiteral("volumes"), volumes}};
    // Compact output keeps the description short. The top level carries the tree name, the object
    // hierarchy and the one server.
    return QJsonDocument(QJsonObject {{QStringLiteral("tree"), QStringLiteral("SCHULNETZ")},
                                      {QStringLiteral("objects"), QJsonArray {school}},
                                      {QStringLiteral("servers"), QJsonArray {server}}})
        .toJson(QJsonDocument::Compact);
}

QByteArray SchoolIni()
{
    // Uses CRLF line endings. The values name the same tree, units, server path, space limit and
    // flags that GenerateSchool writes into the description, so the settings and the network
    // agree.
    return QByteArrayLiteral("[Einstellungen]\r\nTree=SCHULNETZ\r\nOU=Projekte.SCHULE\r\nOwner=Lehrer.SCHULE\r\n"
                             "Pfad=\\\\SRV1\\DATA\\Projekte\r\nAuswahl_1=Lehrer.SCHULE\r\nAuswahl_2=Schueler.SCHULE\r\n"
                             "Auswahl_3=\r\nShowInfo=true\r\nSpaceLimit=102400\r\nFlags=+DI +RI\r\n");
}

} // namespace scale
