// SPDX-License-Identifier: GPL-3.0-or-later
// Menu entries that open the secondary windows.
#include "main/FProjekt.h"

#include "platform/core/MessageDlg.h"

#include <QListWidget>

void TFProjekt::meMitgliederlisteClick()
{
    if (!LBProjekte->currentItem() || !LBProjekte->currentItem()->isSelected()) {
        ShowError(QStringLiteral("Markieren Sie zuerst ein Projekt"));
        return;
    }
}

void TFProjekt::meProjektlisteClick()
{
}

void TFProjekt::meEinstellungenClick()
{
}

void TFProjekt::meAboutClick()
{
}
