// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class TFProjekt;

// The main window's page "Projekt löschen". It holds its own controls and handlers; the main window owns
// the catalogue and the selection the page works on.
class TProjLoeschPage : public QWidget
{
    Q_OBJECT
public:
    explicit TProjLoeschPage(TFProjekt& form, QWidget* parent = nullptr);

private:
    TFProjekt& m_form;
};
