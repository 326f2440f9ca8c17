// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The full name a name stands for: a full name ("NDS:\\TREE\O\OU\CN", recognised by its "\") as it
// is; a dotted name ("CN.OU.O", leaf first) below treeRoot ("NDS:\\TREE"). Empty parts are skipped.
inline QString FullNameOfDotted(const QString& treeRoot, const QString& name)
{
    if (name.contains(QLatin1Char('\\')))
        return name;
    QString full = treeRoot;
    const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        full += QLatin1Char('\\') + *it;
    return full;
}
