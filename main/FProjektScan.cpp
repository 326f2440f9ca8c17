// SPDX-License-Identifier: GPL-3.0-or-later
// Starting and stopping the folder scans.
#include "main/FProjekt.h"

void TFProjekt::StartFolderScan()
{
}
