// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/DateTime.h"

#include "platform/core/Errors.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Each test runs under the German locale, so dates are written and parsed as dd.MM.yyyy.
class DateTimeTest : public ::testing::Test
{
protected:
    void SetUp() override { UseGermanLocale(); }
};

TEST_F(DateTimeTest, DaysSince1899)
{
    struct Row
    {
        QDateTime when;
        double value;
    } rows[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 2.0},
        {QDateTime(QDate(2026, 12, 16), QTime(18, 0)), 46372.75},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
    };
    // Both directions are checked per row. The last row shows that the time fraction takes the
    // sign of the day part: 06:00 on the day before the base gives -1 - 0.25 = -1.25, not -1 +
    // 0.25.
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(ToTDateTime(r.when), r.value) << qPrintable(r.when.toString());
        EXPECT_EQ(FromTDateTime(r.value), r.when) << r.value;
    }
}

TEST_F(DateTimeTest, ShortDateHasFourDigitYearAndReadsBack)
{
    const TDateTime day = ToTDateTime(QDateTime(QDate(2026, 12, 16), QTime(9, 30)));
    EXPECT_EQ(DateToStr(day), QStringLiteral("16.12.2026"));
    // Parsing a date alone yields midnight, a whole number, even though the day above carried
    // 09:30.
    EXPECT_EQ(StrToDate(QStringLiteral("16.12.2026")), 46372.0);
    // The value 0 (the base day at midnight) stands for "no date" and is written as an empty
    // string.
    EXPECT_EQ(DateToStr(0), QString()); // no date
}

TEST_F(DateTimeTest, BadInputIsAnError)
{
    // An impossible calendar day throws rather than rolling over into March.
    EXPECT_THROW(StrToDate(QStringLiteral("31.02.2026")), EVelmoraError);
    EXPECT_THROW(StrToDate(QStringLiteral("gestern")), EVelmoraError);
    // A day count far outside the representable range throws a range error rather than giving an
    // invalid date.
    EXPECT_THROW(FromTDateTime(1e300), ERangeError);
}

} // namespace
