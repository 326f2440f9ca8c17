// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A broken invariant ends the run like a crash, so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// Takes the input apart from the front; past its end every read gives zeros.
class TFuzzInput
{
public:
    TFuzzInput(const uint8_t* data, size_t size)
        : FData(data)
        , FSize(size)
    {
    }
    bool Empty() const { return FPos >= FSize; }
    size_t Left() const { return FPos < FSize ? FSize - FPos : 0; }
    uint8_t U8() { return FPos < FSize ? FData[FPos++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }
    QByteArray Bytes(size_t n)
    {
        n = std::min(n, Left());
        QByteArray b(reinterpret_cast<const char*>(FData + FPos), static_cast<qsizetype>(n));
        FPos += n;
        return b;
    }
    // A length byte, then that many bytes as UTF-8 (invalid sequences become U+FFFD).
    QString Text() { return QString::fromUtf8(Bytes(U8())); }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// A folder of this process below the system's temporary folder, removed at exit.
inline const QString& FuzzTempRoot()
{
    static const QString* root = [] {
        QByteArray tmpl = QDir::tempPath().toLocal8Bit() + "/velmora-fuzz-XXXXXX";
        FUZZ_CHECK(mkdtemp(tmpl.data()) != nullptr);
        auto* dir = new QString(QString::fromLocal8Bit(tmpl)); // outlives the exit handler
        std::atexit([] { QDir(FuzzTempRoot()).removeRecursively(); });
        return dir;
    }();
    return *root;
}
