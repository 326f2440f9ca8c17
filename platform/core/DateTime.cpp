// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/DateTime.h"

#include "platform/core/Errors.h"

#include <QLocale>
#include <QTimeZone>
#include <cmath>

namespace {
// A function, not a namespace constant: callers may run during other files' static initialisation.
QDate Epoch()
{
    return QDate(1899, 12, 30);
}
constexpr double kMsPerDay = 86400000.0;
constexpr double kMaxDays = 2958466.0; // 31 December 9999
}

TDateTime ToTDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    const QDateTime local = dt.toLocalTime();
    const double days = Epoch().daysTo(local.date());
    const double frac = local.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction counts away from zero, as the original date type does.
    return days < 0 ? days - frac : days + frac;
}

QDateTime FromTDateTime(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays)
        throw ERangeError();
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    const QDate date = Epoch().addDays(static_cast<qint64>(whole));
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::llround(frac * kMsPerDay)) % 86400000);
    return QDateTime(date, time);
}

QLocale ProgramLocale()
{
    // Looked up once: lists format and parse thousands of cells with it.
    static const QLocale german(QLocale::German, QLocale::Germany);
    return german;
}

QString ShortDateFormat()
{
    // German's own short format has a two-digit year; lists must stay unambiguous.
    return QStringLiteral("dd.MM.yyyy");
}

QString DateToStr(TDateTime value)
{
    if (value == 0)
        return QString();
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays)
        throw ERangeError();
    // The day alone, without a QDateTime and its time-zone look-up; the format is digits only.
    return Epoch().addDays(static_cast<qint64>(std::trunc(value))).toString(ShortDateFormat());
}

TDateTime StrToDate(const QString& text)
{
    const QDate d = QDate::fromString(text.trimmed(), ShortDateFormat());
    if (!d.isValid())
        throw EVelmoraError(QStringLiteral("'%1' ist kein gültiges Datum").arg(text));
    return Epoch().daysTo(d);
}
