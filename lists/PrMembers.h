// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"
#include "lists/ProjectRows.h"

#include <QDialog>
#include <functional>

class QAction;
class QLabel;
class QMenuBar;
class QTableWidget;
class TQVBiffIV;
enum class TListFormat;

// The member list window: the members of one project as a numbered table (class, name, login
// name), the owner first, then the owners' container, then everyone else. The head row of the
// grid is the table's header; member row r (1-based) is table row r - 1. Filled once by
// FillMembers before it is shown; the table does not change while it is open.
class TprMembers : public QDialog
{
    Q_OBJECT
signals:
    // A list was written to that file.
    void Exported(const QString& path);
    // A printout went out complete; text says where.
    void Printed(const QString& text);

public:
    explicit TprMembers(TNDK& ndk, QWidget* parent = nullptr);
    ~TprMembers() override;

    QTableWidget* StringGrid1 = nullptr;
    QLabel* laOwner = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QAction* Exportieren1 = nullptr;
    QAction* Drucken1 = nullptr;
    QAction* Aktualisieren1 = nullptr; // F5
    TQVBiffIV* Writer = nullptr;

    // Reads the project's members again (the catalogue refreshed) for F5; empty when the project
    // is gone. None: F5 does nothing.
    std::function<TNDSList()> ReloadMembers;

    QString ProjectName;
    int MemberCount = 0;

    // members: the dotted names shown by the main window's member list, each with its full name.
    // Reads two name attributes per member.
    void FillMembers(const QString& projectName, const QString& ownerName, const TNDSList& members);
    void Exportieren1Click();
    // Prints the table as the project list prints its own, in landscape.
    void MeDruckenClick();
    bool Printing() const { return m_printing; }
    void AktualisierenClick();
    // In the format the path's suffix names (.xls for any other).
    void ExportToFile(const QString& path);
    void ExportToFile(const QString& path, TListFormat format);

    QStringList Heads() const;
    QList<TGridRow> Rows() const; // member rows 1 .. MemberCount

private:
    void FormCreate();

    TNDK& m_ndk;
    bool m_printing = false;
    QString m_ownerName;
};
