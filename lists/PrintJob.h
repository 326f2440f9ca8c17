// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "lists/PrintLayout.h"

#include <QString>
#include <functional>

class QWidget;

// What a window prints: draws its pages on canvas, asking beforeRow() before each row and stopping
// when it answers false. Returns whether the printout is complete.
using TPrintBody
    = std::function<bool(TPrintCanvas& canvas, const TPrintMetrics& metrics, const std::function<bool()>& beforeRow)>;

struct TPrintJob
{
    QWidget* Window = nullptr; // owner of the dialogs
    bool* Printing = nullptr; // true while the job runs; a second start meanwhile does nothing
    // Called with false when the job starts and with true when it ends, however it ends: the
    // window's controls that must not run meanwhile.
    std::function<void(bool enabled)> EnableControls;
    // A printer the dialog leaves invalid is set up once more by its name; one that stays invalid
    // ends the job with an error.
    bool RetryInvalidPrinter = false;
    QString What; // the printout's name for the status text: "Projektliste"
};

// The print dialog, preset to landscape, and, once confirmed, one printout in landscape while the
// abort form (the program's, or a job's own before the program made one) shows. An aborted
// printout never reaches the printer, and a PDF file target is removed, since its engine cannot
// discard what it has produced. Returns the status text of a complete printout ("Projektliste
// gedruckt auf PRINTER"), empty when nothing was printed. Throws EVelmoraError when the job
// cannot be started.
QString RunPrintJob(const TPrintJob& job, const TPrintBody& body);
