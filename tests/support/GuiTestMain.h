// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/gui/Application.h"
#include "tests/support/TestEnv.h"

#include <QTest>

// QTEST_MAIN for our widgets: the real TApplication (with the general error display) under a
// fixed German locale.
#define VELMORA_GUITEST_MAIN(TestObject)                                                                                \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        UseGermanLocale();                                                                                             \
        TApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
