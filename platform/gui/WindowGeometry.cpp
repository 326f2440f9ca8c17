// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/WindowGeometry.h"

#include <QEvent>
#include <QWidget>

QSettings UserSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmora"),
                     QStringLiteral("Velmora"));
}

namespace {
QString GeometryKey(const QString& key)
{
    return QStringLiteral("Windows/") + key;
}

// Gives the window its saved geometry when it is first shown, after everything its construction
// and filling did to its size, and saves the geometry when it is hidden: closing, done() of a
// dialog and the end of the program all hide it first.
class TGeometryKeeper : public QObject
{
public:
    TGeometryKeeper(QWidget* window, const QString& key)
        : QObject(window)
        , m_window(window)
        , m_key(GeometryKey(key))
    {
        window->installEventFilter(this);
        if (window->isVisible())
            Restore();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && !m_restored)
            Restore();
        else if (watched == m_window && event->type() == QEvent::Hide)
            UserSettings().setValue(m_key, m_window->saveGeometry());
        return false;
    }

private:
    void Restore()
    {
        m_restored = true;
        const QByteArray saved = UserSettings().value(m_key).toByteArray();
        if (!saved.isEmpty())
            m_window->restoreGeometry(saved);
    }

    QWidget* m_window;
    QString m_key;
    bool m_restored = false;
};
} // namespace

void RememberWindowGeometry(QWidget* window, const QString& key)
{
    new TGeometryKeeper(window, key);
}
