// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/Csv.h"

#include <gtest/gtest.h>

namespace {
// One row: the fields, the separator, and the full expected line with its CRLF ending.
struct TCase
{
    QStringList Fields;
    QChar Separator;
    QString Line;
};

TEST(CsvLine, QuotesExactlyWhatAReaderWouldSplitOn)
{
    // A field is quoted only when it contains the separator, a double quote, LF or CR, and quotes
    // inside are doubled. An empty field stays empty. No fields give a bare CRLF.
    const TCase cases[] = {
        {{QStringLiteral("a"), QStringLiteral("b")}, QLatin1Char(','), QStringLiteral("a,b\r\n")},
        {{QStringLiteral("Müller, Anna"), QStringLiteral("7a")},
         QLatin1Char(','),
         QStringLiteral("\"Müller, Anna\",7a\r\n")},
        // With ";" a comma is data, and a decimal comma stays unquoted.
        {{QStringLiteral("Müller, Anna"), QStringLiteral("12,50")},
         QLatin1Char(';'),
         QStringLiteral("Müller, Anna;12,50\r\n")},
        {{QStringLiteral("a;b"), QString()}, QLatin1Char(';'), QStringLiteral("\"a;b\";\r\n")},
        {{QStringLiteral("sagt \"hallo\"")}, QLatin1Char(','), QStringLiteral("\"sagt \"\"hallo\"\"\"\r\n")},
        {{QStringLiteral("zwei\nZeilen"), QStringLiteral("cr\r")},
         QLatin1Char(','),
         QStringLiteral("\"zwei\nZeilen\",\"cr\r\"\r\n")},
        {{}, QLatin1Char(','), QStringLiteral("\r\n")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CsvLine(c.Fields, c.Separator), c.Line) << c.Fields.join(QLatin1Char('|')).toStdString();
}
} // namespace
