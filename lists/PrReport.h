// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/YearEndReport.h"

#include <QDialog>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class TNDK;
class TProjectList;
class TQVBiffIV;
enum class TListFormat;

// The year-end report window: one tab per section, built from the main window's scanned catalogue
// for the days and the threshold of the two spin boxes; "Aktualisieren" builds it anew. Prints and exports all sections
// as the lists do. The filter field narrows every section to the rows with its text in a cell;
// printing and export take the rows shown. The catalogue must outlive the window; the window is
// modal, so it changes meanwhile only by F5, through RefreshCatalogue.
class TPrReport : public QDialog
{
    Q_OBJECT
signals:
    // The report was written to that file.
    void Exported(const QString& path);
    // A printout went out complete; text says where.
    void Printed(const QString& text);

public:
    TPrReport(const TProjectList& projects, TNDK& ndk, QWidget* parent = nullptr);
    ~TPrReport() override;

    QLabel* laTage = nullptr;
    QSpinBox* spTage = nullptr;
    QLabel* laSchwelle = nullptr;
    QSpinBox* spSchwelle = nullptr;
    QPushButton* buAktualisieren = nullptr;
    QLabel* laFilter = nullptr;
    QLineEdit* edFilter = nullptr;
    QLabel* laFilterStatus = nullptr; // says that printing and export follow the filter
    QAction* Aktualisieren1 = nullptr; // F5
    // Tab i shows section i: a short name and the row count on the tab, the full title with the
    // count above the table. The grid's objectName is the section's key.
    QTabWidget* PageControl1 = nullptr;
    QList<QLabel*> Titles;
    QList<QTableWidget*> Grids;
    QMenuBar* MainMenu1 = nullptr;
    QAction* Drucken1 = nullptr;
    QAction* exportieren1 = nullptr;
    TQVBiffIV* Writer = nullptr;

    // Rebuilds the catalogue (with its statistics) before F5 builds the report anew; none: F5 as
    // "Aktualisieren".
    std::function<void()> RefreshCatalogue;

    const QList<TReportSection>& Report() const { return m_report; }
    // The report as shown: the rows the filter lets through; a section the user's run cannot
    // check says so in its title.
    QList<TReportSection> ShownReport() const;
    bool Printing() const { return m_printing; }

    void buAktualisierenClick();
    void AktualisierenClick();
    void MeDruckenClick();
    void MeExportierenClick();
    // In the format the path's suffix names (.xls for any other).
    void ExportToFile(const QString& path);
    void ExportToFile(const QString& path, TListFormat format);

private:
    void FormCreate();
    void ShowReport();
    void ShowSections();

    const TProjectList& m_projects;
    TNDK& m_ndk;
    QList<TReportSection> m_report;
    bool m_printing = false;
};
