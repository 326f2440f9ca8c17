// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>

// The program's 16 x 16 pictures, drawn in code (our own drawings, same licence as the program).
// Pixmaps need a running QGuiApplication; call from the main thread.

// The facade's ImageList: eleven pictures, the index being TNDK::ClassCode of a class name.
// 0 is a closed container (also used for any unknown class), 1 a user, 2 an open container
// (Organizational Unit), 3 a group, 4 an organisation, 5 an organizational role, 6 the root,
// 7 a tree, 8 a template, 9 a volume, 10 a catalogue. Throws ERangeError outside 0..10.
constexpr int ClassImageCount = 11;
QPixmap ClassImage(int index);

// The main window's ImageList1: six pictures; 1 is the user before members and candidates,
// 4 the project folder before each project. Throws ERangeError outside 0..5.
constexpr int MainImageCount = 6;
constexpr int MainImageUser = 1;
constexpr int MainImageProject = 4;
QPixmap MainImage(int index);
