// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// One CSV record (RFC 4180): a field holding the separator, a quote or a line break is quoted, its
// quotes doubled. The line ends with "\r\n".
QString CsvLine(const QStringList& fields, QChar separator = QLatin1Char(','));
