// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniFile.h"

#include "platform/core/Errors.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QString sectionNameOf(const QString& line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool isSection(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

bool isComment(const QString& line)
{
    const QString t = line.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

QString keyOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

} // namespace

TMemIniFile::TMemIniFile(const QString& fileName)
    : m_fileName(fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder cp1252("windows-1252");
        text = cp1252.isValid() ? cp1252.decode(bytes) : QString::fromLatin1(bytes);
        m_windows1252 = true;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (!text.contains(QStringLiteral("\r\n")) && text.contains(QLatin1Char('\n')))
        m_lineEnd = QStringLiteral("\n");
    m_finalLineEnd = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lines = text.split(QLatin1Char('\n'));
    if (m_finalLineEnd)
        m_lines.removeLast();
}

TMemIniFile::Position TMemIniFile::find(const QString& section, const QString& key) const
{
    Position pos;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (!isSection(m_lines[i]))
            continue;
        if (sectionNameOf(m_lines[i]).compare(section, Qt::CaseInsensitive) != 0)
            continue;
        pos.sectionLine = i;
        pos.sectionEnd = i + 1;
        for (int j = i + 1; j < m_lines.size() && !isSection(m_lines[j]); ++j) {
            if (!m_lines[j].trimmed().isEmpty())
                pos.sectionEnd = j + 1;
            if (pos.keyLine < 0 && !isComment(m_lines[j])
                && keyOf(m_lines[j]).compare(key, Qt::CaseInsensitive) == 0)
                pos.keyLine = j;
        }
        return pos;
    }
    return pos;
}

QString TMemIniFile::valueOf(const QString& line)
{
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

bool TMemIniFile::ValueExists(const QString& section, const QString& key) const
{
    return find(section, key).keyLine >= 0;
}

QString TMemIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Position pos = find(section, key);
    return pos.keyLine < 0 ? defaultValue : valueOf(m_lines[pos.keyLine]);
}

bool TMemIniFile::ParseInteger(const QString& text, int& value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        t.remove(0, 2);
        base = 16;
    } else if (t.startsWith(QLatin1Char('$'))) {
        t.remove(0, 1);
        base = 16;
    }
    if (t.isEmpty() || t.front().isSpace() || t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))
        return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qlonglong signedValue = negative ? -v : v;
    // Hexadecimal values may name the whole 32-bit pattern, as in "$FFFFFFFF" for -1.
    if (base == 16 && !negative && v <= 0xFFFFFFFFLL) {
        value = static_cast<int>(static_cast<quint32>(v));
        return true;
    }
    if (signedValue < INT_MIN || signedValue > INT_MAX)
        return false;
    value = static_cast<int>(signedValue);
    return true;
}

int TMemIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    int value = 0;
    return ParseInteger(ReadString(section, key, QString()), value) ? value : defaultValue;
}

void TMemIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const Position pos = find(section, key);
    const QString line = key + QLatin1Char('=') + value;
    if (pos.keyLine >= 0) {
        m_lines[pos.keyLine] = line;
    } else if (pos.sectionLine >= 0) {
        m_lines.insert(pos.sectionEnd, line);
    } else {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(line);
    }
}

void TMemIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TMemIniFile::DeleteKey(const QString& section, const QString& key)
{
    const Position pos = find(section, key);
    if (pos.keyLine >= 0)
        m_lines.removeAt(pos.keyLine);
}

void TMemIniFile::UpdateFile() const
{
    QString text = m_lines.join(m_lineEnd);
    if (m_finalLineEnd && !m_lines.isEmpty())
        text += m_lineEnd;
    QByteArray bytes;
    if (m_windows1252) {
        QStringEncoder cp1252("windows-1252");
        bytes = cp1252.isValid() ? QByteArray(cp1252.encode(text)) : text.toLatin1();
    } else {
        bytes = text.toUtf8();
    }
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EVelmoraError(QStringLiteral("Datei %1 kann nicht geschrieben werden: %2").arg(m_fileName, file.errorString()));
}
