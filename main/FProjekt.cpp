// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/FProjekt.h"

#include "directory/ndk_u.h"
#include "main/AppIcons.h"
#include "main/PageLoesch.h"
#include "main/PageMitglied.h"
#include "main/PageNeu.h"
#include "main/PageOwner.h"
#include "main/ProjectRules.h"
#include "main/ProjectOps.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageDlg.h"
#include "platform/gui/Application.h"
#include "platform/gui/WindowGeometry.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Client area of the window's design, menu bar excluded.
constexpr int kClientWidth = 679;
constexpr int kClientHeight = 434;
// 434 minus these 19 pixels gives the central widget a minimum height of 415. The status bar
// inside the client area takes the rest, and CreateStatusBar fixes the bar to this same height.
constexpr int kStatusHeight = 19;
} // namespace

// The controls, menu and status bar are built before FormCreate because the start-up writes into
// Timer1, meVersion, the tab pages and StatusPanels. An aborted start-up still finishes the
// constructor with every control in place.
TFProjekt::TFProjekt(std::shared_ptr<INetworkBackend> network, const QStringList& arguments, const QString& programDir,
                     QWidget* parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                      | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
    , m_network(std::move(network))
{
    setObjectName(QStringLiteral("FProjekt"));
    setWindowTitle(QStringLiteral("Projekte verwalten"));
    CreateControls();
    CreateMenu();
    CreateStatusBar();
    FormCreate(arguments, programDir);
    // The design's size at first; then where the user left the window.
    resize(sizeHint());
    // This is keyed by the object name set at the top of the constructor, so that name has to stay
    // set before this call.
    RememberWindowGeometry(this, objectName());
}

TFProjekt::~TFProjekt()
{
    // The folder scans are stopped and waited for while members such as m_scans and ProjectList
    // still exist.
    FormDestroy();
}

void TFProjekt::CreateControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    // The design's size, widened where the desktop's font needs more room for the four tabs, is
    // the smallest; the list and the pages grow with the window.
    central->setMinimumSize(kClientWidth, kClientHeight - kStatusHeight);
    setCentralWidget(central);

    auto* left = new QVBoxLayout;
    Label5 = new QLabel(QStringLiteral("Projekte"), central);
    Label5->setObjectName(QStringLiteral("Label5"));
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    LBProjekte = new QListWidget(central);
    LBProjekte->setObjectName(QStringLiteral("LBProjekte"));
    LBProjekte->setIconSize(QSize(16, 16));
    laFileDate = new QLabel(QStringLiteral("X"), central);
    laFileDate->setObjectName(QStringLiteral("laFileDate"));
    LaOwner = new QLabel(QStringLiteral("X"), central);
    LaOwner->setObjectName(QStringLiteral("LaOwner"));
    laSpace = new QLabel(QStringLiteral("X"), central);
    laSpace->setObjectName(QStringLiteral("laSpace"));
    laUsage = new QLabel(central);
    laUsage->setObjectName(QStringLiteral("laUsage"));
    // This needs LBProjekte to exist already: it installs the owner-draw delegate and the mouse,
    // tool tip and key hooks on the list and its viewport.
    SetUpProjectList();
    left->addWidget(Label5);
    left->addWidget(LBProjekte, 1);
    left->addWidget(laFileDate);
    left->addWidget(LaOwner);
    left->addWidget(laSpace);
    left->addWidget(laUsage);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsProjMitglied = new TProjMitgliedPage(*this);
    tsProjMitglied->setObjectName(QStringLiteral("tsProjMitglied"));
    tsProjektNeu = new TProjektNeuPage(*this);
    tsProjektNeu->setObjectName(QStringLiteral("tsProjektNeu"));
    tsProjLoesch = new TProjLoeschPage(*this);
    tsProjLoesch->setObjectName(QStringLiteral("tsProjLoesch"));
    tsOwner = new TOwnerPage(*this);
    tsOwner->setObjectName(QStringLiteral("tsOwner"));
    PageControl1->addTab(tsProjMitglied, QStringLiteral("Mitglieder hinzufügen und löschen"));
    PageControl1->addTab(tsProjektNeu, QStringLiteral("Neues Projekt anlegen"));
    PageControl1->addTab(tsProjLoesch, QStringLiteral("Projekt löschen"));
    PageControl1->addTab(tsOwner, QStringLiteral("Änderungen"));
    // The new-project page is current while the start-up runs. FormCreate moves to the members
    // page afterwards.
    PageControl1->setCurrentWidget(tsProjektNeu);
    connect(PageControl1, &QTabWidget::currentChanged, this, Guard(this, &TFProjekt::PageControl1Change));

    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(6, 6, 6, 4);
    row->addLayout(left, 1);
    row->addWidget(PageControl1, 2);
    // This is measured only after all four tabs are added, because the tab bar's size hint depends
    // on their captions.
    PageControl1->setMinimumWidth(PageControl1->tabBar()->sizeHint().width() + 4);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Once a second the timer rechecks whether every record is scanned. StartUp starts it only
    // after the catalogue is built.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, Guard(this, &TFProjekt::Timer1Timer));

    // SelectAppIcon picks from this list by the INI file's IconIndex.
    ImageListIcon = AppIcons();
}

void TFProjekt::CreateMenu()
{
    // A null handler leaves the action unconnected. That covers meProjektInfo, wired separately
    // below, and meVersion, which does nothing.
    auto action = [this](QMenu* menu, const char* name, const QString& caption, void (TFProjekt::*handler)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (handler)
            connect(a, &QAction::triggered, this, Guard(this, handler));
        return a;
    };
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* datei = bar->addMenu(QStringLiteral("&Datei"));
    meMitgliederliste = action(datei, "meMitgliederliste", QStringLiteral("&Mitgliederliste"), &TFProjekt::meMitgliederlisteClick);
    meProjektliste = action(datei, "meProjektliste", QStringLiteral("&Projektliste"), &TFProjekt::meProjektlisteClick);
    meJahresabschluss = action(datei, "meJahresabschluss", QStringLiteral("&Jahresabschluss-Bericht ..."),
                               &TFProjekt::meJahresabschlussClick);
    datei->addSeparator();
    meAktualisieren = action(datei, "meAktualisieren", QStringLiteral("&Aktualisieren"), &TFProjekt::RefreshCatalogue);
    meAktualisieren->setShortcut(QKeySequence::Refresh);
    datei->addSeparator();
    beenden1 = action(datei, "beenden1", QStringLiteral("&beenden"), &TFProjekt::beenden1Click);
    QMenu* optionen = bar->addMenu(QStringLiteral("&Optionen"));
    meEinstellungen = action(optionen, "meEinstellungen", QStringLiteral("&Einstellungen"), &TFProjekt::meEinstellungenClick);
    meProjektInfo = action(optionen, "meProjektInfo", QStringLiteral("&Projektinformationen bestimmen"), nullptr);
    meProjektInfo->setCheckable(true);
    // The handler toggles the check itself, as the menu entry did.
    connect(meProjektInfo, &QAction::triggered, this, Guard([this] {
        // A checkable action is already flipped when triggered fires. This line flips it back, and
        // meProjektInfoClick flips it once more. From unchecked, one click ends checked with
        // ShowInfo true.
        meProjektInfo->setChecked(!meProjektInfo->isChecked());
        meProjektInfoClick();
    }));
    QMenu* help = bar->addMenu(QStringLiteral("&?"));
    meVersion = action(help, "meVersion", QStringLiteral("Version"), nullptr);
    // Disabled, so it only displays the version text that StartUp writes into it.
    meVersion->setEnabled(false);
    help->addSeparator();
    meAbout = action(help, "meAbout", QStringLiteral("&About"), &TFProjekt::meAboutClick);
}

void TFProjekt::ShowProgress(const QString& text)
{
    statusBar()->showMessage(text);
    // repaint paints at once, unlike update. The blocking action that follows processes no events
    // that would deliver a queued paint.
    statusBar()->repaint();
}

void TFProjekt::ShowDone(const QString& text)
{
    // The message clears itself after 10000 ms, which is ten seconds.
    statusBar()->showMessage(text, 10000);
}

void TFProjekt::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    bar->setFixedHeight(kStatusHeight);
    // The order user, rights, scan progress gives StatusPanels indices 0, 1 and 2, which StartUp
    // and SetScanProgress address directly.
    const struct
    {
        int width;
        Qt::Alignment align;
    } panels[] = {{90, Qt::AlignLeft | Qt::AlignVCenter}, {70, Qt::AlignCenter}, {kScanPanelWidth, Qt::AlignCenter}};
    for (const auto& p : panels) {
        auto* panel = new QLabel(bar);
        // The size is read before the append, so the panels are named StatusPanel0, StatusPanel1
        // and StatusPanel2.
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(StatusPanels.size()));
        panel->setFixedWidth(p.width);
        panel->setAlignment(p.align);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        bar->addWidget(panel);
        StatusPanels.append(panel);
    }
}

void TFProjekt::FormCreate(const QStringList& arguments, const QString& programDir)
{
    StartupAborted = false;
    NDK = new TNDK(m_network, this);
    NDK->setObjectName(QStringLiteral("NDK"));
    // Both entries read the statistics and stay off until UpdateProjectListEntry finds every
    // record scanned.
    meProjektliste->setEnabled(false);
    meJahresabschluss->setEnabled(false);
    // This is the window colour at creation; FormShow later hands it to the delete page's memo.
    Settings().FormColor = palette().color(QPalette::Window).rgb();
    // A failing network call ends the start-up where it stands; the window shows what was set up.
    Guarded([&] { StartUp(arguments, programDir); });
    // A start-up stopped before the rights were known (an unreadable INI file, the network failing)
    // must not leave the pages that need them reachable.
    RemoveManagePages();
    // StartupAborted is set only for a missing INI file. A start-up stopped by a network failure
    // inside Guarded still lands on the members page.
    if (!StartupAborted)
        PageControl1->setCurrentWidget(tsProjMitglied);
}

void TFProjekt::StartUp(const QStringList& arguments, const QString& programDir)
{
    TSettings& s = Settings();
    s.IniFileName = IniFileNameFor(arguments, programDir);
    if (!QFileInfo(s.IniFileName).isFile()) {
        ShowError(QStringLiteral("Inidatei ") + s.IniFileName + QStringLiteral(" nicht gefunden\r\nProgramm wird beendet."));
        Timer1->stop();
        StartupAborted = true;
        return;
    }
    LoadSettings(s.IniFileName, *NDK);
    // The INI file holds a bare tree name. A tree named X becomes NDS:\\X before it is passed to
    // SetTree.
    s.TreeName = QStringLiteral("NDS:\\\\") + s.TreeName;
    NDK->SetTree(s.TreeName);
    SelectAppIcon(s.IconIndex);
    setWindowTitle(s.WindowTitle);
    meVersion->setText(QStringLiteral("Version ") + Defaults::Version);
    tsProjMitglied->spAdd->setEnabled(false);
    tsProjMitglied->spRemove->setEnabled(false);
    ProjectList.Clear();

    // The login name read here decides which projects are visible. The status bar shows the form
    // read with GetLoginName(2).
    s.LoginName = NDK->GetLoginName(1);
    SetAdministration(*NDK);
    // Only a 'W' among the effective rights on the program folder allows editing the settings.
    s.CanEditSettings = NDK->EffectiveRights(QDir::toNativeSeparators(programDir)).contains(QLatin1Char('W'));
    StatusPanels[0]->setText(QLatin1Char(' ') + NDK->GetLoginName(2));
    RootRights = NDK->EffectiveRights(s.ProjectRoot);
    StatusPanels[1]->setText(RootRights);
    s.CanManageProjects = MayManageProjects(RootRights, NDK->MayCreateEntry(s.ProjectsOU, QStringLiteral("Group")));
    // This is called again in FormCreate. RemovePage skips a page whose tab is already gone, so
    // the second call does nothing here.
    RemoveManagePages();
    s.SettingsChanged = false;
    // ScanFinished false lets meProjektInfoClick start a scan later.
    s.ScanFinished = false;

    // A projects container that is not there would stop the start-up inside the catalogue and
    // leave the window half set up: say which setting to mend, and go on with no projects.
    QString containerFault;
    try {
        // The class name is discarded; the call only tests whether the container exists, since a
        // missing one throws EVelmoraError.
        NDK->GetEntryClassName(s.ProjectsOU);
    } catch (const EVelmoraError& e) {
        containerFault = e.message();
    }
    if (containerFault.isEmpty()) {
        // Interrupted creates and deletes are settled before the catalogue is read, so it lists
        // their outcome.
        if (s.CanManageProjects)
            FinishInterrupted();
        BuildCatalogue();
    } else {
        // The container is shown in the distinguished-name form, the way the INI key holds it.
        const QString value = TNDK::FullNameToDN(s.ProjectsOU);
        QString text = QStringLiteral("Der Projektcontainer %1 ist im Netz nicht zu finden (%2).\r\n"
                                      "In der Inidatei %3 nennt der Schlüssel \"OU\" im Abschnitt "
                                      "[Einstellungen] den Wert \"%1\": bitte dort einen vorhandenen "
                                      "Container eintragen.")
                           .arg(value, containerFault, s.IniFileName);
        if (s.CanEditSettings)
            text += QStringLiteral("\r\nDas geht auch unter Optionen, Einstellungen.");
        ShowError(text);
        LBProjekte->clear();
        ProjectList.Clear();
        // With ProjectCount 0 only the placeholder is listed, and SelectedProjectItem returns
        // nullptr for it.
        ProjectCount = 0;
        AddNoProjectsEntry();
        // These pages need an existing project and are disabled. Any tab that RemoveManagePages
        // already took away stays removed.
        for (QWidget* page : {static_cast<QWidget*>(tsProjMitglied), static_cast<QWidget*>(tsProjLoesch),
                              static_cast<QWidget*>(tsOwner)})
            page->setEnabled(false);
    }
    BuildSelectionTree();
    // The timer starts only here, so its first check sees a finished catalogue.
    Timer1->start();
    SelectedIndex = 0;
    if (ProjectCount > 0) {
        LBProjekte->setCurrentRow(0);
        // One project's details failing (its folder gone, say) is shown, but must not keep the
        // statistics below from starting.
        Guarded([this] { ShowProjectDetails(); });
    }
    // The check is set directly here rather than through meProjektInfoClick, which would flip it
    // back.
    if (s.ShowInfo) {
        meProjektInfo->setChecked(true);
        StartFolderScan();
    }
}

void TFProjekt::RemoveManagePages()
{
    if (Settings().CanManageProjects)
        return;
    for (QWidget* page :
         {static_cast<QWidget*>(tsProjektNeu), static_cast<QWidget*>(tsProjLoesch), static_cast<QWidget*>(tsOwner)})
        RemovePage(page);
}

// indexOf gives -1 for a page without a tab, so removing the same page twice changes nothing.
void TFProjekt::RemovePage(QWidget* page)
{
    // A hidden tab is still reached by Ctrl+Tab, the arrow keys and the wheel (Qt 6.4 skips only
    // disabled tabs there); a page without a tab cannot be reached at all. The window keeps owning it.
    if (const int index = PageControl1->indexOf(page); index >= 0)
        PageControl1->removeTab(index);
}

void TFProjekt::SelectAppIcon(int index)
{
    // An IconIndex outside the list leaves the default icon.
    if (index >= 0 && index < ImageListIcon.size()) {
        setWindowIcon(ImageListIcon.at(index));
        QApplication::setWindowIcon(ImageListIcon.at(index));
    }
}

void TFProjekt::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // This runs on every show, not only the first, so the memo colour is set again each time.
    FormShow();
}

void TFProjekt::FormShow()
{
    tsProjLoesch->SetMemoColour(Settings().FormColor);
}

void TFProjekt::FormDestroy()
{
    // The scans are stopped before the timer. Both must end before the window's members are
    // destroyed.
    StopFolderScans();
    Timer1->stop();
}

void TFProjekt::PageControl1Change(int index)
{
    // Only switching to the new-project page moves the focus, to its name field.
    if (PageControl1->widget(index) == tsProjektNeu)
        tsProjektNeu->FocusName();
}

void TFProjekt::Timer1Timer()
{
    UpdateProjectListEntry();
}

void TFProjekt::UpdateProjectListEntry()
{
    // AllScanned is also true for an empty catalogue, so both entries are enabled when there are
    // no projects.
    const bool allScanned = ProjectList.AllScanned();
    meProjektliste->setEnabled(allScanned);
    meJahresabschluss->setEnabled(allScanned);
}

void TFProjekt::SetScanProgress(const QString& text)
{
    StatusPanels[2]->setText(text);
    // Each scan report also repaints the list's over-restriction marks and refreshes the usage
    // label of the selected project.
    ShowSpaceUsage();
}

void TFProjekt::beenden1Click()
{
    // This closes the window the same way its close button does.
    close();
}

void TFProjekt::FinishInterrupted()
{
    QStringList lines;
    // Only the logged-in user's own unfinished projects are listed, one line each as name, colon,
    // what is missing.
    try {
        for (const TIncompleteProject& p : FinishInterruptedProjects(*NDK)) {
            if (p.Own)
                lines << p.Name + QStringLiteral(": ") + p.Missing;
        }
    } catch (const std::exception& e) {
        // The next start tries again; the catalogue says whether the network answers at all.
        lines << QStringLiteral("Abgebrochene Vorgänge wurden nicht geprüft: ") + ExceptionText(e);
    }
    // The lines are joined with carriage returns, the same separator the other information
    // messages use.
    if (!lines.isEmpty())
        MessageDlg(QStringLiteral("Unvollständige Projekte:\r") + lines.join(QLatin1Char('\r')), TMsgDlgType::Warning,
                   TMsgDlgButtons::OK);
}
