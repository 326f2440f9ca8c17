// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/PageNeu.h"

TProjektNeuPage::TProjektNeuPage(TFProjekt& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
}

void TProjektNeuPage::FocusName()
{
}
