// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/Csv.h"

namespace {
QString CsvField(const QString& value, QChar separator)
{
    // Left as it is unless it holds the separator, a quote, a line feed or a carriage return; with
    // ',' the field a,b becomes "a,b" and a"b becomes "a""b".
    if (!value.contains(separator) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

QString CsvLine(const QStringList& fields, QChar separator)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // The separator goes only between fields, so an empty list yields just the line break.
        if (i > 0)
            line += separator;
        line += CsvField(fields.at(i), separator);
    }
    return line + QStringLiteral("\r\n");
}
