// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QPrinter;
class QWidget;

// The print dialog of the program. Tests answer the next dialog once with SetNextPrintDialogAnswer:
// the function sets up the printer (for example PDF output to a file) and returns whether the
// dialog was confirmed.
bool ExecPrintDialog(QPrinter& printer, QWidget* parent);
void SetNextPrintDialogAnswer(std::function<bool(QPrinter&)> answer);
