// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a project list and a member list as the windows export them, for reading back with xlrd.
// Usage: lists_export_sample PROJECTS.xls MEMBERS.xls
#include "QVBiff/QVBiff.h"
#include "lists/ListExport.h"
#include "lists/MemberRows.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDate>

// Writes both sample files for a reader script to check. It exits with 2 on a wrong argument count
// and with 0 otherwise, without checking whether the saves succeeded.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    UseGermanLocale();
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    // A fixed date, so the "Stand" text in the files is the same on every run.
    const TDateTime today = ToTDateTime(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    // Two project rows in the window's padded form. Theater has a blank limit (column 7) and Chor
    // a blank last date (column 8), so the blank-cell handling is written too.
    QList<TGridRow> projects {{QStringLiteral("Theater"), QStringLiteral("müller"), QStringLiteral("  02.03.2024"),
                               QStringLiteral("    14"), QStringLiteral("    3"), QStringLiteral("    27"),
                               QStringLiteral("     12,75"), QString(), QStringLiteral("   15.12.2026")},
                              {QStringLiteral("Chor"), QStringLiteral("bauer"), QStringLiteral("  01.09.2025"),
                               QStringLiteral("     2"), QStringLiteral("    0"), QStringLiteral("     1"),
                               QStringLiteral("      0,00"), QStringLiteral("       2"), QString()}};
    SortRowsByColumn(projects, 1); // exported as sorted on the screen
    TQVBiffIV writer;
    // The project sheet is filled into the writer and saved before the same writer is filled with
    // the member sheet. The order matters because both saves go through this one writer.
    FillProjectListSheet(writer, ProjectListHeads(), projects, QStringLiteral("Gesamtschule"),
                         QStringLiteral("Musterstadt"), today);
    writer.SaveToFile(args[1]);
    const QList<TGridRow> members {
        {QStringLiteral("  1"), QStringLiteral(" Lehrer"), QStringLiteral(" Bauer, Petra"), QStringLiteral(" bauer")},
        {QStringLiteral("  2"), QStringLiteral(" 5a"), QStringLiteral(" , "), QStringLiteral(" gast")}};
    // Passes empty institution name and place, unlike the project list.
    FillMemberListSheet(writer, QStringLiteral("Chor"), MemberListHeads(), members, QString(), QString(), today);
    writer.SaveToFile(args[2]);
    return 0;
}
