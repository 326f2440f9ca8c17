// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>

// The locale every test runs under, whatever the machine is set to.
inline void UseGermanLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// Folder of the checked-in test data (tests/data).
QString TestDataDir();
