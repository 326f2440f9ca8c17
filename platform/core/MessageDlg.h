// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The one way the program shows a message box. Code without widgets calls MessageDlg too;
// the GUI installs a handler that shows a real box, tests install one that records and answers.
enum class TMsgDlgType { Warning, Error, Information, Confirmation };
enum class TMsgDlgButtons { OK, YesNo, YesNoCancel };
enum class TModalResult { OK, Yes, No, Cancel };

class TMessageDlgHandler
{
public:
    virtual ~TMessageDlgHandler() = default;
    virtual TModalResult show(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
};

// Shows the message and returns the button pressed. Without a handler (a program without GUI)
// the text goes to stderr and the answer is OK for OK boxes and No/Cancel for questions, so that
// nothing proceeds unconfirmed.
TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);

// Not owned; pass nullptr to remove. Returns the handler that was installed before.
TMessageDlgHandler* SetMessageDlgHandler(TMessageDlgHandler* handler);

// Shorthands for the four kinds the program uses.
inline void ShowError(const QString& text)
{
    MessageDlg(text, TMsgDlgType::Error, TMsgDlgButtons::OK);
}
inline void ShowWarning(const QString& text)
{
    MessageDlg(text, TMsgDlgType::Warning, TMsgDlgButtons::OK);
}
inline void ShowInformation(const QString& text)
{
    MessageDlg(text, TMsgDlgType::Information, TMsgDlgButtons::OK);
}
// True only when the user answered Yes.
inline bool Confirm(const QString& text, TMsgDlgButtons buttons = TMsgDlgButtons::YesNo)
{
    return MessageDlg(text, TMsgDlgType::Confirmation, buttons) == TModalResult::Yes;
}
