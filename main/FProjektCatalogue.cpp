// SPDX-License-Identifier: GPL-3.0-or-later
// The project catalogue and the selected project's details.
#include "main/FProjekt.h"

#include <QListWidget>

void TFProjekt::BuildCatalogue()
{
    LBProjekte->clear();
    ProjectList.Clear();
    ProjectCount = 0;
    LBProjekte->addItem(QStringLiteral("keine Projekte"));
}

void TFProjekt::ShowProjectDetails()
{
}

void TFProjekt::BuildSelectionTree()
{
}

void TFProjekt::meProjektInfoClick()
{
}
