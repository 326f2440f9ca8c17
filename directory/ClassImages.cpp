// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/ClassImages.h"

#include "platform/core/Errors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <array>
#include <functional>

namespace {

using TDraw = std::function<void(QPainter&)>;

// Renders one picture into a fresh 16 x 16 pixmap. The pixmap is filled transparent first so the
// corners outside the drawing stay see-through, and antialiasing is set before the drawing
// function gets the painter.
QPixmap Draw(const TDraw& draw)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

// The dark grey pen colour that the helpers and several drawings use for their outlines.
const QColor Outline(60, 60, 60);

// Draws a head circle above a rounded torso in a 12 by 12 box at (x, y) times scale. For example,
// x 5.5 with scale 0.85 puts the torso from 5.925 to 15.275 across and its base at y + 10.2.
void Person(QPainter& p, qreal x, qreal y, qreal scale, const QColor& body)
{
    p.setPen(QPen(Outline, 0.8));
    p.setBrush(QColor(240, 200, 160));
    p.drawEllipse(QRectF(x + 3.5 * scale, y, 5 * scale, 5 * scale));
    p.setBrush(body);
    QPainterPath torso;
    torso.moveTo(x + 0.5 * scale, y + 12 * scale);
    torso.quadTo(x + 0.5 * scale, y + 6 * scale, x + 6 * scale, y + 6 * scale);
    torso.quadTo(x + 11.5 * scale, y + 6 * scale, x + 11.5 * scale, y + 12 * scale);
    torso.closeSubpath();
    p.drawPath(torso);
}

// Draws the back panel with its tab in a darker shade of fill, then the front in fill over it. An
// open folder gets a slanted front; a closed one gets a plain rectangle.
void Folder(QPainter& p, const QColor& fill, bool open)
{
    p.setPen(QPen(Outline, 0.8));
    p.setBrush(fill.darker(115));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(fill);
    if (open) {
        // The top edge sits 2 units further right than the bottom edge, so the front appears
        // tipped open.
        QPolygonF front({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)});
        p.drawPolygon(front);
    } else {
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
    }
}

// A filled rectangle with the common outline pen; the other drawings reuse this pen and brush
// afterwards.
void Box(QPainter& p, const QRectF& r, const QColor& fill)
{
    p.setPen(QPen(Outline, 0.8));
    p.setBrush(fill);
    p.drawRect(r);
}

// Built once, on the first call. Entry i is the picture ClassImage(i) returns, so the order must
// follow the class codes listed in the header.
const std::array<TDraw, ClassImageCount>& ClassDrawings()
{
    static const std::array<TDraw, ClassImageCount> drawings = {
        // 0 closed container
        [](QPainter& p) { Folder(p, QColor(150, 180, 220), false); },
        // 1 user
        [](QPainter& p) { Person(p, 2, 1.5, 1.0, QColor(70, 110, 200)); },
        // 2 open container
        [](QPainter& p) { Folder(p, QColor(150, 180, 220), true); },
        // 3 group
        [](QPainter& p) {
            Person(p, 0, 3, 0.85, QColor(200, 120, 60));
            Person(p, 5.5, 1.5, 0.85, QColor(70, 110, 200));
        },
        // 4 organisation: a building
        [](QPainter& p) {
            Box(p, QRectF(2.5, 4.5, 11, 10), QColor(210, 200, 170));
            // The roof is drawn after the wall so it covers the wall's top edge.
            p.setBrush(QColor(170, 60, 50));
            p.drawPolygon(QPolygonF({QPointF(1.5, 5), QPointF(8, 1), QPointF(14.5, 5)}));
            p.setBrush(QColor(90, 130, 190));
            for (qreal x : {4.5, 7.0, 9.5})
                p.drawRect(QRectF(x, 7, 1.8, 2.5));
            p.drawRect(QRectF(6.8, 11, 2.4, 3.5));
        },
        // 5 organizational role: a person with a badge
        [](QPainter& p) {
            Person(p, 1, 1.5, 1.0, QColor(90, 150, 90));
            p.setBrush(QColor(240, 200, 40));
            p.drawEllipse(QRectF(10, 9, 5, 5));
        },
        // 6 root: a globe
        [](QPainter& p) {
            p.setPen(QPen(Outline, 0.8));
            p.setBrush(QColor(110, 170, 230));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            // Without a brush, the meridian ellipse and the equator are only lines over the filled
            // globe.
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(5, 1.5, 6, 13));
            p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        },
        // 7 tree
        [](QPainter& p) {
            Box(p, QRectF(7, 10.5, 2, 4.5), QColor(130, 90, 50));
            p.setBrush(QColor(60, 150, 70));
            p.drawEllipse(QRectF(2.5, 1, 11, 10.5));
        },
        // 8 template: a page with a dashed outline
        [](QPainter& p) {
            p.setPen(QPen(Outline, 0.8, Qt::DashLine));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3.5, 1.5, 9, 13));
            p.setPen(QPen(Outline, 0.8));
            for (qreal y : {5.0, 8.0, 11.0})
                p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
        },
        // 9 volume: a disk
        [](QPainter& p) {
            p.setPen(QPen(Outline, 0.8));
            p.setBrush(QColor(170, 170, 180));
            p.drawRect(QRectF(2.5, 4, 11, 8));
            p.drawEllipse(QRectF(2.5, 9, 11, 5));
            p.setBrush(QColor(200, 200, 210));
            // The top ellipse is drawn last so it hides the rectangle's upper edge and gives the
            // disk its lid.
            p.drawEllipse(QRectF(2.5, 1.5, 11, 5));
        },
        // 10 catalogue: a book
        [](QPainter& p) {
            Box(p, QRectF(3.5, 1.5, 10, 13), QColor(160, 60, 60));
            Box(p, QRectF(3.5, 1.5, 2, 13), QColor(120, 40, 40));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(7, 4, 4.5, 2.5));
        },
    };
    return drawings;
}

// Entries 0 to 3 copy drawing functions from ClassDrawings, so those pictures look the same in
// both lists. Only the project folder and the document are drawn here.
const std::array<TDraw, MainImageCount>& MainDrawings()
{
    static const std::array<TDraw, MainImageCount> drawings = {
        // 0 group
        ClassDrawings()[3],
        // 1 user
        ClassDrawings()[1],
        // 2 closed container
        ClassDrawings()[0],
        // 3 open container
        ClassDrawings()[2],
        // 4 project folder: a yellow folder with a small group on it
        [](QPainter& p) {
            Folder(p, QColor(245, 205, 90), false);
            p.setPen(QPen(QColor(90, 70, 20), 0.8));
            p.setBrush(QColor(90, 120, 200));
            // Two heads and a bar standing for shoulders: a small group on the folder's front.
            p.drawEllipse(QRectF(5, 8, 2.5, 2.5));
            p.drawEllipse(QRectF(8.5, 8, 2.5, 2.5));
            p.drawRect(QRectF(4.5, 11, 7, 1.5));
        },
        // 5 document
        [](QPainter& p) {
            Box(p, QRectF(3.5, 1.5, 9, 13), Qt::white);
            for (qreal y : {5.0, 8.0, 11.0})
                p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
        },
    };
    return drawings;
}

// Kept in the application's pixmap cache: list boxes paint them for every visible row, and the
// cache goes away with the application (a static QPixmap would outlive it).
QPixmap Cached(const QString& key, const TDraw& draw)
{
    QPixmap pm;
    // On a hit, find fills pm. On a miss, the picture is drawn and stored under key.
    if (!QPixmapCache::find(key, &pm)) {
        pm = Draw(draw);
        QPixmapCache::insert(key, pm);
    }
    return pm;
}

} // namespace

QPixmap ClassImage(int index)
{
    // Checked before indexing, since the std::array subscript does no bounds check.
    if (index < 0 || index >= ClassImageCount)
        throw ERangeError();
    // The class prefix keeps class pictures apart from main pictures in the cache. ClassImage(1)
    // and MainImage(1) draw the same user, but they are stored under different keys.
    return Cached(QStringLiteral("velmora-class-%1").arg(index), ClassDrawings()[static_cast<size_t>(index)]);
}

QPixmap MainImage(int index)
{
    if (index < 0 || index >= MainImageCount)
        throw ERangeError();
    return Cached(QStringLiteral("velmora-main-%1").arg(index), MainDrawings()[static_cast<size_t>(index)]);
}
