// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/MessageDlg.h"

#include <QList>
#include <QString>
#include <functional>

// Installed for its lifetime in place of real message boxes: records every box and answers
// with the queued answers (then with a default: OK for OK boxes, No for questions).
class MessageRecorder final : public TMessageDlgHandler
{
public:
    struct Shown
    {
        QString text;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
    };

    MessageRecorder();
    ~MessageRecorder() override;

    // Answers for the next boxes, in order.
    void answer(TModalResult result) { m_answers.append(result); }
    void answer(std::initializer_list<TModalResult> results)
    {
        for (TModalResult r : results)
            m_answers.append(r);
    }

    // Runs action when the next box is shown, before it is answered: what others do on the network
    // while the user reads it.
    void whileShown(std::function<void()> action) { m_whileShown = std::move(action); }

    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    QString lastText() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    void clear() { m_shown.clear(); }

    TModalResult show(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;

private:
    QList<Shown> m_shown;
    QList<TModalResult> m_answers;
    std::function<void()> m_whileShown;
    TMessageDlgHandler* m_previous = nullptr;
};
