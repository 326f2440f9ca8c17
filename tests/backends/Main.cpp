// SPDX-License-Identifier: GPL-3.0-or-later
// The suite's main: GoogleTest inside the real application object, for the page flows' widgets.
#include "platform/gui/Application.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Test discovery runs without the tests' environment; the widgets never need a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    UseGermanLocale();
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
