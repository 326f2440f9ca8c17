// SPDX-License-Identifier: GPL-3.0-or-later
// The general error display: whatever a handler throws is shown, and the program goes on.
#include "platform/core/Errors.h"
#include "platform/gui/HourGlass.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

// Each test creates a MessageRecorder before anything fails, and then reads what the error display
// showed, with which type, through shown() and lastText().
class TestErrorDisplay : public QObject
{
    Q_OBJECT
private slots:
    void exceptionInHandler_data()
    {
        // kind picks the throw: 0 is a program error carrying expected as its message, 1 a range
        // error, 2 a standard library exception, anything else an int; expected is the text the
        // message must contain.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        // The backslashes are doubled only for the C++ literal, so the message holds two of them
        // after the colon.
        QTest::newRow("program error") << 0 << QStringLiteral("Gruppe NDS:\\\\NETZ\\X nicht gefunden");
        QTest::newRow("range error") << 1 << QStringLiteral("Fehler bei Bereichsprüfung");
        QTest::newRow("standard library") << 2 << QStringLiteral("vector::_M_range_check");
        QTest::newRow("anything else") << 3 << QStringLiteral("Unbekannter Fehler");
    }

    void exceptionInHandler()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        MessageRecorder messages;
        QPushButton button(QStringLiteral("Erstellen"));
        int clicks = 0;
        // Guard wraps the lambda before it is connected, so the throw is handled there; the test
        // expects exactly one error message per click.
        connect(&button, &QPushButton::clicked, this, Guard([&] {
            ++clicks;
            switch (kind) {
            case 0:
                throw EVelmoraError(expected);
            case 1:
                throw ERangeError();
            case 2:
                throw std::out_of_range("vector::_M_range_check");
            default:
                // An int carries no text, so this row expects the generic message of the last row.
                throw 42;
            }
        }));
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        // A single message per click rules out the exception being reported twice.
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY2(messages.lastText().contains(expected), qPrintable(messages.lastText()));
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Error);
        // The event loop goes on: a second click reaches the handler again.
        QTest::mouseClick(&button, Qt::LeftButton);
        // The count of 2 proves the connection still delivered the second click after the first
        // exception.
        QCOMPARE(clicks, 2);
        QCOMPARE(messages.shown().size(), 2);
    }

    void guardPassesTheSignalsArguments()
    {
        MessageRecorder messages;
        struct Receiver : QObject
        {
            int seen = -1;
            void Changed(int value)
            {
                seen = value;
                if (value < 0)
                    throw ERangeError();
            }
        } receiver;
        // Guard also takes an object and a member function; the callable it returns forwards its
        // argument, as the stored 7 shows.
        auto handler = Guard(&receiver, &Receiver::Changed);
        handler(7);
        QCOMPARE(receiver.seen, 7);
        QVERIFY(messages.shown().isEmpty());
        // Changed stores -1 before it throws ERangeError, so the recorded text is the range
        // error's.
        handler(-1);
        QCOMPARE(messages.lastText(), QStringLiteral("Fehler bei Bereichsprüfung"));
    }

    // The last line of defence: an exception escaping an event handler is caught in notify().
    void exceptionFromTimer()
    {
        MessageRecorder messages;
        // There is no Guard here, so the lambda throws straight out of the timer's event.
        QTimer::singleShot(0, this, [] { throw EVelmoraError(QStringLiteral("Verbindung verloren")); });
        // QTRY_COMPARE runs the event loop until the zero-delay timer has fired and the message
        // has appeared, or until its timeout.
        QTRY_COMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.lastText(), QStringLiteral("Verbindung verloren"));
    }

    void hourGlassRestoredAfterFailure()
    {
        MessageRecorder messages;
        // Precondition: no override cursor is left from earlier tests, so the last check reflects
        // only this handler.
        QVERIFY(!QApplication::overrideCursor());
        QPushButton button;
        bool waited = false;
        connect(&button, &QPushButton::clicked, this, Guard([&] {
            // The throw destroys wait during unwinding, before the message is shown.
            THourGlass wait;
            waited = QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            throw EVelmoraError(QStringLiteral("Fehler"));
        }));
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(waited);
        QCOMPARE(messages.shown().size(), 1);
        // Once the exception has unwound, no override cursor remains.
        QVERIFY(!QApplication::overrideCursor());
    }
};

VELMORA_GUITEST_MAIN(TestErrorDisplay)
#include "test_errordisplay.moc"
