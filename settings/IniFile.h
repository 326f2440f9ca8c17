// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// An INI file held in memory as its lines, so that whatever the program does not touch (other
// sections, keys, comments, blank lines, line ends) is written back exactly as it was read: a save
// changes only the lines it changes, every other line keeps its bytes.
// Section and key names match without regard to letter case; the first matching key counts.
// Each line is read as UTF-8, or as Windows-1252 when it is not valid UTF-8, so that a file that
// mixes the two reads each value as it was meant. CR LF, LF and a lone CR each end a line; new
// lines take the file's CR LF, else its LF, else its CR. A UTF-8 byte-order mark is kept. A line
// written is Windows-1252 in a file that has Windows-1252 lines and no UTF-8 ones, when that
// encoding holds it and its bytes would not pass for UTF-8; otherwise UTF-8. Either way every value
// reads back as written.
class TMemIniFile
{
public:
    // Reads the file when it exists; a missing file is an empty INI. A file that exists but cannot
    // be read (rights, a folder, an I/O error) throws EVelmoraError naming the file and the cause,
    // so that no caller takes defaults for its contents and saves them over it.
    explicit TMemIniFile(const QString& fileName);

    bool ValueExists(const QString& section, const QString& key) const;
    // A missing key gives the default; a present empty value gives the empty text.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal after "0x" or "$"; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    // Removes every line of the key in its section, so that no duplicate becomes the value read.
    void DeleteKey(const QString& section, const QString& key);

    // Writes the whole file through a temporary file renamed over the old one. Throws
    // EVelmoraError naming the file and the cause; the old file then stays as it was.
    void UpdateFile() const;

    // Digits only after the sign and the prefix: "0x0x10" and "$0x10" are no numbers.
    static bool ParseInteger(const QString& text, int& value);

private:
    struct Position
    {
        int sectionLine = -1; // line of "[section]", -1 when the section is missing
        int sectionEnd = -1; // first line after the section's last non-blank line
        int keyLine = -1; // line of the key, -1 when missing
    };
    struct TLine
    {
        QString Text;
        QByteArray Bytes; // as read, without the line end; written again while the line is unchanged
        QByteArray End; // CR LF, LF, CR or nothing (the last line)
        bool Changed = false;
    };
    Position find(const QString& section, const QString& key) const;
    static QString valueOf(const QString& line);
    void insertLine(int at, const QString& text);
    QByteArray encoded() const;

    QString m_fileName;
    QList<TLine> m_lines;
    QByteArray m_lineEnd = QByteArrayLiteral("\r\n");
    bool m_windows1252 = false; // lines written take Windows-1252 where it serves
    bool m_utf8Bom = false;
};
