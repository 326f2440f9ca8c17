// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/Help.h"

#include "platform/core/Errors.h"
#include "platform/gui/Application.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace {
// A function-local static holds the test hook. It stays empty until SetManualOpener fills it, so
// OpenManual falls back to the desktop's browser until then.
std::function<void(const QUrl&)>& Opener()
{
    static std::function<void(const QUrl&)> opener;
    return opener;
}
} // namespace

QString ManualFile(const QString& programDir)
{
    // The installed page is found relative to the program's folder. cleanPath collapses any ".."
    // in the configured folder, so the existence check and the error text name a plain path.
    const QString installed
        = QDir::cleanPath(QDir(programDir).absoluteFilePath(QStringLiteral(VELMORA_INSTALLED_HELP_DIR "/index.html")));
    if (QFileInfo::exists(installed))
        return installed;
    // The source tree's page is returned without a check, so OpenManual's existence test is what
    // reports it when it is missing too.
    return QStringLiteral(VELMORA_SOURCE_HELP_DIR "/index.html");
}

void OpenManual(const QString& programDir)
{
    const QString file = ManualFile(programDir);
    if (!QFileInfo::exists(file))
        throw EVelmoraError(QStringLiteral("Das Handbuch %1 fehlt.").arg(QDir::toNativeSeparators(file)));
    const QUrl url = QUrl::fromLocalFile(file);
    // A set opener takes the address in place of the browser. No success is checked on that path.
    if (Opener()) {
        Opener()(url);
        return;
    }
    if (!QDesktopServices::openUrl(url))
        throw EVelmoraError(
            QStringLiteral("Das Handbuch %1 kann nicht geöffnet werden.").arg(QDir::toNativeSeparators(file)));
}

void SetManualOpener(std::function<void(const QUrl&)> opener)
{
    Opener() = std::move(opener);
}

QAction* AddHelpEntry(QMainWindow& window, const QString& programDir)
{
    QMenu* help = nullptr;
    // When several "&?" menus exist, the last one wins. A new one is added only when none is
    // found, so a second call reuses the menu.
    for (QAction* entry : window.menuBar()->actions())
        if (entry->menu() && entry->text() == QLatin1String("&?"))
            help = entry->menu();
    if (!help)
        help = window.menuBar()->addMenu(QStringLiteral("&?"));
    auto* action = new QAction(QStringLiteral("&Hilfe"), &window);
    action->setObjectName(QStringLiteral("meHilfe"));
    action->setShortcut(QKeySequence(Qt::Key_F1));
    action->setShortcutContext(Qt::WindowShortcut);
    // value(0) gives nullptr for an empty menu, and inserting before nullptr appends, so the entry
    // ends up first either way.
    help->insertAction(help->actions().value(0), action);
    window.addAction(action); // F1 also while the menu bar is hidden or closed
    // programDir is captured by value, so the handler keeps its own copy after the caller's string
    // is gone.
    QObject::connect(action, &QAction::triggered, &window, Guard([programDir] { OpenManual(programDir); }));
    return action;
}
