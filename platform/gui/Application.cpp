// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/Application.h"

#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageDlg.h"
#include "platform/gui/QtMessageDlg.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // German whatever the desktop's locale: the program's own texts are German, so Qt's dialogs,
    // buttons, edit menus and number fields must be too.
    QLocale::setDefault(ProgramLocale());
    auto* qtTexts = new QTranslator(this);
    // Without Debian's translation package Qt's own texts stay English; nothing else changes.
    if (qtTexts->load(ProgramLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    InstallQtMessageDlg();
}

TApplication::~TApplication()
{
    RemoveQtMessageDlg();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return true;
    }
}

void TApplication::ShowCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
    } catch (...) {
        ShowError(QStringLiteral("Unbekannter Fehler"));
    }
}
