// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/PrintDialog.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {
std::function<bool(QPrinter&)>& NextAnswer()
{
    static std::function<bool(QPrinter&)> answer;
    return answer;
}
} // namespace

bool ExecPrintDialog(QPrinter& printer, QWidget* parent)
{
    if (NextAnswer()) {
        const std::function<bool(QPrinter&)> answer = std::move(NextAnswer());
        NextAnswer() = nullptr;
        return answer(printer);
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    return dialog.exec() == QDialog::Accepted;
}

void SetNextPrintDialogAnswer(std::function<bool(QPrinter&)> answer)
{
    NextAnswer() = std::move(answer);
}
