// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <stdexcept>

// Every failure of the program is an exception derived from std::exception whose what() is UTF-8.
// The general error display (platform/gui/Application.h) shows what() in an error box.
class EVelmoraError : public std::runtime_error
{
public:
    explicit EVelmoraError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
    // Whether the network was reached and said no (see ERefusedError); a backend's own error
    // class may know it from the server's answer.
    virtual bool Refusal() const { return false; }
};

// The network was reached and said no: a right missing, a name unknown or taken, a rule of the
// directory or file server broken. Nothing was changed by the refused step. Callers that must tell
// a refusal from a network that cannot be reached (the command line's exit codes) catch this first.
class ERefusedError : public EVelmoraError
{
public:
    using EVelmoraError::EVelmoraError;
    bool Refusal() const override { return true; }
};

// An index or a narrowing conversion outside its range.
class ERangeError : public EVelmoraError
{
public:
    ERangeError()
        : EVelmoraError(QStringLiteral("Fehler bei Bereichsprüfung"))
    {
    }
};

// A whole-number calculation that left its type's range.
class EIntOverflow : public EVelmoraError
{
public:
    EIntOverflow()
        : EVelmoraError(QStringLiteral("Integerüberlauf"))
    {
    }
};

// Whether any exception is a refusal by the network rather than a failure to reach it.
inline bool IsRefusal(const std::exception& e)
{
    const auto* error = dynamic_cast<const EVelmoraError*>(&e);
    return error && error->Refusal();
}

// The text of any exception, for display.
inline QString ExceptionText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}
