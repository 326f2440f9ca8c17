// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/AbortFrm.h"
#include "main/FProjekt.h"
#include "platform/gui/Application.h"
#include "platform/network/OpenNetwork.h"
#include "settings/Settings.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(Defaults::ProgramName);
    QCoreApplication::setApplicationVersion(Defaults::Version);
    const QString programDir = QCoreApplication::applicationDirPath();

    std::shared_ptr<INetworkBackend> network;
    try {
        network = OpenNetwork(programDir);
    } catch (...) {
        TApplication::ShowCurrentException();
        return 2;
    }

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    TFProjekt form(network, arguments, programDir);
    if (form.StartupAborted)
        return 1;
    TAbortForm abortForm; // shown while the project list is printed
    form.show();
    return app.exec();
}
