// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/PageOwner.h"

TOwnerPage::TOwnerPage(TFProjekt& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
}
