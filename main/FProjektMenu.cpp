// SPDX-License-Identifier: GPL-3.0-or-later
// Menu entries that open the secondary windows.
#include "main/FProjekt.h"

#include "directory/ndk_u.h"
#include "lists/PrListe.h"
#include "lists/PrMembers.h"
#include "lists/PrReport.h"
#include "main/AboutBox.h"
#include "main/PageMitglied.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageDlg.h"
#include "settings/Settings.h"
#include "settings/prjEinstellungen.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>

void TFProjekt::meMitgliederlisteClick()
{
    if (!LBProjekte->currentItem() || !LBProjekte->currentItem()->isSelected()) {
        ShowError(QStringLiteral("Markieren Sie zuerst ein Projekt"));
        return;
    }
    const QString name = LBProjekte->currentItem()->text();
    const TProjectPtr project = ProjectList.Find(name);
    TprMembers members(*NDK, this);
    members.FillMembers(name, project ? project->OwnerName : QString(), tsProjMitglied->MemberEntries());
    members.ReloadMembers = [this, name] {
        RefreshCatalogue();
        const QListWidgetItem* item = SelectedProjectItem();
        return item && item->text() == name ? tsProjMitglied->MemberEntries() : TNDSList();
    };
    connect(&members, &TprMembers::Exported, this, &TFProjekt::ShowExported);
    connect(&members, &TprMembers::Printed, this, [this](const QString& text) { ShowDone(text); });
    members.exec();
}

void TFProjekt::ShowExported(const QString& path)
{
    ShowDone(QStringLiteral("Liste gespeichert in %1").arg(QDir::toNativeSeparators(path)));
}

void TFProjekt::meProjektlisteClick()
{
    // The entry may still be enabled for up to a timer tick after a project was added; the list
    // shows statistics, so it opens only once every record has published its own.
    if (!ProjectList.AllScanned()) {
        meProjektliste->setEnabled(false);
        return;
    }
    TPrListe list(ProjectList, *NDK, this);
    list.RefreshCatalogue = [this] { RefreshCatalogueWithStatistics(); };
    connect(&list, &TPrListe::Exported, this, &TFProjekt::ShowExported);
    connect(&list, &TPrListe::Printed, this, [this](const QString& text) { ShowDone(text); });
    list.exec();
}

void TFProjekt::meJahresabschlussClick()
{
    // As the project list: the report is built from the statistics, so only once all are in.
    if (!ProjectList.AllScanned()) {
        UpdateProjectListEntry();
        return;
    }
    TPrReport report(ProjectList, *NDK, this);
    report.RefreshCatalogue = [this] { RefreshCatalogueWithStatistics(); };
    connect(&report, &TPrReport::Exported, this, &TFProjekt::ShowExported);
    connect(&report, &TPrReport::Printed, this, [this](const QString& text) { ShowDone(text); });
    report.exec();
}

void TFProjekt::meEinstellungenClick()
{
    TprjEinstellungen dlg(*NDK, this);
    if (dlg.exec() != QDialog::Accepted)
        return;

    // Everything is read and checked before the first setting changes, so that a refused value
    // never leaves half the changes applied.
    int spaceLimit = 0;
    if (!dlg.SpaceLimitKB(spaceLimit))
        throw ERangeError();
    const QString projectsOU = NDK->DNToFullName(dlg.edOUProjekte->text());
    const QString projectRoot = dlg.edProjektpfad->text();
    const QString ownerOU = NDK->DNToFullName(dlg.edOUOwner->text());

    TSettings& s = Settings();
    auto differs = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) != 0; };
    if (differs(s.ProjectsOU, projectsOU)) {
        s.ProjectsOU = projectsOU;
        s.SettingsChanged = true;
    }
    if (differs(s.ProjectRoot, projectRoot)) {
        s.ProjectRoot = projectRoot;
        s.SettingsChanged = true;
    }
    if (differs(s.OwnerOU, ownerOU)) {
        s.OwnerOU = ownerOU;
        s.SettingsChanged = true;
    }
    if (dlg.chShowInfo->isChecked() != s.ShowInfo) {
        s.ShowInfo = dlg.chShowInfo->isChecked();
        meProjektInfo->setChecked(s.ShowInfo); // the switch takes effect with the next scan
        s.SettingsChanged = true;
    }
    for (int i = 0; i < 3; ++i) {
        const QString entry = i < dlg.liAuswahl->count() ? dlg.liAuswahl->item(i)->text() : QString();
        if (differs(s.MemberOUs[i], entry)) {
            s.MemberOUs[i] = entry;
            s.SettingsChanged = true;
        }
    }
    if (spaceLimit != s.ConfiguredSpaceLimit) {
        s.ConfiguredSpaceLimit = spaceLimit;
        s.SettingsChanged = true;
    }
    // Rebuilt only when the held text does not already say what the boxes show.
    const QString di = dlg.chflagDi->isChecked() ? QStringLiteral("+DI") : QStringLiteral("-DI");
    const QString ri = dlg.chflagRi->isChecked() ? QStringLiteral("+RI") : QStringLiteral("-RI");
    if (!s.FolderFlags.contains(di) || !s.FolderFlags.contains(ri)) {
        s.FolderFlags = di + ri;
        s.SettingsChanged = true;
    }
    if (s.SettingsChanged)
        SaveSettings(s.IniFileName);
}

void TFProjekt::meAboutClick()
{
    TAboutBox about(windowIcon(), this);
    about.exec();
}
