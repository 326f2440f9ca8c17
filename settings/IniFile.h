// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// An INI file held in memory as its lines, so that whatever the program does not touch (other
// sections, keys, comments, blank lines, line ends) is written back exactly as it was read.
// Section and key names match without regard to letter case; the first matching key counts.
// Files are read as UTF-8, or as Windows-1252 when they are not valid UTF-8, and written back in
// the encoding they were read in.
class TMemIniFile
{
public:
    // Reads the file when it exists; a missing file is an empty INI.
    explicit TMemIniFile(const QString& fileName);

    bool ValueExists(const QString& section, const QString& key) const;
    // A missing key gives the default; a present empty value gives the empty text.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal after "0x" or "$"; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void DeleteKey(const QString& section, const QString& key);

    // Writes the whole file through a temporary file renamed over the old one. Throws
    // EVelmoraError naming the file and the cause; the old file then stays as it was.
    void UpdateFile() const;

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

    QString m_fileName;
    QStringList m_lines;
    QString m_lineEnd = QStringLiteral("\r\n");
    bool m_windows1252 = false;
    bool m_finalLineEnd = true;
};
