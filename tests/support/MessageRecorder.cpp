// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/MessageRecorder.h"

#include <utility>

MessageRecorder::MessageRecorder()
{
    // Keeps the handler it replaces so the destructor can restore it; recorders must end in
    // reverse order of creation.
    m_previous = SetMessageDlgHandler(this);
}

MessageRecorder::~MessageRecorder()
{
    SetMessageDlgHandler(m_previous);
}

QStringList MessageRecorder::texts() const
{
    QStringList result;
    for (const Shown& s : m_shown)
        result.append(s.text);
    return result;
}

TModalResult MessageRecorder::show(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    m_shown.append({text, type, buttons});
    // Cleared before it runs, so the action serves one box only, even if it shows a box itself.
    if (const std::function<void()> action = std::exchange(m_whileShown, nullptr))
        action();
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    // No answers queued: OK for plain boxes, No otherwise.
    return buttons == TMsgDlgButtons::OK ? TModalResult::OK : TModalResult::No;
}
