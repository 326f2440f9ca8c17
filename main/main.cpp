// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/AbortFrm.h"
#include "main/FProjekt.h"
#include "main/Help.h"
#include "main/LoginPrompt.h"
#include "platform/gui/Application.h"
#include "platform/network/OpenNetwork.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "settings/Settings.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(Defaults::ProgramName);
    QCoreApplication::setApplicationVersion(Defaults::Version);
    const QString programDir = QCoreApplication::applicationDirPath();

    // A directory server reached by simple bind asks for the password; it stays in memory. A
    // mistyped one is asked again, as a login dialog does.
    SetLdapPasswordPrompt(AskLdapPassword, kLdapPasswordTries);
    std::shared_ptr<INetworkBackend> network;
    try {
        network = OpenNetwork(programDir);
    } catch (const ELdapLoginCancelled&) {
        return 1;
    } catch (...) {
        TApplication::ShowCurrentException();
        return 2;
    }

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    TFProjekt form(network, arguments, programDir);
    if (form.StartupAborted)
        return 1;
    AddHelpEntry(form, programDir);
    TAbortForm abortForm; // shown while the project list is printed
    form.show();
    return app.exec();
}
