// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/ProjectRows.h"

#include <QDialog>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QTableWidget;
class TNDK;
class TProjectList;
class TQVBiffIV;
enum class TListFormat;

// The project list window "Liste der Projekte": every catalogue entry with owner, date, member
// count and statistics; sorting by a click on a column head, printing and export of the table as
// shown. The head row of the grid is the table's header; grid row r (1-based) is table row r - 1.
// The filter field hides the rows none of whose cells contains its text; printing and export take
// the rows shown. Created, filled, shown modally and destroyed on each opening; reads the catalogue
// while being created and on F5, after RefreshCatalogue has rebuilt it.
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
    QLabel* laFilter = nullptr;
    QLineEdit* edFilter = nullptr;
    QAction* Aktualisieren1 = nullptr; // F5
    QMenuBar* MainMenu1 = nullptr;
    QAction* Drucken1 = nullptr;
    QAction* exportieren1 = nullptr;
    TQVBiffIV* Writer = nullptr;

    // Rebuilds the catalogue the window reads, before F5 fills the window anew; none: F5 only
    // reads the catalogue again.
    std::function<void()> RefreshCatalogue;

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
    // F5: the catalogue read again, the sort and the filter kept.
    void AktualisierenClick();
    // Hides the project rows that do not contain the filter's text in any cell (letter case ignored).
    void ApplyFilter();
    void MeDruckenClick();
    void MeExportierenClick();
    // In the format the path's suffix names (.xls for any other).
    void ExportToFile(const QString& path);
    void ExportToFile(const QString& path, TListFormat format);

    QStringList Heads() const;
    // The texts of project rows 1 .. ProjectCount(), in the shown order, also those the filter hides.
    QList<TGridRow> Rows() const;
    // The rows the filter lets through, in the shown order: what is printed and exported.
    QList<TGridRow> ShownRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();

    const TProjectList& m_projects;
    TNDK& m_ndk;
    int m_projectCount = 0;
    bool m_printing = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
