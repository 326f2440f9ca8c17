// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniFile.h"

#include "platform/core/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <filesystem>

namespace {

const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// The one test that decides a line's encoding, at reading and again before writing Windows-1252,
// so that what is written is read back in the encoding it was written in.
bool isUtf8(const QByteArray& bytes, QString* text = nullptr)
{
    // The file's own mark is taken off before; a second one is text.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = utf8.decode(bytes);
    if (text)
        *text = decoded;
    return !utf8.hasError();
}

QString fromWindows1252(const QByteArray& bytes)
{
    QStringDecoder cp1252("windows-1252");
    return cp1252.isValid() ? cp1252.decode(bytes) : QString::fromLatin1(bytes);
}

// False when the text holds a character the encoding lacks.
bool toWindows1252(const QString& text, QByteArray& bytes)
{
    QStringEncoder cp1252("windows-1252");
    if (!cp1252.isValid()) {
        bytes = text.toLatin1();
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    }
    bytes = cp1252.encode(text);
    return !cp1252.hasError();
}

EVelmoraError unreadable(const QString& fileName, const QString& cause)
{
    return EVelmoraError(QStringLiteral("Die Einstellungsdatei %1 kann nicht gelesen werden: %2").arg(fileName, cause));
}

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
    if (!file.open(QIODevice::ReadOnly)) {
        // Only a file that is not there is an empty INI; one that cannot be looked at is an error.
        std::error_code ec;
        const auto status = std::filesystem::status(QFileInfo(fileName).filesystemFilePath(), ec);
        if (status.type() == std::filesystem::file_type::not_found)
            return;
        throw unreadable(fileName,
                         status.type() == std::filesystem::file_type::directory ? QStringLiteral("Das ist ein Ordner.")
                                                                                : file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw unreadable(fileName, file.errorString());
    m_utf8Bom = bytes.startsWith(kUtf8Bom);
    if (m_utf8Bom)
        bytes.remove(0, kUtf8Bom.size());
    if (bytes.contains("\r\n"))
        m_lineEnd = QByteArrayLiteral("\r\n");
    else if (bytes.contains('\n'))
        m_lineEnd = QByteArrayLiteral("\n");
    else if (bytes.contains('\r'))
        m_lineEnd = QByteArrayLiteral("\r");
    // CR LF, LF and a lone CR each end a line, whatever the rest of the file uses: a stray CR in a
    // CR LF file joins no two keys.
    bool anyWindows1252 = false;
    bool anyUtf8 = false;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        TLine line;
        line.Bytes = bytes.mid(at, end - at);
        const qsizetype endSize = end == bytes.size()
            ? 0
            : (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
        line.End = bytes.mid(end, endSize);
        at = end + endSize;
        // Each line in its own encoding: one line of another editor's Windows-1252 in a UTF-8 file
        // does not turn the UTF-8 of the others into other letters.
        if (isUtf8(line.Bytes, &line.Text)) {
            anyUtf8 = anyUtf8 || line.Text.size() != line.Bytes.size();
        } else {
            line.Text = fromWindows1252(line.Bytes);
            anyWindows1252 = true;
        }
        m_lines.append(line);
    }
    m_windows1252 = anyWindows1252 && !anyUtf8;
}

TMemIniFile::Position TMemIniFile::find(const QString& section, const QString& key) const
{
    Position pos;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (!isSection(m_lines[i].Text))
            continue;
        if (sectionNameOf(m_lines[i].Text).compare(section, Qt::CaseInsensitive) != 0)
            continue;
        pos.sectionLine = i;
        pos.sectionEnd = i + 1;
        for (int j = i + 1; j < m_lines.size() && !isSection(m_lines[j].Text); ++j) {
            if (!m_lines[j].Text.trimmed().isEmpty())
                pos.sectionEnd = j + 1;
            if (pos.keyLine < 0 && !isComment(m_lines[j].Text)
                && keyOf(m_lines[j].Text).compare(key, Qt::CaseInsensitive) == 0)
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
    return pos.keyLine < 0 ? defaultValue : valueOf(m_lines[pos.keyLine].Text);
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
    // toLongLong alone would take blanks, a second sign or a second "0x".
    const auto isDigit = [base](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (base == 16
                && ((c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                    || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))));
    };
    if (t.isEmpty() || !std::all_of(t.begin(), t.end(), isDigit))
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
    const QString text = key + QLatin1Char('=') + value;
    if (pos.keyLine >= 0) {
        // The same value again leaves the line as it was, spelling and blanks included.
        if (valueOf(m_lines[pos.keyLine].Text) != value)
            m_lines[pos.keyLine] = TLine {text, QByteArray(), m_lines[pos.keyLine].End, true};
    } else if (pos.sectionLine >= 0) {
        insertLine(pos.sectionEnd, text);
    } else {
        if (!m_lines.isEmpty() && !m_lines.last().Text.trimmed().isEmpty())
            insertLine(m_lines.size(), QString());
        insertLine(m_lines.size(), QLatin1Char('[') + section + QLatin1Char(']'));
        insertLine(m_lines.size(), text);
    }
}

void TMemIniFile::insertLine(int at, const QString& text)
{
    TLine line {text, QByteArray(), m_lineEnd, true};
    // After a last line without a line end: that line gets one, and the file still ends without.
    if (at == m_lines.size() && !m_lines.isEmpty() && m_lines.last().End.isEmpty()) {
        m_lines.last().End = m_lineEnd;
        line.End.clear();
    }
    m_lines.insert(at, line);
}

void TMemIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TMemIniFile::DeleteKey(const QString& section, const QString& key)
{
    const Position pos = find(section, key);
    if (pos.keyLine < 0)
        return;
    for (int j = pos.sectionEnd - 1; j >= pos.keyLine; --j) {
        if (!isComment(m_lines[j].Text) && keyOf(m_lines[j].Text).compare(key, Qt::CaseInsensitive) == 0) {
            // The last line's missing line end stays missing.
            if (j == m_lines.size() - 1 && j > 0)
                m_lines[j - 1].End = m_lines[j].End;
            m_lines.removeAt(j);
        }
    }
}

QByteArray TMemIniFile::encoded() const
{
    QByteArray bytes = m_utf8Bom ? kUtf8Bom : QByteArray();
    for (const TLine& line : m_lines) {
        if (!line.Changed) {
            bytes += line.Bytes;
        } else {
            // Windows-1252 in a file of it, unless the value needs a character it lacks or the
            // bytes would pass for UTF-8 and read as other letters next time.
            QByteArray cp1252;
            if (m_windows1252 && toWindows1252(line.Text, cp1252) && !isUtf8(cp1252))
                bytes += cp1252;
            else
                bytes += line.Text.toUtf8();
        }
        bytes += line.End;
    }
    return bytes;
}

void TMemIniFile::UpdateFile() const
{
    const QByteArray bytes = encoded();
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EVelmoraError(
            QStringLiteral("Datei %1 kann nicht geschrieben werden: %2").arg(m_fileName, file.errorString()));
}
