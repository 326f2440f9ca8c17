// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/AboutBox.h"

#include "platform/gui/DesignScale.h"
#include "settings/Settings.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtGlobal>

// The widgets are placed at fixed design coordinates, and ScaleDesignGeometry runs last so that
// every child already exists when the dialog's geometry is scaled.
TAboutBox::TAboutBox(const QIcon& icon, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Über ") + Defaults::ProgramName);
    setFixedSize(298, 196);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 8, 281, 145);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    // Labels made here are children of the panel, so their positions are relative to the panel,
    // not to the dialog.
    auto label = [panel](const char* name, const QString& text, int x, int y) {
        auto* l = new QLabel(text, panel);
        l->setObjectName(QLatin1String(name));
        l->move(x, y);
        return l;
    };
    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 32, 32);
    // Renders the icon at the same 32 × 32 size as the label that shows it.
    ProgramIcon->setPixmap(icon.pixmap(32, 32));
    ProductName = label("ProductName", Defaults::ProgramName, 56, 12);
    // Starts from the label's current font and changes only the weight, keeping its family and
    // size.
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    Version = label("Version", QStringLiteral("Version ") + Defaults::Version, 56, 36);
    // qVersion gives the Qt version the program runs on, not the one it was built with.
    QtVersion = label("QtVersion", QStringLiteral("Qt ") + QLatin1String(qVersion()), 56, 60);
    Licence = label("Licence",
                    QStringLiteral("Freie Software unter der Lizenz\nGPL-3.0-or-later (GNU General Public License,\n"
                                   "Version 3 oder später)"),
                    8, 88);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 162, 75, 25);
    OKButton->setDefault(true);
    // accept closes the modal dialog with the accepted result.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    ScaleDesignGeometry(this);
}
