// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/QtMessageDlg.h"

#include "platform/core/MessageDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace {

// Shows the program's message texts in a QMessageBox, with German titles and button labels, and
// turns the clicked button into a TModalResult.
class TQtMessageDlg final : public TMessageDlgHandler
{
public:
    TModalResult show(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override
    {
        QMessageBox box(QApplication::activeWindow());
        switch (type) {
        case TMsgDlgType::Warning:
            box.setIcon(QMessageBox::Warning);
            box.setWindowTitle(QStringLiteral("Warnung"));
            break;
        case TMsgDlgType::Error:
            box.setIcon(QMessageBox::Critical);
            box.setWindowTitle(QStringLiteral("Fehler"));
            break;
        case TMsgDlgType::Information:
            box.setIcon(QMessageBox::Information);
            box.setWindowTitle(QStringLiteral("Information"));
            break;
        case TMsgDlgType::Confirmation:
            box.setIcon(QMessageBox::Question);
            box.setWindowTitle(QStringLiteral("Bestätigen"));
            break;
        }
        // Lines are separated by CR (or CR LF) in the program's texts.
        QString shown = text;
        // CR LF has to be replaced before a lone CR; the other order would turn "a\r\nb" into
        // "a\n\nb", an empty line between a and b.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        box.setText(shown);
        switch (buttons) {
        case TMsgDlgButtons::OK:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case TMsgDlgButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case TMsgDlgButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        }
        // Only the buttons the chosen set created exist, so each is looked up before it is given
        // its German label.
        if (box.button(QMessageBox::Yes))
            box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
        if (box.button(QMessageBox::No))
            box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
        if (box.button(QMessageBox::Cancel))
            box.button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
        // Any result other than Yes, No or OK, Cancel included, is answered as Cancel.
        switch (box.exec()) {
        case QMessageBox::Yes:
            return TModalResult::Yes;
        case QMessageBox::No:
            return TModalResult::No;
        case QMessageBox::Ok:
            return TModalResult::OK;
        default:
            return TModalResult::Cancel;
        }
    }
};

// The one instance whose address Install and Remove compare against.
TQtMessageDlg g_qtHandler;

} // namespace

void InstallQtMessageDlg()
{
    // Installing first and then putting back a different previous handler leaves a handler that is
    // already set in place; ours stays only when none or ours was set.
    TMessageDlgHandler* previous = SetMessageDlgHandler(&g_qtHandler);
    if (previous && previous != &g_qtHandler)
        SetMessageDlgHandler(previous);
}

void RemoveQtMessageDlg()
{
    // Clears the slot, then puts back whatever was there unless it was ours, so removing never
    // drops another handler.
    TMessageDlgHandler* previous = SetMessageDlgHandler(nullptr);
    if (previous != &g_qtHandler)
        SetMessageDlgHandler(previous);
}
