// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/ProjectRows.h"

#include <QDialog>

class QAction;
class QLabel;
class QMenuBar;
class QTableWidget;
class TNDK;
class TProjectList;
class TQVBiffIV;
enum class TListFormat;

// The project list window "Liste der Projekte": every catalogue entry with owner, date, member
// count and statistics; sorting by a click on a column head, printing and export of the table as
// shown. The head row of the grid is the table's header; grid row r (1-based) is table row r - 1.
// Created, filled, shown modally and destroyed on each opening; reads the catalogue only while
// being created.
class TPrListe : public QDialog
{
    Q_OBJECT
signals:
    // A list was written to that file.
    void Exported(const QString& path);
    // A printout went out complete; text says where.
    void Printed(const QString& text);

public:
    TPrListe(const TProjectList& projects, TNDK& ndk, QWidget* parent = nullptr);
    ~TPrListe() override;

    QTableWidget* StringGrid1 = nullptr;
    QLabel* laProjektCount = nullptr;
    QLabel* Label1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QAction* Drucken1 = nullptr;
    QAction* exportieren1 = nullptr;
    TQVBiffIV* Writer = nullptr;

    bool SortEnabled = false;
    int ProjectCount() const { return m_projectCount; }
    bool Printing() const { return m_printing; }

    void FillGrid(const QList<TGridRow>& rows);
    // A mouse press on the head row at x (header coordinates). A second press on the column
    // just sorted ascending sorts it descending; any other press sorts ascending.
    void StringGrid1MouseDown(Qt::MouseButton button, int x);
    // Rows with equal keys keep their shown order in either direction. The header's sort
    // indicator shows the last sort that took place.
    void SortByColumn(int col, Qt::SortOrder order = Qt::AscendingOrder);
    void MeDruckenClick();
    void MeExportierenClick();
    // In the format the path's suffix names (.xls for any other).
    void ExportToFile(const QString& path);
    void ExportToFile(const QString& path, TListFormat format);

    QStringList Heads() const;
    // The texts of project rows 1 .. ProjectCount(), as shown.
    QList<TGridRow> Rows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const TProjectList& projects);

    TNDK& m_ndk;
    int m_projectCount = 0;
    bool m_printing = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
