// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class TFProjekt;

// The main window's page "Änderungen". It holds its own controls and handlers; the main window owns
// the catalogue and the selection the page works on.
class TOwnerPage : public QWidget
{
    Q_OBJECT
public:
    explicit TOwnerPage(TFProjekt& form, QWidget* parent = nullptr);

private:
    TFProjekt& m_form;
};
