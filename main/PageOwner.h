// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <memory>

class TFProjekt;
class TProject;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

// The main window's page "Änderungen": changes the shown project's owner (group attribute,
// folder owner, membership) and its folder's space restriction. Each project selection refills
// the page (ProjectShown) and binds it to that project's catalogue record: the click acts on the
// record's group and folder only, never on whatever the list shows meanwhile. The restriction is
// written only when the user changed the space controls. Network failures are passed on to the
// caller's (the event's) error display; the steps before the failure stay done.
class TOwnerPage : public QWidget
{
    Q_OBJECT
public:
    explicit TOwnerPage(TFProjekt& form, QWidget* parent = nullptr);

    QFrame* Bevel4 = nullptr;
    QFrame* Bevel3 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* laChangeProject = nullptr;
    // Shown in laChangeProject while no project is selected.
    static const QString NoProjectHint;
    QLabel* Label10 = nullptr;
    QLabel* laChangeOwner = nullptr;
    QLabel* label9 = nullptr;
    QLineEdit* edChangeOwner = nullptr;
    QToolButton* spChangeOwner = nullptr;
    QCheckBox* chChangeOwner = nullptr;
    QCheckBox* chChangeSpace = nullptr;
    QSpinBox* spChangeSpace = nullptr;
    QLabel* Label12 = nullptr;
    QPushButton* buChangeOwner = nullptr;

    // Fills the page for the project just selected: its restriction in KB (0 = none) and its
    // owner's short name.
    void ProjectShown(const QString& name, int spaceLimitKB, const QString& ownerShortName);
    // Shows no project (a selection whose details could not be read, a deleted project); the
    // click then refuses.
    void ClearProject();

    // Handlers
    void tsOwnerShow();
    void edChangeOwnerChange();
    void spChangeOwnerClick();
    void chChangeOwnerClick();
    void chChangeSpaceClick();
    void spChangeSpaceChange();
    void buChangeOwnerClick();
    // Makes the new owner a member of the shown project's group (nothing without a shown project);
    // whether she was added.
    bool AddOwnerAsMember(const QString& newOwner);

private:
    TFProjekt& m_form;
    std::shared_ptr<TProject> m_project;
    // The space controls as ProjectShown set them.
    bool m_shownNoRestriction = true;
    int m_shownMegabytes = 0;
};
