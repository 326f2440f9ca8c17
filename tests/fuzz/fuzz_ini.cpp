// SPDX-License-Identifier: GPL-3.0-or-later
// The INI store's round trip: the input is an INI file; one value is written and the file saved and
// read again. The written value reads back, every other key keeps its value, a byte-order mark stays,
// and a deleted key is gone with all its duplicates.
#include "FuzzSupport.h"

#include "platform/core/Errors.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QRegularExpression>
#include <utility>

namespace {

const QString kAbsent = QStringLiteral("\x01absent");

// (section, key) pairs that the file may hold, found the simple way; pairs that are no keys read as
// absent before and after, which the comparison allows.
QList<std::pair<QString, QString>> CandidateKeys(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(bytes);
    QList<std::pair<QString, QString>> keys;
    QString section;
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && keys.size() < 200)
            keys.append({section, line.left(eq).trimmed()});
    }
    return keys;
}

// Letters, digits and "_" of the input, never empty.
QString Name(TFuzzInput& in, const char* fallback)
{
    QString name;
    for (const QChar c : in.Text()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('_'))
            name += c;
    }
    return name.isEmpty() ? QString::fromLatin1(fallback) : name;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first bytes choose what is written; the rest is the file.
    TFuzzInput in(data, size);
    const QString section = Name(in, "Einstellungen");
    const QString key = Name(in, "Pfad");
    QString value = in.Text();
    value.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    value = value.trimmed();
    const QByteArray file = in.Bytes(in.Left());

    const QString path = FuzzTempRoot() + QStringLiteral("/fuzz.ini");
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(file) == file.size());
    }

    const auto keys = CandidateKeys(file);
    TMemIniFile ini(path);
    QStringList before;
    for (const auto& [s, k] : keys) {
        before << ini.ReadString(s, k, kAbsent);
        ini.ReadInteger(s, k, 0);
    }

    ini.WriteString(section, key, value);
    FUZZ_CHECK(ini.ReadString(section, key, kAbsent) == value);
    ini.UpdateFile();

    const QByteArray saved = ReadAll(path);
    FUZZ_CHECK(file.startsWith("\xEF\xBB\xBF") == saved.startsWith("\xEF\xBB\xBF"));
    TMemIniFile again(path);
    FUZZ_CHECK(again.ReadString(section, key, kAbsent) == value);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto& [s, k] = keys[i];
        if (SameName(s, section) && SameName(k, key))
            continue;
        if (again.ReadString(s, k, kAbsent) != before[i]) {
            std::fprintf(stderr, "[%s] %s changed\n", qPrintable(s), qPrintable(k));
            FUZZ_CHECK(false);
        }
    }

    // A second save without changes writes the same bytes.
    again.UpdateFile();
    FUZZ_CHECK(ReadAll(path) == saved);

    // Deleting a key removes every line of it.
    if (!keys.isEmpty()) {
        const auto& [s, k] = keys[static_cast<qsizetype>(qHash(file) % size_t(keys.size()))];
        again.DeleteKey(s, k);
        FUZZ_CHECK(!again.ValueExists(s, k));
    }

    // Numbers written by the store read back.
    int number = 0;
    const int probe = static_cast<int>(qHash(file));
    FUZZ_CHECK(TMemIniFile::ParseInteger(QString::number(probe), number) && number == probe);
    TMemIniFile::ParseInteger(QString::fromUtf8(file.left(40)), number);
    return 0;
}
