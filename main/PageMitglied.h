// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"

#include <QWidget>

class TFProjekt;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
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
    // Asks the directory whether the user may change the selected project's members; where it
    // cannot tell, the buttons are offered and the write decides.
    void ReadMemberRights();
    void UpdateAddButton();
    void UpdateRemoveButton();
    bool IsMember(const QString& fullName) const;

    // Beside a candidate's login name lbAuswahl shows the person's name, "Surname, Given Name".
    // It is read when the entry is first drawn or pointed at, so that a container of thousands
    // of pupils costs one listing plus the reads of the rows in view, and kept under
    // PersonNameRole (an empty text once read and found without a name).
    static constexpr int PersonNameRole = Qt::UserRole + 2;
    QString PersonName(QListWidgetItem* item);
    // Candidates who are already members of the selected project are drawn greyed and in
    // italics with a check mark, and say so in their hint.
    bool IsCandidateMember(const QListWidgetItem* item) const;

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
    void DrawUser(QListWidget* list, QPainter* painter, const QStyleOptionViewItem& option, int index,
                  bool dimmed = false);

    TFProjekt& m_form;
    bool m_membersWritable = false; // the answer of ReadMemberRights
    int m_loginWidth = 0; // widest login name of lbAuswahl: the person names start beyond it
};
