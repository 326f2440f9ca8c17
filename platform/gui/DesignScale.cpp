// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/DesignScale.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kDesignCharWidth = 5.0;
constexpr double kDesignLineHeight = 13.0;

int Scaled(int value, double factor)
{
    return static_cast<int>(std::lround(value * factor));
}

// Plain containers hold placed controls; anything else (scroll areas, item views, spin boxes)
// places its own parts.
bool IsPlainContainer(const QWidget* w)
{
    const QMetaObject* mo = w->metaObject();
    return mo == &QWidget::staticMetaObject || mo == &QFrame::staticMetaObject || mo == &QGroupBox::staticMetaObject;
}

void ScaleChildren(QWidget* parent, double fx, double fy)
{
    if (parent->layout())
        return;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        const QRect g = w->geometry();
        // Controls that were only placed take their size from their text when shown.
        if (w->testAttribute(Qt::WA_Resized))
            w->setGeometry(Scaled(g.x(), fx), Scaled(g.y(), fy), Scaled(g.width(), fx), Scaled(g.height(), fy));
        else
            w->move(Scaled(g.x(), fx), Scaled(g.y(), fy));
        if (IsPlainContainer(w))
            ScaleChildren(w, fx, fy);
    }
}

} // namespace

void ScaleDesignGeometry(QWidget* form)
{
    const QFontMetrics fm(form->font());
    const double fx = std::max(1.0, fm.averageCharWidth() / kDesignCharWidth);
    const double fy = std::max(1.0, fm.height() / kDesignLineHeight);
    if (fx == 1.0 && fy == 1.0)
        return;
    ScaleChildren(form, fx, fy);
    form->setFixedSize(Scaled(form->width(), fx), Scaled(form->height(), fy));
}
