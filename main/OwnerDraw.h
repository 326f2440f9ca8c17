// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/gui/Application.h"

#include <QEvent>
#include <QListWidgetItem>
#include <QObject>
#include <QStyledItemDelegate>
#include <QTreeWidgetItem>
#include <functional>

class QListWidget;

// A delegate that hands the drawing of each row to a handler of the window (the owner-drawn list
// boxes) and gives every row the same height.
class TOwnerDrawDelegate : public QStyledItemDelegate
{
public:
    using TDraw = std::function<void(QPainter*, const QStyleOptionViewItem&, int row)>;
    TOwnerDrawDelegate(int itemHeight, TDraw draw, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_height(itemHeight)
        , m_draw(std::move(draw))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_height;
    TDraw m_draw;
};

// Fills the row with the list's normal or selection colour and returns the text colour to use.
QColor FillRow(QPainter* painter, const QStyleOptionViewItem& option);

// Passes chosen events of a widget to a handler; the handler returns true to consume the event.
// An exception thrown by the handler is shown by the general error display here, at the handler's
// edge, and the event counts as consumed.
class TEventHook : public QObject
{
public:
    using THandler = std::function<bool(QEvent*)>;
    TEventHook(QObject* watched, THandler handler)
        : QObject(watched)
        , m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent())
            return false;
        try {
            return m_handler(event);
        } catch (...) {
            TApplication::ShowCurrentException();
            return true;
        }
    }

private:
    THandler m_handler;
};

// Entries of the sorted list boxes: ordered by text with letter case ignored, as the directory
// names them. The full directory name of the entry is kept under Qt::UserRole.
class TNameItem : public QListWidgetItem
{
public:
    TNameItem(const QString& text, const QString& fullName);
    bool operator<(const QListWidgetItem& other) const override;
};

// Tree nodes sorted by text, letter case ignored; the full name is kept under Qt::UserRole.
class TNameNode : public QTreeWidgetItem
{
public:
    TNameNode(const QString& text, const QString& fullName);
    bool operator<(const QTreeWidgetItem& other) const override;
};

// The full directory name kept with a list entry or a tree node.
QString EntryNameOf(const QListWidgetItem* item);
QString EntryNameOf(const QTreeWidgetItem* item);
