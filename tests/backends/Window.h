// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"
#include "main/FProjekt.h"
#include "main/PageNeu.h"
#include "settings/Settings.h"
#include "tests/support/MessageRecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

inline QStringList Texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Clicks a check box on its indicator (the middle of a wide box is no part of its button).
inline void ClickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// The main window on a session of the rig's network, started with an INI file beside the program
// (more keys of "Einstellungen" in extraSettings, each ending in "\r\n").
struct TWindow
{
    TWindow(const QString& tree, std::shared_ptr<INetworkBackend> network, const QString& extraSettings = {})
    {
        ResetSettings();
        QFile ini(Dir.filePath(QStringLiteral("Velmora.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[Einstellungen]\r\nTree=%1\r\nOU=Projekte.SCHULE\r\nOwner=Lehrer.SCHULE\r\n"
                                     "Pfad=\\\\SRV1\\DATA\\Projekte\r\nSpaceLimit=102400\r\nShowInfo=false\r\n"
                                     "Auswahl_1=Schueler.SCHULE\r\nAuswahl_2=\r\nAuswahl_3=\r\n%2")
                          .arg(tree, extraSettings)
                          .toUtf8());
        ini.close();
        W = std::make_unique<TFProjekt>(std::move(network), QStringList(), Dir.path());
        W->NDK->AddTrusteeDelayMs = 0;
        W->show();
        Exposed = QTest::qWaitForWindowExposed(W.get());
    }
    ~TWindow()
    {
        W.reset();
        ResetSettings();
    }

    void FillNew(const QString& name)
    {
        W->PageControl1->setCurrentWidget(W->tsProjektNeu);
        TProjektNeuPage& p = *W->tsProjektNeu;
        p.EdNeu->setMaxLength(32767);
        p.EdNeu->setText(name);
        if (!p.chOwner->isChecked())
            ClickBox(p.chOwner);
    }
    void Create(MessageRecorder& messages)
    {
        messages.answer(TModalResult::Yes);
        QTest::mouseClick(W->tsProjektNeu->BuNeu, Qt::LeftButton);
        QApplication::processEvents();
    }

    QTemporaryDir Dir;
    std::unique_ptr<TFProjekt> W;
    bool Exposed = false;
};
