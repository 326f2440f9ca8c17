// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Date-time values as the program stores them: days since 30 December 1899 in local time,
// the time of day as the fraction; 0 means "no date".
using TDateTime = double;

TDateTime ToTDateTime(const QDateTime& dt);
QDateTime FromTDateTime(TDateTime value);

// The program speaks German whatever the system's language: every date and number it writes as
// text follows this locale (decimal comma), not the system's.
QLocale ProgramLocale();

// The German short date with a four-digit year, 16.12.2026; empty for 0.
QString DateToStr(TDateTime value);
QString ShortDateFormat();
// Reads a date written by DateToStr; throws EVelmoraError naming the text when it is no date.
TDateTime StrToDate(const QString& text);
