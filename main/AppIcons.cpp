// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/AppIcons.h"

#include <QPainter>
#include <QPixmap>

namespace {

// A folder with a group of three heads: the program's emblem, in three colours.
QIcon emblem(const QColor& folder)
{
    // Each call paints a new 32 × 32 pixmap on a transparent ground: first a darker tab, then the
    // folder body, then three white heads.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(folder.darker(160), 1));
    p.setBrush(folder.darker(115));
    p.drawRoundedRect(QRectF(2.5, 5.5, 12, 6), 1.5, 1.5);
    p.setBrush(folder);
    p.drawRoundedRect(QRectF(2.5, 8.5, 27, 20), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const QPointF heads[] = {{10, 15.5}, {16, 13.5}, {22, 15.5}};
    for (const QPointF& h : heads) {
        p.drawEllipse(h, 2.6, 2.6);
        // Qt measures pie angles in sixteenths of a degree, so 0 to 180 * 16 draws the upper half
        // disc that forms the shoulders under each head.
        p.drawPie(QRectF(h.x() - 4.5, h.y() + 3, 9, 9), 0, 180 * 16);
    }
    return QIcon(pm);
}

} // namespace

QList<QIcon> AppIcons()
{
    // The order of the list is the order in which the three icons are offered; each call paints
    // all three anew.
    return {emblem(QColor(0x2E, 0x7D, 0x32)), emblem(QColor(0x15, 0x65, 0xC0)), emblem(QColor(0xEF, 0x6C, 0x00))};
}
