// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QStringView>

// Appends Text in Windows code page 1252, one byte per character, at most MaxBytes bytes; returns the
// number of bytes appended. A character the code page cannot hold (also one outside the Basic
// Multilingual Plane, and the five codes 1252 leaves undefined) becomes "?".
qsizetype AppendCp1252(QByteArray& Out, QStringView Text, qsizetype MaxBytes);
