// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <stdexcept>

// The writer's failures. They stand on their own (the writer depends on nothing else of the program);
// what() is UTF-8 and is the text a person sees.
class EQVBiffError : public std::runtime_error
{
public:
    explicit EQVBiffError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString Message() const { return QString::fromUtf8(what()); }
};

// An index or a narrowing conversion outside its range.
class EQVBiffRangeError : public EQVBiffError
{
public:
    EQVBiffRangeError()
        : EQVBiffError(QStringLiteral("Fehler bei Bereichsprüfung"))
    {
    }
};

// A position counter that would leave the 32-bit range.
class EQVBiffIntOverflow : public EQVBiffError
{
public:
    EQVBiffIntOverflow()
        : EQVBiffError(QStringLiteral("Integerüberlauf"))
    {
    }
};

// A piece of a "@SUM" text that is no decimal integer.
class EQVBiffConvertError : public EQVBiffError
{
public:
    explicit EQVBiffConvertError(const QString& piece)
        : EQVBiffError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(piece))
    {
    }
};

// Creating or writing the output failed. The text names the cause; ErrorCode() is the
// system's error number (errno), FileName() the target when saving to a file.
class EQVBiffInOutError : public EQVBiffError
{
public:
    EQVBiffInOutError(int errorCode, const QString& fileName)
        : EQVBiffError(TextFor(errorCode))
        , FErrorCode(errorCode)
        , FFileName(fileName)
    {
    }
    int ErrorCode() const { return FErrorCode; }
    QString FileName() const { return FFileName; }

    static QString TextFor(int errorCode);

private:
    int FErrorCode;
    QString FFileName;
};
