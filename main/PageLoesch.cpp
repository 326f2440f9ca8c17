// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/PageLoesch.h"

TProjLoeschPage::TProjLoeschPage(TFProjekt& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
}
