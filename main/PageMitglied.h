// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"

#include <QWidget>

class TFProjekt;
class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class QStyleOptionViewItem;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The main window's page "Mitglieder hinzufügen und löschen": the members of the selected
// project's group, and a tree of the configured member containers whose users can be added.
// The main window owns the catalogue and the selection the page works on (CurrentGroup,
// CurrentOwner). Entries of LBMember, lbAuswahl and the nodes of tvAuswahl keep their full
// directory name under Qt::UserRole. Directory failures are passed on to the caller's (the
// event's) error display.
class TProjMitgliedPage : public QWidget
{
    Q_OBJECT
public:
    explicit TProjMitgliedPage(TFProjekt& form, QWidget* parent = nullptr);

    QLabel* laProjektName = nullptr;
    QLabel* Label4 = nullptr;
    QListWidget* LBMember = nullptr;
    QLabel* Label3 = nullptr;
    QTreeWidget* tvAuswahl = nullptr;
    QListWidget* lbAuswahl = nullptr;
    QLineEdit* EdFullName = nullptr;
    QToolButton* spAdd = nullptr;
    QToolButton* spRemove = nullptr;

    // The members as the member list window takes them: dotted name, full name attached.
    TNDSList MemberEntries() const;

    void LoadMembers();
    void BuildSelectionTree();
    void AddContainerNode(QTreeWidgetItem* parent, const QString& fullName);
    void LoadSelectableUsers();
    void ShowSelectedContainer();
    void UpdateAddButton();
    void UpdateRemoveButton();
    bool IsMember(const QString& fullName) const;

    // Handlers
    void tvAuswahlClick();
    void lbAuswahlClick();
    void LBMemberClick();
    void spAddClick();
    void spRemoveClick();
    void lbMemberDrawItem(QPainter* painter, const QStyleOptionViewItem& option, int index);
    void lbAuswahlDrawItem(QPainter* painter, const QStyleOptionViewItem& option, int index);
    void LBMemberMouseMove(const QPoint& pos);
    void lbAuswahlMouseMove(const QPoint& pos);

private:
    void DrawUser(QListWidget* list, QPainter* painter, const QStyleOptionViewItem& option, int index);

    TFProjekt& m_form;
};
