// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Dialogs are placed in design pixels, made for an 8-point font whose average character is 5 pixels
// wide and whose lines are 13 pixels high. Desktop fonts are larger, and texts would be cut off, so
// a dialog scales its own geometry and that of its placed controls by the ratio of its font to the
// design's (never below 1). Call once, at the end of the dialog's construction.
void ScaleDesignGeometry(QWidget* form);
