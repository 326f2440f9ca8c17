// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QVBiff/CellValue.h"

#include <QtGlobal>
#include <vector>

// The 32-bit attribute word of cells and columns; see the ca* masks in QVBiff.h.
using CellAttributes = quint32;

// One stored cell: position, index of its TXF in the XF list, and value.
struct TCell
{
    qint32 Row = 0;
    qint32 Col = 0;
    qint32 XF = 0;
    TCellValue Value;
};

// One distinct pair of attribute word and format index.
struct TXF
{
    CellAttributes Attr = 0;
    quint8 FmtIndex = 0;
};

// The XF list: every distinct (word, format) pair in order of first use, at most MaxCount entries.
// Entry i becomes XF record 21 + i.
class TXFRecords
{
public:
    static constexpr int MaxCount = 129;

    // Index of the entry equal to (Attr, FmtIndex) in all bits; appends it when absent.
    // -1 when absent and the list is full.
    int FindOrAdd(CellAttributes Attr, quint8 FmtIndex);
    const TXF& operator[](int i) const { return FItems.at(static_cast<size_t>(i)); }
    int Count() const { return static_cast<int>(FItems.size()); }
    void Clear() { FItems.clear(); }

private:
    std::vector<TXF> FItems;
};

// The stored cells in writing order (nothing sorts, merges or replaces them) and their XF list.
class TCells
{
public:
    // Index of the new cell, or -1 when the XF list is full (nothing stored).
    int Add(qint32 Col, qint32 Row, const TCellValue& Value, CellAttributes Attr, quint8 FmtIndex);
    const TCell& operator[](int i) const { return FItems.at(static_cast<size_t>(i)); }
    int Count() const { return static_cast<int>(FItems.size()); }
    const TXFRecords& XFRecords() const { return FXF; }
    void Clear();

private:
    std::vector<TCell> FItems;
    TXFRecords FXF;
};
