// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/PageMitglied.h"

#include "directory/ClassImages.h"
#include "directory/OUBrowser_U.h"
#include "main/FProjekt.h"
#include "main/OwnerDraw.h"
#include "main/ProjectOps.h"
#include "platform/core/MessageDlg.h"
#include "platform/gui/Application.h"
#include "platform/gui/HourGlass.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

namespace {

// Fixed row height of both owner-drawn user lists, handed to TOwnerDrawDelegate.
constexpr int UserItemHeight = 16;

QListWidget* NewUserList(QWidget* parent, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSortingEnabled(true);
    // Extended selection lets several users be picked at once; spAddClick and spRemoveClick walk
    // every selected row.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setUniformItemSizes(true);
    // Mouse tracking makes MouseMove events arrive with no button held, which the tooltip hooks
    // depend on.
    list->setMouseTracking(true);
    return list;
}

// Fills a sorted list at once: one sort instead of one sorted insertion per entry.
void FillSorted(QListWidget* list, const QList<TNameItem*>& items)
{
    list->setSortingEnabled(false);
    for (TNameItem* item : items)
        list->addItem(item);
    list->setSortingEnabled(true);
    // Sorting runs once here, through TNameItem::operator<, over everything just added.
    list->sortItems();
}

QIcon ContainerIcon()
{
    QIcon icon(ClassImage(0));
    // The selected state gets its own class image, so a selected container looks different from
    // the others.
    icon.addPixmap(ClassImage(2), QIcon::Selected);
    return icon;
}

// The add and remove glyphs: a user with a plus or a minus; the disabled look comes from the style.
QIcon MemberButtonIcon(bool add)
{
    // On a transparent 16 by 16 pixmap, a 2-pixel line from x 9 to 15 at y 12 forms the minus; for
    // add, a second line at x 12 from y 9 to 15 crosses it into a plus.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.drawPixmap(0, 0, MainImage(MainImageUser));
    p.setPen(QPen(add ? QColor(0, 140, 0) : QColor(200, 0, 0), 2));
    p.drawLine(9, 12, 15, 12);
    if (add)
        p.drawLine(12, 9, 12, 15);
    p.end();
    return QIcon(pm);
}

} // namespace

TProjMitgliedPage::TProjMitgliedPage(TFProjekt& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    laProjektName = new QLabel(QStringLiteral("Projektname"), this);
    laProjektName->setObjectName(QStringLiteral("laProjektName"));
    QFont bold = laProjektName->font();
    bold.setBold(true);
    laProjektName->setFont(bold);
    Label4 = new QLabel(QStringLiteral("Mitglieder"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    LBMember = NewUserList(this, "LBMember");
    Label3 = new QLabel(QStringLiteral("Auswahl"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    tvAuswahl = new QTreeWidget(this);
    tvAuswahl->setObjectName(QStringLiteral("tvAuswahl"));
    tvAuswahl->setHeaderHidden(true);
    tvAuswahl->setIndentation(19);
    tvAuswahl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvAuswahl->setIconSize(QSize(16, 16));
    tvAuswahl->setSortingEnabled(true);
    tvAuswahl->sortByColumn(0, Qt::AscendingOrder);
    // The selection stays visible without focus.
    QPalette keep = tvAuswahl->palette();
    keep.setBrush(QPalette::Inactive, QPalette::Highlight, keep.brush(QPalette::Active, QPalette::Highlight));
    keep.setBrush(QPalette::Inactive, QPalette::HighlightedText, keep.brush(QPalette::Active, QPalette::HighlightedText));
    tvAuswahl->setPalette(keep);
    lbAuswahl = NewUserList(this, "lbAuswahl");
    EdFullName = new QLineEdit(this);
    EdFullName->setObjectName(QStringLiteral("EdFullName"));
    EdFullName->setReadOnly(true);
    // The read-only full-name field takes the button colour as its base, so it does not look
    // editable.
    QPalette face = EdFullName->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    EdFullName->setPalette(face);
    spAdd = new QToolButton(this);
    spAdd->setObjectName(QStringLiteral("spAdd"));
    spAdd->setToolTip(QStringLiteral("Mitglied hinzufügen"));
    spAdd->setIcon(MemberButtonIcon(true));
    // Both buttons start disabled; UpdateAddButton and UpdateRemoveButton enable them once rights,
    // a group and a selected focus item exist.
    spAdd->setEnabled(false);
    spRemove = new QToolButton(this);
    spRemove->setObjectName(QStringLiteral("spRemove"));
    spRemove->setToolTip(QStringLiteral("Mitglied löschen"));
    spRemove->setIcon(MemberButtonIcon(false));
    spRemove->setEnabled(false);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(spAdd);
    buttons->addWidget(spRemove);
    buttons->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(laProjektName, 0, 0, 1, 3);
    grid->addWidget(Label4, 1, 0);
    grid->addWidget(Label3, 1, 2);
    // The member list spans rows 2 to 4 of column 0 and the buttons sit beside it in column 1.
    // Column 2 stacks the tree, the candidate list and the full-name field.
    grid->addWidget(LBMember, 2, 0, 3, 1);
    grid->addLayout(buttons, 2, 1, 3, 1);
    grid->addWidget(tvAuswahl, 2, 2);
    grid->addWidget(lbAuswahl, 3, 2);
    grid->addWidget(EdFullName, 4, 2);

    // Each delegate is parented to its list and forwards painting, with the row number, to this
    // page's draw handler.
    LBMember->setItemDelegate(new TOwnerDrawDelegate(
        UserItemHeight,
        [this](QPainter* p, const QStyleOptionViewItem& o, int i) { lbMemberDrawItem(p, o, i); }, LBMember));
    lbAuswahl->setItemDelegate(new TOwnerDrawDelegate(
        UserItemHeight,
        [this](QPainter* p, const QStyleOptionViewItem& o, int i) { lbAuswahlDrawItem(p, o, i); }, lbAuswahl));
    // Mouse moves only update the tooltip; returning false lets the list go on handling them.
    new TEventHook(LBMember->viewport(), [this](QEvent* event) {
        if (event->type() == QEvent::MouseMove)
            LBMemberMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    });
    new TEventHook(lbAuswahl->viewport(), [this](QEvent* event) {
        if (event->type() == QEvent::MouseMove)
            lbAuswahlMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    });
    connect(tvAuswahl, &QTreeWidget::itemClicked, this, Guard(this, &TProjMitgliedPage::tvAuswahlClick));
    // Keyboard moves in the tree count as clicks too; mouse presses already arrive as itemClicked.
    connect(tvAuswahl, &QTreeWidget::currentItemChanged, this, Guard([this] {
        if (QApplication::mouseButtons() == Qt::NoButton)
            tvAuswahlClick();
    }));
    connect(lbAuswahl, &QListWidget::itemSelectionChanged, this, Guard(this, &TProjMitgliedPage::lbAuswahlClick));
    connect(LBMember, &QListWidget::itemSelectionChanged, this, Guard(this, &TProjMitgliedPage::LBMemberClick));
    connect(spAdd, &QToolButton::clicked, this, Guard(this, &TProjMitgliedPage::spAddClick));
    connect(spRemove, &QToolButton::clicked, this, Guard(this, &TProjMitgliedPage::spRemoveClick));
    // Double-click and the Delete key stand for the buttons and are bound by their rules: they act
    // only where the button could be pressed.
    connect(lbAuswahl, &QListWidget::itemDoubleClicked, this, Guard([this] {
                if (spAdd->isEnabled())
                    spAddClick();
            }));
    // This hook sits on the list itself, where key presses arrive. A Delete press is consumed even
    // when the button is disabled, so nothing else acts on it.
    new TEventHook(LBMember, [this](QEvent* event) {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete))
            return false;
        if (spRemove->isEnabled())
            spRemoveClick();
        return true;
    });
}

TNDSList TProjMitgliedPage::MemberEntries() const
{
    TNDSList entries;
    // Each entry pairs the shown text with the full name kept under Qt::UserRole.
    for (int i = 0; i < LBMember->count(); ++i)
        entries.append(TNDSItem{LBMember->item(i)->text(), TNDSObj{EntryNameOf(LBMember->item(i))}});
    return entries;
}

void TProjMitgliedPage::LoadMembers()
{
    const QListWidgetItem* project = m_form.SelectedProjectItem();
    // Without a selected project the member list keeps its current content.
    if (!project)
        return;
    THourGlass wait;
    LBMember->clear();
    TNDSList members;
    // The group's full name is the one stored with the selected project row. Each member is shown
    // in the form FullNameToDN gives and keeps its full name for later calls.
    m_form.NDK->ListGroupMembers(EntryNameOf(project), members);
    QList<TNameItem*> items;
    items.reserve(members.size());
    for (const TNDSItem& member : std::as_const(members))
        items.append(new TNameItem(TNDK::FullNameToDN(member.Object.EntryName), member.Object.EntryName));
    FillSorted(LBMember, items);
    lbAuswahl->viewport()->update(); // the member marks
}

void TProjMitgliedPage::BuildSelectionTree()
{
    // Each configured container becomes a top-level node after conversion to a full name; empty
    // entries are skipped.
    for (const QString& container : std::as_const(Settings().MemberOUs)) {
        if (!container.isEmpty())
            AddContainerNode(nullptr, m_form.NDK->DNToFullName(container));
    }
}

void TProjMitgliedPage::AddContainerNode(QTreeWidgetItem* parent, const QString& fullName)
{
    TNDK& ndk = *m_form.NDK;
    auto* node = new TNameNode(ndk.GetShortName(fullName), fullName);
    node->setIcon(0, ContainerIcon());
    if (parent)
        parent->addChild(node);
    else
        tvAuswahl->addTopLevelItem(node);
    // The filter is set before each listing, so the recursion does not depend on what an earlier
    // call left in the shared NDK object. The whole tree of units is read at once, one listing per
    // unit.
    ndk.SetFilter(QStringLiteral("Organizational Unit"));
    TNDSList subs;
    ndk.ListEntries(fullName, subs);
    // Children are added in ProjectNameLess order; stable_sort keeps the listing order of names it
    // treats as equal.
    std::stable_sort(
        subs.begin(), subs.end(), [](const TNDSItem& a, const TNDSItem& b) { return ProjectNameLess(a.Text, b.Text); });
    for (const TNDSItem& sub : std::as_const(subs))
        AddContainerNode(node, sub.Object.EntryName);
}

void TProjMitgliedPage::tvAuswahlClick()
{
    // The full-name field and the user list must follow the new node before UpdateAddButton looks
    // at the refilled list.
    ShowSelectedContainer();
    LoadSelectableUsers();
    UpdateAddButton();
}

void TProjMitgliedPage::ShowSelectedContainer()
{
    EdFullName->setText(TNDK::FullNameToDN(EntryNameOf(tvAuswahl->currentItem())));
}

void TProjMitgliedPage::LoadSelectableUsers()
{
    // The list is cleared even when no node is current, so it never shows the users of an earlier
    // container.
    lbAuswahl->clear();
    const QTreeWidgetItem* node = tvAuswahl->currentItem();
    if (!node)
        return;
    TNDK& ndk = *m_form.NDK;
    ndk.SetFilter(QStringLiteral("User"));
    TNDSList users;
    ndk.ListEntries(EntryNameOf(node), users);
    QList<TNameItem*> items;
    items.reserve(users.size());
    const QFontMetrics metrics(lbAuswahl->font());
    // m_loginWidth is reset and grown to the widest login in lbAuswahl's font. For example, logins
    // 40 and 65 pixels wide leave 65, and person names are drawn past that.
    m_loginWidth = 0;
    for (const TNDSItem& user : std::as_const(users)) {
        items.append(new TNameItem(user.Text, user.Object.EntryName));
        m_loginWidth = std::max(m_loginWidth, metrics.horizontalAdvance(user.Text));
    }
    FillSorted(lbAuswahl, items);
}

QString TProjMitgliedPage::PersonName(QListWidgetItem* item)
{
    if (!item)
        return QString();
    const QVariant known = item->data(PersonNameRole);
    // A stored empty string is still valid, so an entry read once and found without a name is not
    // read again.
    if (known.isValid())
        return known.toString();
    QString name;
    try {
        TNDK& ndk = *m_form.NDK;
        const QString fullName = EntryNameOf(item);
        name = PersonNameText(ndk.GetFieldValue(fullName, QStringLiteral("Surname")),
                              ndk.GetFieldValue(fullName, QStringLiteral("Given Name")));
    } catch (...) {
        // Drawing goes on without the name; the entry itself is what matters.
    }
    // The result is stored even after an exception, so a failing entry is not asked again on every
    // repaint or mouse move.
    item->setData(PersonNameRole, name);
    return name;
}

bool TProjMitgliedPage::IsCandidateMember(const QListWidgetItem* item) const
{
    // Without a current group no candidate counts as a member. Otherwise the candidate's full name
    // is looked up among LBMember's entries.
    return item && !m_form.CurrentGroup.isEmpty() && IsMember(EntryNameOf(item));
}

void TProjMitgliedPage::ReadMemberRights()
{
    // Nothing is offered while the answer is outstanding or the question failed.
    m_membersWritable = false;
    // Without a group the buttons stay unavailable and the directory is not asked.
    if (!m_form.CurrentGroup.isEmpty())
        m_membersWritable = m_form.NDK->MayWriteAttribute(m_form.CurrentGroup, QStringLiteral("Member")).value_or(true);
}

void TProjMitgliedPage::UpdateAddButton()
{
    const QListWidgetItem* focus = lbAuswahl->currentItem();
    // The focus item must itself be selected, not merely current; otherwise the button would act
    // on a row the user has deselected.
    spAdd->setEnabled(m_membersWritable && lbAuswahl->count() > 0 && !m_form.CurrentGroup.isEmpty() && focus
                      && focus->isSelected());
}

void TProjMitgliedPage::UpdateRemoveButton()
{
    const QListWidgetItem* focus = LBMember->currentItem();
    spRemove->setEnabled(m_membersWritable && LBMember->count() > 0 && !m_form.CurrentGroup.isEmpty() && focus
                         && focus->isSelected());
}

bool TProjMitgliedPage::IsMember(const QString& fullName) const
{
    // A linear scan ignoring letter case. Drawing calls it once per painted candidate row, so its
    // cost grows with the member count.
    for (int i = 0; i < LBMember->count(); ++i) {
        if (EntryNameOf(LBMember->item(i)).compare(fullName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TProjMitgliedPage::lbAuswahlClick()
{
    UpdateAddButton();
}

void TProjMitgliedPage::LBMemberClick()
{
    UpdateRemoveButton();
}

void TProjMitgliedPage::spAddClick()
{
    // A button left enabled with nothing to act on is switched off here instead of acting.
    if (!lbAuswahl->currentItem() || m_form.CurrentGroup.isEmpty()) {
        spAdd->setEnabled(false);
        return;
    }
    // The selection is taken first: entries added to LBMember must not change what is walked.
    QList<QListWidgetItem*> selected;
    for (int i = 0; i < lbAuswahl->count(); ++i) {
        if (lbAuswahl->item(i)->isSelected())
            selected.append(lbAuswahl->item(i));
    }
    try {
        for (const QListWidgetItem* user : std::as_const(selected)) {
            const QString fullName = EntryNameOf(user);
            // Users already in the group are skipped, so they are never added to the group twice.
            if (IsMember(fullName))
                continue;
            m_form.NDK->AddGroupMember(m_form.CurrentGroup, fullName);
            // The row is added at once, so the list shows progress if a later add fails.
            LBMember->addItem(new TNameItem(user->text(), fullName));
        }
    } catch (...) {
        // On a failure the list is reloaded from the directory to show which adds took effect,
        // then the exception goes on to the caller.
        LoadMembers();
        throw;
    }
    // The reload replaces the rows added above, shown by login text, with the directory's member
    // list in its own display form.
    LoadMembers();
}

void TProjMitgliedPage::spRemoveClick()
{
    // Walking backwards keeps the indices of rows not yet visited valid when takeItem removes one.
    // For example, taking row 3 of 5 leaves rows 0 to 2 in place.
    for (int i = LBMember->count() - 1; i >= 0; --i) {
        QListWidgetItem* member = LBMember->item(i);
        if (!member->isSelected())
            continue;
        const QString fullName = EntryNameOf(member);
        // Directory names ignore letter case; an owner spelt differently is still the owner.
        if (IsProjectOwner(fullName, m_form.CurrentOwner)) {
            // Only the owner is kept; the other selected members are still removed.
            ShowInformation(RemoveOwnerRefusedText());
            continue;
        }
        // If this call throws, the loop stops; the earlier removals stay done and their rows stay
        // gone.
        m_form.NDK->RemoveGroupMember(m_form.CurrentGroup, fullName);
        delete LBMember->takeItem(i);
        // Candidates are repainted so their member marks follow the removal.
        lbAuswahl->viewport()->update();
    }
}

void TProjMitgliedPage::DrawUser(QListWidget* list, QPainter* painter, const QStyleOptionViewItem& option, int index,
                                 bool dimmed)
{
    // FillRow paints the background and gives the normal or selected text colour. Dimmed rows that
    // are not selected then switch to the disabled text colour.
    painter->setPen(FillRow(painter, option));
    if (dimmed && !(option.state & QStyle::State_Selected))
        painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
    const QRect rect = option.rect;
    const QPixmap image = MainImage(MainImageUser);
    // The user image sits 2 pixels in from the left; the text starts 6 pixels past the image width
    // and 2 pixels down.
    painter->drawPixmap(rect.left() + 2, rect.top(), image);
    const QListWidgetItem* item = list->item(index);
    painter->drawText(rect.adjusted(image.width() + 6, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
        item ? item->text() : QString());
}

void TProjMitgliedPage::lbMemberDrawItem(QPainter* painter, const QStyleOptionViewItem& option, int index)
{
    DrawUser(LBMember, painter, option, index);
}

void TProjMitgliedPage::lbAuswahlDrawItem(QPainter* painter, const QStyleOptionViewItem& option, int index)
{
    QListWidgetItem* item = lbAuswahl->item(index);
    const bool member = IsCandidateMember(item);
    const bool selected = option.state & QStyle::State_Selected;
    if (member) {
        // The italic font set here is undone by the delegate's painter restore after the row.
        QFont italic = painter->font();
        italic.setItalic(true);
        painter->setFont(italic);
    }
    DrawUser(lbAuswahl, painter, option, index, member);
    if (!item)
        return;
    // The person name is drawn in the selected text colour on a selected row; otherwise it uses
    // the disabled text colour, paler than the login.
    const QPalette::ColorGroup group = selected ? QPalette::Active : QPalette::Disabled;
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const int textLeft = option.rect.left() + MainImage(MainImageUser).width() + 6;
    constexpr int Gap = 12;
    constexpr int MarkWidth = 14;
    // For example, a row from x 0 to 299, a 16-pixel image and m_loginWidth 80 give a name from
    // 0+16+6+80+12 = 114 to 299-14 = 285. On a narrower row the width can reach zero, and the name
    // is skipped.
    QRect nameRect(textLeft + m_loginWidth + Gap, option.rect.top() + 2, 0, option.rect.height() - 2);
    nameRect.setRight(option.rect.right() - MarkWidth);
    // Reading the name here means only rows that are actually painted reach the directory.
    const QString name = PersonName(item);
    if (!name.isEmpty() && nameRect.width() > 0) {
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignTop,
                          painter->fontMetrics().elidedText(name, Qt::ElideRight, nameRect.width()));
    }
    if (member) {
        // The check mark fills the last MarkWidth pixels of the row, the strip where the name
        // stops.
        const QRect mark(option.rect.right() - MarkWidth, option.rect.top() + 2, MarkWidth, option.rect.height() - 2);
        painter->drawText(mark, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("\u2713"));
    }
}

void TProjMitgliedPage::LBMemberMouseMove(const QPoint& pos)
{
    const QListWidgetItem* item = LBMember->itemAt(pos);
    // Over no row the tooltip text is empty, so no hint is shown.
    LBMember->viewport()->setToolTip(item ? item->text() : QString());
}

void TProjMitgliedPage::lbAuswahlMouseMove(const QPoint& pos)
{
    QListWidgetItem* item = lbAuswahl->itemAt(pos);
    if (!item) {
        lbAuswahl->viewport()->setToolTip(QString());
        return;
    }
    // The hint holds one line each: the full name in FullNameToDN form, the person name if known,
    // and the member note.
    QStringList lines = {TNDK::FullNameToDN(EntryNameOf(item))};
    if (const QString name = PersonName(item); !name.isEmpty())
        lines << name;
    if (IsCandidateMember(item))
        lines << QStringLiteral("bereits Mitglied");
    lbAuswahl->viewport()->setToolTip(lines.join(QLatin1Char('\n')));
}
