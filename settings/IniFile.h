// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// An INI file held in memory as its lines, so that whatever the program does not touch (other
// sections, keys, comments, blank lines, line ends) is written back exactly as it was read.
// Section and key names match without regard to letter case; the first matching key counts.
// Files are read as UTF-8, or as Windows-1252 when they are not valid UTF-8; lines end in CR LF,
// LF or CR alone, as the file has them; a UTF-8 byte-order mark is kept. The encoding is decided
// when the file is read and kept, with one exception: a Windows-1252 file is written as UTF-8 from
// then on when a value needs a character that encoding lacks, or when its bytes would otherwise
// pass for UTF-8 and be read differently next time. Either way every value reads back as written.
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
    Position find(const QString& section, const QString& key) const;
    static QString valueOf(const QString& line);
    // The file's bytes; windows1252 says which encoding they are in.
    QByteArray encoded(bool& windows1252) const;

    QString m_fileName;
    QStringList m_lines;
    QString m_lineEnd = QStringLiteral("\r\n");
    mutable bool m_windows1252 = false; // cleared for good by a save that had to use UTF-8
    bool m_utf8Bom = false;
    bool m_finalLineEnd = true;
};
