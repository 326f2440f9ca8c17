// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestEnv.h"

#include <QtGlobal>

QString TestDataDir()
{
    // Read anew at each call; empty when the variable is unset.
    return qEnvironmentVariable("VELMORA_TEST_DATA");
}
