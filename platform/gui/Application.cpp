// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/Application.h"

#include "platform/core/Errors.h"
#include "platform/core/MessageDlg.h"
#include "platform/gui/QtMessageDlg.h"

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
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
