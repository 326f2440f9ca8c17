// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/PrintJob.h"

#include "lists/AbortFrm.h"
#include "lists/PainterCanvas.h"
#include "lists/PrintDialog.h"
#include "platform/core/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QScopeGuard>
#include <memory>

QString RunPrintJob(const TPrintJob& job, const TPrintBody& body)
{
    // A job already running, which this flag marks, makes a second start return empty at once,
    // without opening the dialog.
    if (*job.Printing)
        return {};
    QPrinter printer(QPrinter::HighResolution);
    // The dialog shows the orientation the printout has.
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!ExecPrintDialog(printer, job.Window))
        return {};
    // The retry runs only when the job asks for it. Setting the printer's own name sets it up once
    // more, and a printer still invalid after that ends the job with the error.
    if (job.RetryInvalidPrinter && !printer.isValid()) {
        printer.setPrinterName(printer.printerName());
        if (!printer.isValid())
            throw EVelmoraError(QStringLiteral("Could not initialize TDveiceMode Structure"));
    }
    // Landscape is set again after the dialog because the user may have changed the orientation
    // there, and the printout is always landscape.
    printer.setPageOrientation(QPageLayout::Landscape);

    *job.Printing = true;
    job.EnableControls(false);
    // The guard clears the flag and enables the controls again on every way out: a complete
    // printout, an abort, or the throw below.
    const auto done = qScopeGuard([&job] {
        *job.Printing = false;
        job.EnableControls(true);
    });

    // The program's abort form is used when it exists. Otherwise the job makes its own for the
    // window, and the unique_ptr destroys it when the job ends.
    std::unique_ptr<TAbortForm> ownAbortForm;
    TAbortForm* abortForm = AbortForm;
    if (!abortForm) {
        ownAbortForm = std::make_unique<TAbortForm>(job.Window);
        abortForm = ownAbortForm.get();
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw EVelmoraError(QStringLiteral("Der Druckauftrag kann nicht gestartet werden."));
    abortForm->StartJob();
    const auto hideAbortForm = qScopeGuard([abortForm] { abortForm->EndJob(); });
    // Events are processed once so the abort form shows before the first page is drawn.
    QCoreApplication::processEvents();

    TPainterCanvas canvas(painter, printer);
    TPrintMetrics metrics;
    metrics.PixelsPerInchX = printer.logicalDpiX();
    metrics.PixelsPerInchY = printer.logicalDpiY();
    metrics.TextHeightX = QFontMetrics(TPainterCanvas::PrintFont(TPrintCanvas::TFont::Regular), &printer).height();
    metrics.PageWidth = printer.width();
    metrics.PageHeight = printer.height();
    // beforeRow checks for an abort, then processes events so that a click on the abort button is
    // delivered, then checks again, so a click made during those events stops the next row.
    const bool complete = body(canvas, metrics, [abortForm] {
        if (abortForm->Aborted())
            return false;
        QCoreApplication::processEvents();
        return !abortForm->Aborted();
    });
    // toFile decides both the status text and whether a discarded printout leaves a file to
    // remove.
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    if (complete && !abortForm->Aborted()) {
        painter.end();
        return toFile
            ? QStringLiteral("%1 gedruckt in %2").arg(job.What, QDir::toNativeSeparators(printer.outputFileName()))
            : QStringLiteral("%1 gedruckt auf %2").arg(job.What, printer.printerName());
    }
    // The printer is aborted before the painter ends so the pages drawn so far are discarded
    // rather than sent.
    printer.abort();
    painter.end();
    if (toFile)
        QFile::remove(printer.outputFileName());
    return {};
}
