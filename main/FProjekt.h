// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "main/Catalogue.h"
#include "scan/FileScanThread.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

class INetworkBackend;
class TNDK;
class TProjMitgliedPage;
class TProjektNeuPage;
class TProjLoeschPage;
class TOwnerPage;
class QAction;
class QLabel;
class QListWidget;
class QTabWidget;
class QTimer;
class QPixmap;
class QListWidgetItem;
class QPainter;
class QStyleOptionViewItem;
class QThread;

// The main window: the project list on the left, four pages on the right, status bar and menu.
// Its creation runs the whole start-up; when the INI file is missing, StartupAborted is set and
// the window must not be shown.
class TFProjekt : public QMainWindow
{
    Q_OBJECT
public:
    // arguments: the command line without the program name; programDir: where the INI file is
    // looked for by default.
    TFProjekt(std::shared_ptr<INetworkBackend> network, const QStringList& arguments, const QString& programDir,
              QWidget* parent = nullptr);
    ~TFProjekt() override;

    // Fields shared by the pages
    bool StartupAborted = false;
    QString RootRights;
    QString CurrentGroup;
    QString CurrentOwner;
    int ProjectCount = 0;
    int SelectedIndex = 0;
    TNDK* NDK = nullptr;
    TProjectList ProjectList;
    QThread* ScanThread = nullptr; // the last folder scan started; never cleared
    // The progress clock of the scans started from now on; empty: the scan's own steady clock.
    std::function<qint64()> ScanClock;

    // Controls
    QLabel* Label5 = nullptr;
    QListWidget* LBProjekte = nullptr;
    QLabel* laFileDate = nullptr;
    QLabel* LaOwner = nullptr;
    QLabel* laSpace = nullptr;
    // The space the selected project's files take against its restriction, once its statistics
    // are in; red when over the restriction.
    QLabel* laUsage = nullptr;
    QTabWidget* PageControl1 = nullptr;
    TProjMitgliedPage* tsProjMitglied = nullptr;
    TProjektNeuPage* tsProjektNeu = nullptr;
    TProjLoeschPage* tsProjLoesch = nullptr;
    TOwnerPage* tsOwner = nullptr;
    QList<QLabel*> StatusPanels; // user, rights, scan progress
    static constexpr int kScanPanelWidth = 50; // the design's width of the scan progress panel
    QAction* meMitgliederliste = nullptr;
    QAction* meProjektliste = nullptr;
    QAction* meJahresabschluss = nullptr; // enabled with meProjektliste: it reads the same statistics
    QAction* meAktualisieren = nullptr; // F5
    QAction* beenden1 = nullptr;
    QAction* meEinstellungen = nullptr;
    QAction* meProjektInfo = nullptr;
    QAction* meVersion = nullptr;
    QAction* meAbout = nullptr;
    QTimer* Timer1 = nullptr;
    QList<QIcon> ImageListIcon; // application icons chosen by IconIndex

    // Start-up
    void StartUp(const QStringList& arguments, const QString& programDir);
    void SelectAppIcon(int index);

    // Catalogue and details. LBProjekte keeps each project's group full name under Qt::UserRole
    // and sorts like ProjectList, so a row of the one is an index into the other. An entry whose
    // project folder is missing holds true under FolderMissingRole and says so in its tool tip.
    static constexpr int FolderMissingRole = Qt::UserRole + 1;
    // The statistics mark the entries of projects over their restriction: red, and the usage in
    // the tool tip. Refreshed whenever the scan reports.
    // limitKB: the restriction just read for the selected project; -1 takes the one its statistics
    // were taken with.
    void ShowSpaceUsage(int limitKB = -1);
    // The catalogue record of an entry of LBProjekte, nullptr for the placeholder.
    TProjectPtr ProjectOfEntry(int row) const;
    // The tool tip of an entry: the usage of a project over its restriction, else the entry's own.
    QString ProjectEntryToolTip(int row) const;
    void BuildCatalogue();
    // Takes back or finishes the logged-in user's creates and deletes that stopped part way at an
    // earlier run, and says which of them could not be.
    void FinishInterrupted();
    // Builds the catalogue anew from the network (projects made or changed elsewhere), keeping
    // the selected project where it still exists and the statistics of those the scan measured;
    // a scan measures the rest. The list windows call it for their own refresh.
    void RefreshCatalogue();
    // As RefreshCatalogue, and returns once every record has its statistics (the windows that
    // show them); the window takes no user input meanwhile.
    void RefreshCatalogueWithStatistics();
    bool IsProjectVisible(const QString& group);
    // Inserts a project's entry into LBProjekte at its sorted place and returns its row; the
    // caller removes the placeholder first and counts ProjectCount.
    int AddProjectEntry(const QString& name, const QString& group);
    // The placeholder "keine Projekte" shown while ProjectCount is 0 (it cannot be selected).
    void AddNoProjectsEntry();
    void AddProjectToCatalogue(int index, const QString& ownerShortName);
    // The selected entry of a real project, nullptr when none (or only the placeholder).
    QListWidgetItem* SelectedProjectItem() const;
    void ShowProjectDetails();
    // Empties the labels under the list (date, owner, restriction, usage).
    void ClearProjectDetails();
    // No project selected: the list, the pages and the labels under the list show none.
    void ShowNoProject();
    // What a blocking action is doing, painted at once: the window takes no events meanwhile.
    void ShowProgress(const QString& text);
    // The outcome of a finished action, for a few seconds.
    void ShowDone(const QString& text);
    void ShowExported(const QString& path);
    void ShowProjectInfo();
    void StartFolderScan();
    // Asks every running folder scan to stop and waits for them all (window destruction).
    void StopFolderScans();
    void BuildSelectionTree();
    void SetScanProgress(const QString& text);
    // Wide enough for "n/n" at the catalogue's count.
    void SizeScanPanel();

    // Handlers
    void LBProjekteDrawItem(QPainter* painter, const QStyleOptionViewItem& option, int index);
    void LBProjekteMouseDown(Qt::MouseButton button, const QPoint& pos);
    void LBProjekteKeyUp();
    void PageControl1Change(int index);
    void Timer1Timer();
    void meMitgliederlisteClick();
    void meProjektlisteClick();
    void meJahresabschlussClick();
    void meEinstellungenClick();
    void meProjektInfoClick();
    void meAboutClick();
    void beenden1Click();

signals:
    // Emitted by ShowProjectDetails for the delete page (EdLoesch := name) and, once the owner
    // and the restriction are read, for the change page (its space controls and owner labels).
    void DeletePageProjectShown(const QString& name);
    void ChangePageProjectShown(const QString& name, int spaceLimitKB, const QString& ownerShortName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(const QStringList& arguments, const QString& programDir);
    void FormShow();
    void FormDestroy();
    void CreateControls();
    void CreateMenu();
    void CreateStatusBar();
    void SetUpProjectList();
    // Enables meProjektliste and meJahresabschluss only while every record's statistics are published.
    void UpdateProjectListEntry();
    // Takes a page's tab away for a user without the right to use it; the page itself stays.
    void RemovePage(QWidget* page);
    // Without the "A" right the pages that create, delete and hand over projects are removed.
    void RemoveManagePages();

    void ReapFolderScans();

    std::shared_ptr<INetworkBackend> m_network;
    // Running scans and ScanThread; finished ones other than ScanThread are deleted.
    std::vector<std::unique_ptr<TFileScanThread>> m_scans;
};
