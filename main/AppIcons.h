// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QList>

// The three application icons the setting "Icon" chooses from.
QList<QIcon> AppIcons();
