// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// A cell's tagged value. The kind decides the record written and whether the value counts in
// the column totals: numbers (integers, floating point, currency) count; dates, booleans and
// texts do not; an empty value writes no record at all.
class TCellValue
{
public:
    enum class Kind : quint8 { Empty, Integer, Float, Currency, Date, Boolean, Text };

    TCellValue() = default;
    TCellValue(qint16 v)
        : FKind(Kind::Integer)
        , FNumber(v)
    {
    }
    TCellValue(qint32 v)
        : FKind(Kind::Integer)
        , FNumber(v)
    {
    }
    TCellValue(quint8 v)
        : FKind(Kind::Integer)
        , FNumber(v)
    {
    }
    TCellValue(float v)
        : FKind(Kind::Float)
        , FNumber(v)
    {
    }
    TCellValue(double v)
        : FKind(Kind::Float)
        , FNumber(v)
    {
    }
    TCellValue(bool v)
        : FKind(Kind::Boolean)
        , FNumber(v ? 1.0 : 0.0)
    {
    }
    TCellValue(const QString& v)
        : FKind(Kind::Text)
        , FText(v)
    {
    }
    // A string literal would otherwise become a boolean; 64-bit and unsigned integers other than quint8
    // are ambiguous on purpose: convert them to qint32 or double first.
    TCellValue(const char*) = delete;

    // A currency amount given as a count of ten-thousandths (1.5 = 15000).
    static TCellValue Currency(qint64 tenThousandths)
    {
        TCellValue v;
        v.FKind = Kind::Currency;
        v.FNumber = static_cast<double>(tenThousandths) / 10000.0;
        return v;
    }
    // Days since 30 December 1899, the fraction being the time of day.
    static TCellValue Date(double days)
    {
        TCellValue v;
        v.FKind = Kind::Date;
        v.FNumber = days;
        return v;
    }

    Kind GetKind() const { return FKind; }
    bool IsNumeric() const { return FKind == Kind::Integer || FKind == Kind::Float || FKind == Kind::Currency; }
    // The number as written (integers, floating point, currency, date); 1 or 0 for a boolean.
    double Number() const { return FNumber; }
    bool Boolean() const { return FNumber != 0.0; }
    const QString& Text() const { return FText; }

private:
    Kind FKind = Kind::Empty;
    double FNumber = 0.0;
    QString FText;
};
