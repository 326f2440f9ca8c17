// SPDX-License-Identifier: GPL-3.0-or-later
#include "QVBiff/Cp1252.h"

#include <QChar>
#include <array>

namespace {

// Unicode of the bytes 0x80 to 0x9F; 0 where the code page defines no character.
constexpr std::array<char16_t, 32> kHigh
    = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToByte(char16_t c)
{
    // Here the byte equals the UTF-16 value; U+0080 to U+009F fall through, find no table match
    // and become "?".
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (size_t i = 0; i < kHigh.size(); ++i) {
        // Position i stands for byte 0x80 + i, so U+20AC at index 0 becomes 0x80.
        if (kHigh[i] != 0 && kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

qsizetype AppendCp1252(QByteArray& Out, QStringView Text, qsizetype MaxBytes)
{
    qsizetype n = 0;
    const qsizetype len = Text.size();
    // Each pass appends exactly one byte, so n counts bytes and the loop stops at MaxBytes even
    // when a surrogate pair consumes two code units.
    for (qsizetype i = 0; i < len && n < MaxBytes; ++i, ++n) {
        const char16_t c = Text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < len && QChar::isLowSurrogate(Text[i + 1].unicode())) {
            ++i; // one character, one "?"
            Out.append('?');
        } else if (QChar::isSurrogate(c)) {
            Out.append('?');
        } else {
            Out.append(ToByte(c));
        }
    }
    // n can be smaller than Text.size() when pairs were merged or MaxBytes cut the text.
    return n;
}
