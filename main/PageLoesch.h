// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <memory>

class TFProjekt;
class TProject;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The main window's page "Projekt löschen": deletes the selected project's empty folder and its
// group, for its owner or an administrator of projects. Files are never deleted: a folder holding any is
// refused here, and the file server refuses to remove a folder that is not empty. The page is
// bound to the catalogue record of the project it names (ProjectShown); the click deletes that
// record's folder, group and list row. Network failures are passed on to the caller's (the
// event's) error display; a folder that could not be removed gets its protection flags back.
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
    std::shared_ptr<TProject> m_project;
};
