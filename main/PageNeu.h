// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class TFProjekt;

// The main window's page "Neues Projekt anlegen". It holds its own controls and handlers; the main window owns
// the catalogue and the selection the page works on.
class TProjektNeuPage : public QWidget
{
    Q_OBJECT
public:
    explicit TProjektNeuPage(TFProjekt& form, QWidget* parent = nullptr);

    // Moves the focus to the project name field.
    void FocusName();

private:
    TFProjekt& m_form;
};
