// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "main/Catalogue.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <memory>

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

    // Controls
    QLabel* Label5 = nullptr;
    QListWidget* LBProjekte = nullptr;
    QLabel* laFileDate = nullptr;
    QLabel* LaOwner = nullptr;
    QLabel* laSpace = nullptr;
    QTabWidget* PageControl1 = nullptr;
    TProjMitgliedPage* tsProjMitglied = nullptr;
    TProjektNeuPage* tsProjektNeu = nullptr;
    TProjLoeschPage* tsProjLoesch = nullptr;
    TOwnerPage* tsOwner = nullptr;
    QList<QLabel*> StatusPanels; // user, rights, scan progress
    QAction* meMitgliederliste = nullptr;
    QAction* meProjektliste = nullptr;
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

    // Catalogue and details
    void BuildCatalogue();
    void ShowProjectDetails();
    void StartFolderScan();
    void BuildSelectionTree();
    void SetScanProgress(const QString& text);

    // Handlers
    void PageControl1Change(int index);
    void Timer1Timer();
    void meMitgliederlisteClick();
    void meProjektlisteClick();
    void meEinstellungenClick();
    void meProjektInfoClick();
    void meAboutClick();
    void beenden1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(const QStringList& arguments, const QString& programDir);
    void FormShow();
    void FormDestroy();
    void CreateControls();
    void CreateMenu();
    void CreateStatusBar();
    void SetPageVisible(QWidget* page, bool visible);

    std::shared_ptr<INetworkBackend> m_network;
};
