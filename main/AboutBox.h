// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QIcon>

class QLabel;
class QPushButton;

// The about box: the program's picture, name, version, the Qt version it runs on and its licence.
// Modal, closed with OK.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    // icon: the application icon in use.
    explicit TAboutBox(const QIcon& icon, QWidget* owner = nullptr);

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* QtVersion = nullptr;
    QLabel* Licence = nullptr;
    QPushButton* OKButton = nullptr;
};
