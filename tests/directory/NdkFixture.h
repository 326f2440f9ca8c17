// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"
#include "tests/directory/RecordingNetwork.h"

#include <gtest/gtest.h>

#include <ostream>

// A facade over the recording network, with the tree NETZ and no trustee wait; the log starts
// empty after the facade's creation.
class NdkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ndk = std::make_unique<TNDK>(net);
        ndk->AddTrusteeDelayMs = 0;
        rec.ClearLog();
    }

    std::shared_ptr<TRecordingNetwork> net = std::make_shared<TRecordingNetwork>();
    TRecorder& rec = *net->Recorder;
    std::unique_ptr<TNDK> ndk;
};

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "[\n";
    for (const QString& s : l)
        *os << "  " << s.toStdString() << "\n";
    *os << "]";
}

// Expected call logs and texts, written as raw UTF-8 literals.
inline QStringList Calls(std::initializer_list<const char*> calls)
{
    QStringList result;
    for (const char* c : calls)
        result.append(QString::fromUtf8(c));
    return result;
}

inline QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Test names from a row name: GoogleTest allows only letters, digits and "_".
inline std::string RowName(const char* name)
{
    std::string s(name);
    for (char& c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return s;
}
