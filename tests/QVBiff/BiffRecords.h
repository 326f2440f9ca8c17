// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QVBiff/QVBiff.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

// A written file taken apart into its records; the framing must account for every byte.
struct TBiffRecord
{
    quint16 Id = 0;
    QByteArray Whole; // id, size and data
};

inline std::vector<TBiffRecord> SplitRecords(const QByteArray& file, bool* framingOk = nullptr)
{
    std::vector<TBiffRecord> records;
    qsizetype pos = 0;
    bool ok = true;
    while (pos < file.size()) {
        if (pos + 4 > file.size()) {
            ok = false;
            break;
        }
        const auto* p = reinterpret_cast<const uchar*>(file.constData() + pos);
        const quint16 id = p[0] | (p[1] << 8);
        const quint16 size = p[2] | (p[3] << 8);
        if (pos + 4 + size > file.size()) {
            ok = false;
            break;
        }
        records.push_back({id, file.mid(pos, 4 + size)});
        pos += 4 + size;
    }
    if (framingOk)
        *framingOk = ok;
    return records;
}

inline QByteArray SaveToBytes(TCustomQVBiff& writer)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writer.SaveToDevice(buffer);
    return buffer.data();
}

// "0A 00 ..." to bytes, for expected values written as the record layouts give them.
inline QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline std::string ToHex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toUpper().toStdString();
}
