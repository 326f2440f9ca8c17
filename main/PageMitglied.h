// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class TFProjekt;
class QToolButton;

// The main window's page "Mitglieder hinzufügen und löschen". It holds its own controls and handlers; the main window owns
// the catalogue and the selection the page works on.
class TProjMitgliedPage : public QWidget
{
    Q_OBJECT
public:
    explicit TProjMitgliedPage(TFProjekt& form, QWidget* parent = nullptr);

    QToolButton* spAdd = nullptr;
    QToolButton* spRemove = nullptr;

private:
    TFProjekt& m_form;
};
