// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

// The application's general error display: an exception thrown by any event handler is caught
// here, before it could cross Qt's event loop, and its text is shown in an error box. The
// program then goes on with the next event.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the text of the exception currently being handled; call only inside a catch block.
    static void ShowCurrentException();
};

// Runs f and shows any exception it throws through the general error display. For work that does
// not pass through notify() (for example code run directly by a test or before the event loop).
template <typename F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}
