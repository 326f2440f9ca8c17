// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Installs the message box handler that shows real QMessageBox dialogs, unless a handler (a
// test's) is already installed.
void InstallQtMessageDlg();
void RemoveQtMessageDlg();
