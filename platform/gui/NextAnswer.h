// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/gui/Application.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <utility>

// A one-shot answer for the next modal dialog of class D, for tests: the dialog calls Schedule()
// from its exec(); the answer then runs on the shown dialog and its result closes the dialog,
// also when the answer throws, so that no test waits for a dialog nobody answers.
template <typename D>
class TNextAnswer
{
public:
    using TAnswer = std::function<int(D&)>;

    static void Set(TAnswer answer) { Pending() = std::move(answer); }

    static void Schedule(D& dialog)
    {
        TAnswer answer = std::exchange(Pending(), nullptr);
        if (!answer)
            return;
        QTimer::singleShot(0, &dialog, Guard([&dialog, answer] {
            int result = QDialog::Rejected;
            try {
                result = answer(dialog);
            } catch (...) {
                dialog.done(QDialog::Rejected);
                throw;
            }
            dialog.done(result);
        }));
    }

private:
    static TAnswer& Pending()
    {
        static TAnswer answer;
        return answer;
    }
};
