// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a small project list to the file named by the first argument, for read_back_xlrd.py.
#include "QVBiff/QVBiff.h"

#include <QString>
#include <cstdio>

// Builds a small formatted sheet with headings, three data rows and a sum row, then saves it to
// the path in argv[1]. It returns 2 for wrong usage, 1 for any std::exception raised while
// building or saving, and 0 on success.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvbiff_sample FILE\n");
        return 2;
    }
    try {
        TQVBiffIV writer;
        writer.SetBorderThickness(btNormal);
        writer.SetPaperOrientation(orLandscape);
        writer.SetFixedRows(4);
        const QString general = QStringLiteral("General");
        // Each column gets its width, a flag value and a number format before any cell is written.
        writer.SetColumn(0, 33, 0x8010, general);
        writer.SetColumn(1, 20, 0x8010, general);
        writer.SetColumn(2, 14, 0x8020, QStringLiteral("#,##0"));
        writer.SetColumn(3, 13, 0x8020, QStringLiteral("0.00"));
        writer.SetColumn(4, 12, 0x8020, QStringLiteral("dd/mm/yyyy"));
        writer.SetColumn(5, 10, 0xC020, general);

        writer.WriteCellLn(QStringLiteral("Projektliste Gymnasium Nord Köln"), 0x40001);
        writer.NextRow();
        writer.NextRow();
        for (const char* head : {"Projekt", "Eigentümer", "Größe (KB)", "Anteil", "angelegt am", "aktiv"})
            writer.WriteCell(QString::fromUtf8(head), 0x17005);
        writer.NextRow();

        struct Project
        {
            const char* Name;
            const char* Owner;
            qint32 Size;
            double Share;
            double Created;
            bool Active;
        };
        const Project projects[] = {
            {"Chemie_AG", "Müller", 120, 0.25, 46007.0, true},
            {"Theater", "", 4500, 12.5, 45658.5, false},
            {"Euro_€_Kasse", "Weiß", 0, 0.0, 45000.0, true},
        };
        for (const Project& p : projects) {
            writer.WriteCell(QString::fromUtf8(p.Name), 0x17000);
            writer.WriteCell(QString::fromUtf8(p.Owner), 0x17000);
            writer.WriteCell(p.Size, 0x17000);
            writer.WriteCell(p.Share, 0x17000);
            writer.WriteCell(TCellValue::Date(p.Created), 0x17000);
            writer.WriteCell(p.Active, 0x17000);
            writer.NextRow();
        }
        writer.WriteCell(QStringLiteral("Summe"), 0x17001);
        // The empty cell in the second column keeps the two "@SUM" cells under the size and share
        // columns.
        writer.WriteCell(QString(), 0x17000);
        // "@SUM" texts are checked when the file is saved, so a bad one makes SaveToFile throw
        // into the catch below.
        writer.WriteCell(QStringLiteral("@SUM"), 0x17001);
        writer.WriteCellLn(QStringLiteral("@SUM"), 0x17001);
        writer.NextRow();
        writer.WriteCellLn(QStringLiteral("Stand 16.12.2026"), caBold);
        // The path is decoded with the local 8-bit encoding, as the shell passed it.
        writer.SaveToFile(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
