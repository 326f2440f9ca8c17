// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/MessageDlg.h"

#include <atomic>
#include <cstdio>

namespace {
// Atomic, so that installing and reading the handler from different threads sees a whole pointer;
// the handler is not owned and must outlive its installation.
std::atomic<TMessageDlgHandler*> g_handler{nullptr};
}

TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    if (TMessageDlgHandler* h = g_handler.load())
        return h->show(text, type, buttons);
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    switch (buttons) {
    case TMsgDlgButtons::OK:
        return TModalResult::OK;
    case TMsgDlgButtons::YesNo:
        return TModalResult::No;
    case TMsgDlgButtons::YesNoCancel:
        return TModalResult::Cancel;
    }
    // Reached only for a buttons value outside the enumeration; Cancel keeps anything from going
    // ahead.
    return TModalResult::Cancel;
}

TMessageDlgHandler* SetMessageDlgHandler(TMessageDlgHandler* handler)
{
    // The previous handler comes back so that a test can restore it afterwards.
    return g_handler.exchange(handler);
}
