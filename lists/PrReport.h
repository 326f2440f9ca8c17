// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/YearEndReport.h"

#include <QDialog>

class QAction;
class QLabel;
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
// as the lists do. The catalogue must outlive the window; the window is modal, so it does not change meanwhile.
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
    // Tab i shows section i: a short name and the row count on the tab, the full title with the
    // count above the table. The grid's objectName is the section's key.
    QTabWidget* PageControl1 = nullptr;
    QList<QLabel*> Titles;
    QList<QTableWidget*> Grids;
    QMenuBar* MainMenu1 = nullptr;
    QAction* Drucken1 = nullptr;
    QAction* exportieren1 = nullptr;
    TQVBiffIV* Writer = nullptr;

    const QList<TReportSection>& Report() const { return m_report; }
    bool Printing() const { return m_printing; }

    void buAktualisierenClick();
    void MeDruckenClick();
    void MeExportierenClick();
    // In the format the path's suffix names (.xls for any other).
    void ExportToFile(const QString& path);
    void ExportToFile(const QString& path, TListFormat format);

private:
    void FormCreate();
    void ShowReport();

    const TProjectList& m_projects;
    TNDK& m_ndk;
    QList<TReportSection> m_report;
    bool m_printing = false;
};
