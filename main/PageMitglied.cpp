// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/PageMitglied.h"

#include <QToolButton>

TProjMitgliedPage::TProjMitgliedPage(TFProjekt& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    spAdd = new QToolButton(this);
    spAdd->setObjectName(QStringLiteral("spAdd"));
    spRemove = new QToolButton(this);
    spRemove->setObjectName(QStringLiteral("spRemove"));
}
