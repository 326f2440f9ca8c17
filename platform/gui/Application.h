// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

// The application's general error display. Handlers are connected through Guard() below, so an
// exception they throw is caught at the handler's edge, before it could unwind through Qt's own
// code, and its text is shown in an error box; the program then goes on with the next event.
// notify() catches whatever still escapes an event handler, as the last line of defence.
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

// Runs f and shows any exception it throws through the general error display.
template <typename F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (...) {
        TApplication::ShowCurrentException();
    }
}

// A handler for connect(): calls receiver->method with the signal's arguments inside Guarded.
//   connect(BuNeu, &QPushButton::clicked, this, Guard(this, &TProjektNeuPage::BuNeuClick));
template <typename R, typename Base, typename... Args>
auto Guard(R* receiver, void (Base::*method)(Args...))
{
    return [receiver, method](Args... args) { Guarded([&] { (receiver->*method)(args...); }); };
}

// The same for a handler without arguments given as a function object.
template <typename F>
auto Guard(F f)
{
    return [f = std::move(f)]() mutable { Guarded(f); };
}
