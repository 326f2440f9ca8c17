// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class TFProjekt;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The main window's page "Projekt löschen": deletes the selected project's empty folder and its
// group, for its owner or an "ADMIN" user. Files are never deleted: a folder holding any is
// refused here, and the file server refuses to remove a folder that is not empty. Network
// failures are passed on to the caller's (the event's) error display.
class TProjLoeschPage : public QWidget
{
    Q_OBJECT
public:
    explicit TProjLoeschPage(TFProjekt& form, QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* EdLoesch = nullptr;
    QPushButton* BuLoesch = nullptr;

    // The warning memo takes the window colour (when the window is shown).
    void SetMemoColour(unsigned rgb);
    // The project just selected becomes the one to delete.
    void ProjectShown(const QString& name);

    void BuLoeschClick();

private:
    TFProjekt& m_form;
};
