// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/OwnerDraw.h"

#include "main/Catalogue.h"

#include <QPainter>

// Paints owner-drawn rows and provides list and tree entries that carry a full directory name. The
// delegate wraps each call to the window's draw handler in a painter save and restore and gives
// every row one fixed height. FillRow paints the row background for such a handler and returns the
// text colour that fits it. TNameItem and TNameNode keep the full name under Qt::UserRole and sort
// by their shown text, and EntryNameOf reads that name back.
void TOwnerDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Without the save and restore, a handler's pen or font change, such as the italics set in
    // lbAuswahlDrawItem, would carry over to the next row.
    painter->save();
    m_draw(painter, option, index.row());
    painter->restore();
}

QSize TOwnerDrawDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only the height is fixed; the width still comes from the base delegate.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_height);
}

QColor FillRow(QPainter* painter, const QStyleOptionViewItem& option)
{
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    return option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
}

TNameItem::TNameItem(const QString& text, const QString& fullName)
    : QListWidgetItem(text)
{
    setData(Qt::UserRole, fullName);
}

bool TNameItem::operator<(const QListWidgetItem& other) const
{
    // Only the shown text is compared; the full name under Qt::UserRole takes no part in the
    // order.
    return ProjectNameLess(text(), other.text());
}

TNameNode::TNameNode(const QString& text, const QString& fullName)
    : QTreeWidgetItem(QStringList(text))
{
    setData(0, Qt::UserRole, fullName);
}

bool TNameNode::operator<(const QTreeWidgetItem& other) const
{
    return ProjectNameLess(text(0), other.text(0));
}

QString EntryNameOf(const QListWidgetItem* item)
{
    // A null item, as currentItem() gives when nothing is current, yields an empty name.
    return item ? item->data(Qt::UserRole).toString() : QString();
}

QString EntryNameOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}
