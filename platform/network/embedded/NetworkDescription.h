// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The network description (demo/README.md) as the store reads it, for building a new network.

#include "platform/core/Errors.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <algorithm>
#include <initializer_list>

namespace embedded {

// "Zeile L, Spalte C" of a byte offset into a UTF-8 text, as QJsonParseError reports it.
QString TextPosition(const QByteArray& text, qsizetype offset);

// A value of the description's text as the range of its bytes.
struct TJsonSlice
{
    qsizetype Begin = 0;
    qsizetype End = 0;
};

[[noreturn]] inline void DescriptionFault(const QString& entry, const QString& field, const QString& problem)
{
    throw EVelmoraError(QStringLiteral("Netzbeschreibung: %1, Feld \"%2\": %3").arg(entry, field, problem));
}

// A step of building the network from its description, its fault told with the entry and the field
// it comes from.
template <typename TStep> auto Within(const QString& entry, const QString& field, const TStep& step)
{
    try {
        return step();
    } catch (const EVelmoraError& e) {
        DescriptionFault(entry, field, e.message());
    }
}

// The description as its text, each value parsed only when it is needed: a district's description
// is tens of megabytes, and parsed whole it takes several times that. The large lists (a
// container's children, a volume's folders) are walked element by element, and what is parsed is
// let go again. Every byte is still parsed before anything is written (the check walks it all); a
// text that is not JSON is reported as a parse of the whole text reports it.
class TJsonText
{
public:
    using TSlice = TJsonSlice;
    // An object with the members named as large left as slices.
    struct TObject
    {
        QJsonObject Small;
        QHash<QString, TSlice> Large;
        bool IsObject = false;
    };

    explicit TJsonText(const QByteArray& text)
        : m_text(text)
    {
        const qsizetype begin = SkipSpace(0);
        if (begin >= m_text.size() || (m_text.at(begin) != '{' && m_text.at(begin) != '['))
            Malformed();
        const qsizetype end = SkipValue(begin);
        if (SkipSpace(end) != m_text.size())
            Malformed();
        m_root = TSlice {begin, end};
    }

    TSlice Root() const { return m_root; }
    bool IsArray(TSlice value) const { return m_text.at(value.Begin) == '['; }

    QJsonValue Parse(TSlice value) const
    {
        QByteArray wrapped;
        wrapped.reserve(value.End - value.Begin + 2);
        wrapped.append('[').append(m_text.constData() + value.Begin, value.End - value.Begin).append(']');
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
        if (error.error != QJsonParseError::NoError)
            Malformed();
        return doc.array().at(0);
    }

    // An object's members, those named in large as slices; a value that is no object has none.
    TObject Object(TSlice value, std::initializer_list<const char*> large) const
    {
        TObject o;
        if (m_text.at(value.Begin) != '{')
            return o;
        o.IsObject = true;
        QList<std::pair<QString, TSlice>> members;
        bool anyLarge = false;
        qsizetype at = SkipSpace(value.Begin + 1);
        while (m_text.at(at) != '}') {
            if (m_text.at(at) != '"')
                Malformed();
            const qsizetype keyEnd = SkipValue(at);
            const QString key = Parse(TSlice {at, keyEnd}).toString();
            at = SkipSpace(keyEnd);
            if (m_text.at(at) != ':')
                Malformed();
            const qsizetype begin = SkipSpace(at + 1);
            const qsizetype end = SkipValue(begin);
            members.append({key, TSlice {begin, end}});
            for (const char* name : large)
                anyLarge = anyLarge || key == QLatin1String(name);
            at = Separator(end, '}');
        }
        if (!anyLarge) {
            o.Small = Parse(value).toObject();
            return o;
        }
        for (const auto& member : members) {
            const QString& key = member.first;
            const bool isLarge
                = std::any_of(large.begin(), large.end(), [&](const char* name) { return key == QLatin1String(name); });
            if (isLarge)
                o.Large.insert(key, member.second);
            else
                o.Small.insert(key, Parse(member.second));
        }
        return o;
    }

    // The elements of the large list an object holds under field; none when it holds none.
    QList<TSlice> LargeList(const TObject& o, const char* field) const
    {
        const auto slice = o.Large.constFind(QLatin1String(field));
        return slice == o.Large.cend() ? QList<TSlice>() : Elements(*slice);
    }

    // The elements of an array; none for a value that is no array.
    QList<TSlice> Elements(TSlice value) const
    {
        QList<TSlice> elements;
        if (!IsArray(value))
            return elements;
        qsizetype at = SkipSpace(value.Begin + 1);
        while (m_text.at(at) != ']') {
            const qsizetype end = SkipValue(at);
            elements.append(TSlice {at, end});
            at = Separator(end, ']');
        }
        return elements;
    }

private:
    [[noreturn]] void Malformed() const
    {
        QJsonParseError error;
        QJsonDocument::fromJson(m_text, &error);
        if (error.error != QJsonParseError::NoError)
            throw EVelmoraError(QStringLiteral("Die Netzbeschreibung ist fehlerhaft (%1): %2")
                                    .arg(TextPosition(m_text, error.offset), error.errorString()));
        throw EVelmoraError(QStringLiteral("Die Netzbeschreibung ist fehlerhaft"));
    }

    qsizetype SkipSpace(qsizetype at) const
    {
        while (at < m_text.size()
               && (m_text.at(at) == ' ' || m_text.at(at) == '\t' || m_text.at(at) == '\n' || m_text.at(at) == '\r'))
            ++at;
        return at;
    }

    // After a member or element: the next one's start, or the closing bracket's place.
    qsizetype Separator(qsizetype end, char close) const
    {
        qsizetype at = SkipSpace(end);
        if (at < m_text.size() && m_text.at(at) == ',') {
            at = SkipSpace(at + 1);
            if (at >= m_text.size() || m_text.at(at) == close)
                Malformed();
            return at;
        }
        if (at >= m_text.size() || m_text.at(at) != close)
            Malformed();
        return at;
    }

    // The end of the value starting at `at`: strings and brackets are followed, the rest is left
    // to the parser of the value.
    qsizetype SkipValue(qsizetype at) const
    {
        if (at >= m_text.size())
            Malformed();
        int depth = 0;
        for (qsizetype i = at; i < m_text.size(); ++i) {
            const char c = m_text.at(i);
            if (c == '"') {
                for (++i; i < m_text.size() && m_text.at(i) != '"'; ++i)
                    if (m_text.at(i) == '\\')
                        ++i;
                if (i >= m_text.size())
                    Malformed();
                if (depth == 0)
                    return i + 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) {
                    if (i == at)
                        Malformed();
                    return i;
                }
                if (--depth == 0)
                    return i + 1;
            } else if (depth == 0 && (c == ',' || c == ':' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                if (i == at)
                    Malformed();
                return i;
            }
        }
        if (depth != 0)
            Malformed();
        return m_text.size();
    }

    const QByteArray& m_text;
    TSlice m_root;
};

// Checks the whole description before anything is written: a fault leaves no half-made network,
// and no name from it can place a file outside the volumes root.
void CheckDescription(const TJsonText& text, const TJsonText::TObject& document, const QString& tree);

} // namespace embedded
