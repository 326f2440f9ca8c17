// SPDX-License-Identifier: GPL-3.0-or-later
#include "QVBiff/Cells.h"

int TXFRecords::FindOrAdd(CellAttributes Attr, quint8 FmtIndex)
{
    // Linear: the list holds at most 129 entries and exports use a handful.
    for (size_t i = 0; i < FItems.size(); ++i) {
        // Every bit of the word counts, so two words that differ only in a bit with no visible
        // effect still take two entries.
        if (FItems[i].Attr == Attr && FItems[i].FmtIndex == FmtIndex)
            return static_cast<int>(i);
    }
    // A full list still finds existing pairs, so -1 comes only for a new, 130th distinct pair.
    if (FItems.size() >= MaxCount)
        return -1;
    FItems.push_back(TXF {Attr, FmtIndex});
    return static_cast<int>(FItems.size()) - 1;
}

int TCells::Add(qint32 Col, qint32 Row, const TCellValue& Value, CellAttributes Attr, quint8 FmtIndex)
{
    const int x = FXF.FindOrAdd(Attr, FmtIndex);
    // On -1 nothing is appended, so the cell list and the XF list both stay unchanged.
    if (x < 0)
        return -1;
    FItems.push_back(TCell {Row, Col, x, Value});
    return static_cast<int>(FItems.size()) - 1;
}

void TCells::Clear()
{
    FItems.clear();
    // Releases the cell storage itself after a save; the XF list is only cleared.
    FItems.shrink_to_fit();
    FXF.Clear();
}
