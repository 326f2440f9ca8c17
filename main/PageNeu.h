// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class TFProjekt;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

// The main window's page "Neues Projekt anlegen": creates a project's group, folder, owner,
// trustee, membership and space restriction, then lists it and shows it. The page keeps no state
// beyond its controls and is reset each time the focus enters it. The main window owns the
// catalogue and the selection. It refuses a name whose folder exists already. A failure after the
// group was made undoes this create's steps (folder while still empty, trustee, group) and is
// passed on to the caller's (the event's) error display together with what was undone; only a
// complete project is listed and catalogued.
class TProjektNeuPage : public QWidget
{
    Q_OBJECT
public:
    explicit TProjektNeuPage(TFProjekt& form, QWidget* parent = nullptr);

    QFrame* Bevel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QLabel* P = nullptr;
    QLineEdit* EdNeu = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* laNamePreview = nullptr; // the resulting name and what the key filter changed
    QLabel* Label2 = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* edOwner = nullptr;
    QToolButton* spOwner = nullptr;
    QCheckBox* chOwner = nullptr;
    QCheckBox* chSpace = nullptr;
    QSpinBox* SpSpace = nullptr;
    QLabel* Label11 = nullptr;
    QPushButton* BuNeu = nullptr;

    // Moves the focus to the project name field; the page is reset when the focus comes from
    // elsewhere in the window.
    void FocusName();

    // Handlers
    void tsProjektNeuEnter();
    // Returns false when the key is to be discarded; a blank is changed to "_" in place.
    bool EdNeuKeyPress(QChar& key);
    void EdNeuChange();
    void spOwnerClick();
    void chOwnerClick();
    void chSpaceClick();
    void BuNeuClick();

private:
    void FocusChanged(QWidget* old, QWidget* now);

    void ShowNamePreview();

    TFProjekt& m_form;
    // What the key filter did since the field was last empty: the preview names it.
    QString m_droppedKeys;
    bool m_blankReplaced = false;
};
