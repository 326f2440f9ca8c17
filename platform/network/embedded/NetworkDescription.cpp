// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/embedded/NetworkDescription.h"

#include "platform/network/embedded/EmbeddedVolumeStore.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace embedded {

QString TextPosition(const QByteArray& text, qsizetype offset)
{
    const QByteArray before = text.left(std::clamp<qsizetype>(offset, 0, text.size()));
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    return QStringLiteral("Zeile %1, Spalte %2")
        .arg(before.count('\n') + 1)
        .arg(QString::fromUtf8(before.mid(lineStart)).size() + 1);
}

namespace {

// A name that says nothing: read as a dotted name it would be the tree's root.
bool IsEmptyName(const QString& name)
{
    // Example: "." and ".." split into no parts and count as empty, while "A..B" does not. A name
    // containing a backslash is only checked for being blank.
    return name.trimmed().isEmpty()
        || (!name.contains(QLatin1Char('\\')) && name.split(QLatin1Char('.'), Qt::SkipEmptyParts).isEmpty());
}

// Walks a description and throws at the first fault, naming the place (entry) and the field;
// nothing is collected, so the first problem in document order stops the check. Objects are named
// by their path below m_tree, while servers, volumes and folders are named by their own names. The
// long lists stay unparsed slices, and each element is parsed as it is visited.
class TDescriptionCheck
{
public:
    TDescriptionCheck(const TJsonText& text, const QString& tree)
        : m_text(text)
        , m_tree(QStringLiteral("NDS:\\\\") + tree)
    {
    }

    // Objects are checked before servers; a missing list checks nothing.
    void Document(const TJsonText::TObject& root)
    {
        const QString entry = QStringLiteral("das Dokument");
        const QList<TJsonText::TSlice> objects = LargeArrayOf(root, "objects", entry);
        for (qsizetype i = 0; i < objects.size(); ++i)
            Object(objects.at(i), m_tree, i);
        const QList<TJsonText::TSlice> servers = LargeArrayOf(root, "servers", entry);
        for (qsizetype i = 0; i < servers.size(); ++i)
            Server(servers.at(i), i);
    }

private:
    // Fault is noreturn, so every test after a Fault call can rely on the value having passed the
    // earlier ones.
    [[noreturn]] static void Fault(const QString& entry, const QString& field, const QString& problem)
    {
        DescriptionFault(entry, field, problem);
    }

    static void Name(const QString& name, const QString& entry, const QString& field)
    {
        if (IsEmptyName(name))
            Fault(entry, field, QStringLiteral("ein leerer Name \"%1\" ist nicht erlaubt").arg(name));
    }

    // A text naming a directory object, when present.
    static void NameOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        // An absent field passes; a present one must be a text and must not be an empty name.
        if (o.contains(QLatin1String(field)))
            Name(TextOf(o, field, entry), entry, QLatin1String(field));
    }

    // Thrown directly, with no field named, because the whole element has the wrong type.
    [[noreturn]] static void NotAnObject(const QString& entry)
    {
        throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1 muss ein JSON-Objekt sein").arg(entry));
    }

    static QString JsonText(const QJsonValue& value)
    {
        // The value is serialized inside a one-element array so that a bare scalar also becomes
        // valid JSON, and the brackets are then cut off: "abc" becomes ["abc"] and then "abc" with
        // its quotes. Longer results are cut to 57 characters plus "...", 60 in all.
        const QByteArray json = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
        const QString text = QString::fromUtf8(json.mid(1, json.size() - 2));
        return text.size() > 60 ? text.left(57) + QStringLiteral("...") : text;
    }

    static QString Expected(const char* what, const QJsonValue& value)
    {
        return QStringLiteral("muss %1 sein, nicht %2").arg(QLatin1String(what), JsonText(value));
    }

    // A missing field gives an empty list, so these lists are optional; a present value of another
    // kind is a fault. MapOf and TextOf follow the same pattern.
    static QJsonArray ArrayOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        const QJsonValue value = o.value(QLatin1String(field));
        if (value.isUndefined())
            return {};
        if (!value.isArray())
            Fault(entry, QLatin1String(field), Expected("eine Liste", value));
        return value.toArray();
    }

    // The elements of a list left unparsed, as ArrayOf.
    QList<TJsonText::TSlice> LargeArrayOf(const TJsonText::TObject& o, const char* field, const QString& entry) const
    {
        // Only fields that m_text.Object kept unparsed in Large are seen here. For a faulty value,
        // only that value is parsed, to show it in the message.
        const auto slice = o.Large.constFind(QLatin1String(field));
        if (slice == o.Large.cend())
            return {};
        if (!m_text.IsArray(*slice))
            Fault(entry, QLatin1String(field), Expected("eine Liste", m_text.Parse(*slice)));
        return m_text.Elements(*slice);
    }

    static QJsonObject MapOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        const QJsonValue value = o.value(QLatin1String(field));
        if (value.isUndefined())
            return {};
        if (!value.isObject())
            Fault(entry, QLatin1String(field), Expected("ein JSON-Objekt", value));
        return value.toObject();
    }

    static QString TextOf(const QJsonObject& o, const char* field, const QString& entry)
    {
        const QJsonValue value = o.value(QLatin1String(field));
        if (value.isUndefined())
            return {};
        if (!value.isString())
            Fault(entry, QLatin1String(field), Expected("ein Text", value));
        return value.toString();
    }

    // Each key a name, each value a selection of the letters.
    static void Rights(const QJsonObject& o, const char* field, const QString& entry, const QString& letters)
    {
        // Each letter is upper-cased before the test, so "rw" passes against "SRWCEMFA"; an empty
        // text passes, granting no letters. The key is checked as a name only after its letters.
        const QJsonObject rights = MapOf(o, field, entry);
        for (auto it = rights.begin(); it != rights.end(); ++it) {
            if (!it.value().isString())
                Fault(entry, QLatin1String(field),
                      QStringLiteral("die Rechte von %1 %2").arg(it.key(), Expected("ein Text", it.value())));
            for (const QChar c : it.value().toString())
                if (!letters.contains(c.toUpper()))
                    Fault(
                        entry, QLatin1String(field),
                        QStringLiteral("unbekanntes Recht \"%1\" für %2 (erlaubt: %3)").arg(c).arg(it.key(), letters));
            Name(it.key(), entry, QLatin1String(field));
        }
    }

    // A server or volume name becomes part of a folder name below the volumes root.
    static QString FolderNameFault(const QString& name)
    {
        // Empty when the name is usable. Backslash, slash, colon and NUL are refused because the
        // name becomes one folder name below the volumes root, and a NUL is shown as \0.
        if (name.trimmed().isEmpty())
            return QStringLiteral("der Name ist leer");
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return QStringLiteral("der Name \"%1\" ist nicht erlaubt").arg(name);
        for (const QChar c : {QChar(u'\\'), QChar(u'/'), QChar(u':'), QChar(0)})
            if (name.contains(c))
                return QStringLiteral("der Name \"%1\" enthält \"%2\"")
                    .arg(name, c.isNull() ? QStringLiteral("\\0") : QString(c));
        return {};
    }

    // A path inside a volume; file: it must name a file.
    static QString PathFault(const QString& path, bool file)
    {
        // Empty when the path is usable. Absolute means starting with a slash, a backslash or a
        // drive such as "C:". The parts come from PathParts, so "a//b" passes but "a/../b" is
        // refused. For a file there must be a part and no trailing separator: "docs/" is refused,
        // "docs/a.txt" passes. For a folder the empty path (the volume root) passes.
        if (path.contains(QChar(0)))
            return QStringLiteral("der Pfad \"%1\" enthält ein Nullzeichen").arg(path);
        static const QRegularExpression absolute(QStringLiteral("^([/\\\\]|[A-Za-z]:)"));
        if (absolute.match(path).hasMatch())
            return QStringLiteral("der Pfad \"%1\" ist absolut").arg(path);
        const QStringList parts = PathParts(path);
        for (const QString& part : parts)
            if (part == QLatin1String(".") || part == QLatin1String(".."))
                return QStringLiteral("der Pfad \"%1\" enthält \"%2\"").arg(path, part);
        if (file && (parts.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
            return QStringLiteral("der Pfad \"%1\" nennt keine Datei").arg(path);
        return {};
    }

    // Until the name is checked, place names the element by its 1-based position; after that,
    // entry (parent\name) names the later faults and is the parent of the children, which are
    // checked recursively. Only "children" is kept unparsed.
    void Object(TJsonText::TSlice value, const QString& parent, qsizetype index)
    {
        const QString place = QStringLiteral("Eintrag %1 unter %2").arg(index + 1).arg(parent);
        const TJsonText::TObject lazy = m_text.Object(value, {"children"});
        if (!lazy.IsObject)
            NotAnObject(place);
        const QJsonObject& o = lazy.Small;
        if (!o.value(QLatin1String("name")).isString())
            Fault(place, QStringLiteral("name"), Expected("ein Text", o.value(QLatin1String("name"))));
        if (o.value(QLatin1String("name")).toString().trimmed().isEmpty())
            Fault(place, QStringLiteral("name"), QStringLiteral("der Name ist leer"));
        const QString entry = parent + QLatin1Char('\\') + o.value(QLatin1String("name")).toString();
        if (!o.value(QLatin1String("class")).isString())
            Fault(entry, QStringLiteral("class"), Expected("ein Text", o.value(QLatin1String("class"))));
        const QJsonObject attributes = MapOf(o, "attributes", entry);
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            if (!it.value().isString())
                Fault(entry, it.key(), Expected("ein Text", it.value()));
            // Only the attribute Owner, in any letter case, is checked as a name; every other
            // attribute only has to be a text.
            if (it.key().compare(QLatin1String("Owner"), Qt::CaseInsensitive) == 0)
                Name(it.value().toString(), entry, it.key());
        }
        for (const QJsonValue& member : ArrayOf(o, "members", entry)) {
            if (!member.isString())
                Fault(entry, QStringLiteral("members"), Expected("ein Name", member));
            Name(member.toString(), entry, QStringLiteral("members"));
        }
        // Entry trustees may hold only the letters S, C, D and W.
        Rights(o, "entryTrustees", entry, QStringLiteral("SCDW"));
        const QList<TJsonText::TSlice> children = LargeArrayOf(lazy, "children", entry);
        for (qsizetype i = 0; i < children.size(); ++i)
            Object(children.at(i), entry, i);
    }

    void Server(TJsonText::TSlice value, qsizetype index)
    {
        const QString place = QStringLiteral("Server %1").arg(index + 1);
        const TJsonText::TObject lazy = m_text.Object(value, {"volumes"});
        if (!lazy.IsObject)
            NotAnObject(place);
        const QJsonObject& s = lazy.Small;
        if (!s.value(QLatin1String("name")).isString())
            Fault(place, QStringLiteral("name"), Expected("ein Text", s.value(QLatin1String("name"))));
        const QString name = s.value(QLatin1String("name")).toString();
        // The server name goes through FolderNameFault rather than Name, because it becomes a
        // folder name; the context is optional and, when given, must be a name.
        if (const QString fault = FolderNameFault(name); !fault.isEmpty())
            Fault(place, QStringLiteral("name"), fault);
        const QString entry = QStringLiteral("Server ") + name;
        NameOf(s, "context", entry);
        const QList<TJsonText::TSlice> volumes = LargeArrayOf(lazy, "volumes", entry);
        for (qsizetype i = 0; i < volumes.size(); ++i)
            Volume(volumes.at(i), name, i);
    }

    void Volume(TJsonText::TSlice value, const QString& server, qsizetype index)
    {
        const QString place = QStringLiteral("Volume %1 auf Server %2").arg(index + 1).arg(server);
        const TJsonText::TObject lazy = m_text.Object(value, {"folders"});
        if (!lazy.IsObject)
            NotAnObject(place);
        const QJsonObject& v = lazy.Small;
        if (!v.value(QLatin1String("name")).isString())
            Fault(place, QStringLiteral("name"), Expected("ein Text", v.value(QLatin1String("name"))));
        const QString name = v.value(QLatin1String("name")).toString();
        if (const QString fault = FolderNameFault(name); !fault.isEmpty())
            Fault(place, QStringLiteral("name"), fault);
        // The same UNC prefix as TVolume::Prefix, e.g. \\SRV1\DATA.
        const QString prefix = QStringLiteral("\\\\") + server + QLatin1Char('\\') + name;
        const QList<TJsonText::TSlice> folders = LargeArrayOf(lazy, "folders", QStringLiteral("Volume ") + prefix);
        // Each folder element is parsed whole, since a folder keeps no list unparsed.
        for (qsizetype i = 0; i < folders.size(); ++i)
            Folder(m_text.Parse(folders.at(i)), prefix, i);
    }

    void Folder(const QJsonValue& value, const QString& prefix, qsizetype index)
    {
        const QString place = QStringLiteral("Ordner %1 auf %2").arg(index + 1).arg(prefix);
        if (!value.isObject())
            NotAnObject(place);
        const QJsonObject f = value.toObject();
        // A missing path yields an empty text, which names the volume root.
        const QString path = TextOf(f, "path", place);
        if (const QString fault = PathFault(path, false); !fault.isEmpty())
            Fault(place, QStringLiteral("path"), fault);
        QString entry = QStringLiteral("Ordner ") + prefix;
        // Example: path "a/b" on \\SRV1\DATA gives the entry "Ordner \\SRV1\DATA\a\b".
        if (!path.isEmpty())
            entry += QLatin1Char('\\') + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
        NameOf(f, "owner", entry);
        const QJsonValue created = f.value(QLatin1String("created"));
        // An absent or null date passes; otherwise it must be an ISO date-time or a bare ISO date
        // such as "2001-02-03".
        if (!created.isUndefined() && !created.isNull()) {
            if (!created.isString())
                Fault(entry, QStringLiteral("created"), Expected("ein Datum als Text", created));
            if (!QDateTime::fromString(created.toString(), Qt::ISODate).isValid()
                && !QDate::fromString(created.toString(), Qt::ISODate).isValid())
                Fault(entry, QStringLiteral("created"), QStringLiteral("ungültiges Datum %1").arg(JsonText(created)));
        }
        // The text is upper-cased, the known markers and then the commas are removed, and anything
        // left other than blanks is a fault. Example: "+di, -RI" becomes "+DI, -RI", then ", ",
        // then " ", which passes; "+ DI" leaves "+ DI" and fails.
        QString flags = TextOf(f, "flags", entry).toUpper();
        for (const char* marker : {"+DI", "-DI", "+RI", "-RI"})
            flags.remove(QLatin1String(marker));
        flags.remove(QLatin1Char(','));
        if (!flags.trimmed().isEmpty())
            Fault(entry, QStringLiteral("flags"),
                  QStringLiteral("unbekannte Angabe %1 (erlaubt: +DI -DI +RI -RI)")
                      .arg(JsonText(f.value(QLatin1String("flags")))));
        const QJsonValue limit = f.value(QLatin1String("spaceLimit"));
        if (!limit.isUndefined()) {
            const double kilobytes = limit.toDouble(-1);
            if (!limit.isDouble() || kilobytes < 0 || kilobytes > std::numeric_limits<int>::max()
                || kilobytes != std::floor(kilobytes))
                Fault(entry, QStringLiteral("spaceLimit"),
                      Expected("eine ganze Zahl von Kilobyte von 0 bis 2147483647", limit));
        }
        // Both the trustees and the thisFolderOnly assignments may use the letters S, R, W, C, E,
        // M, F and A.
        Rights(f, "trustees", entry, QStringLiteral("SRWCEMFA"));
        Rights(f, "thisFolderOnly", entry, QStringLiteral("SRWCEMFA"));
        const QJsonObject files = MapOf(f, "files", entry);
        // Each key must be a relative path naming a file, and each value must be a text.
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (const QString fault = PathFault(it.key(), true); !fault.isEmpty())
                Fault(entry, QStringLiteral("files"), fault);
            if (!it.value().isString())
                Fault(entry, QStringLiteral("files"),
                      QStringLiteral("der Inhalt von %1 %2").arg(it.key(), Expected("ein Text", it.value())));
        }
    }

    // Held by reference, so the text must outlive the check; CheckDescription uses it only for the
    // duration of the call.
    const TJsonText& m_text;
    QString m_tree;
};

} // namespace

// Returns normally when the description passes and throws at its first fault.
void CheckDescription(const TJsonText& text, const TJsonText::TObject& document, const QString& tree)
{
    TDescriptionCheck(text, tree).Document(document);
}

} // namespace embedded
