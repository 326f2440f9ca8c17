// SPDX-License-Identifier: GPL-3.0-or-later
// Menu entries that open the secondary windows.
#include "main/FProjekt.h"

#include "lists/PrListe.h"
#include "lists/PrMembers.h"
#include "main/PageMitglied.h"
#include "platform/core/MessageDlg.h"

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
    members.exec();
}

void TFProjekt::meProjektlisteClick()
{
    TPrListe list(ProjectList, *NDK, this);
    list.exec();
}

void TFProjekt::meEinstellungenClick()
{
}

void TFProjekt::meAboutClick()
{
}
