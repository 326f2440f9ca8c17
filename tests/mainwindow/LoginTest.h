// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "main/LoginPrompt.h"
#include "platform/core/Errors.h"
#include "platform/network/OpenNetwork.h"
#include "platform/network/ldap/LdapNetwork.h"
#include "tests/network/Fixture.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <memory>

// An answer that cancels the dialog instead of typing.
inline const QString kCancelLogin = QStringLiteral("<cancel>");

// Answers the coming password dialogs one after the other, recording the failure text each one
// showed.
struct TTypist
{
    QStringList Answers;
    QStringList FailuresShown;

    void ArmNext()
    {
        if (Answers.isEmpty())
            return;
        TLoginDialog::SetNextAnswer([this](TLoginDialog& dialog) {
            FailuresShown << (dialog.laFailure->isVisibleTo(&dialog) ? dialog.laFailure->text() : QString());
            const QString answer = Answers.takeFirst();
            ArmNext();
            if (answer == kCancelLogin)
                return int(QDialog::Rejected);
            dialog.edPassword->setText(answer);
            return int(QDialog::Accepted);
        });
    }
};

// Opens the network of the client configuration in programDir ($VELMORA_CLIENT_CONFIG), the
// typist answering the password questions. Returns "open", "cancelled" or the error's text; the
// network opened, if any, in network.
inline QString OpenAsTyped(const QString& programDir, TTypist& typist,
                           std::shared_ptr<INetworkBackend>* network = nullptr)
{
    typist.ArmNext();
    QString result;
    try {
        const std::shared_ptr<INetworkBackend> opened = OpenNetwork(programDir);
        result = opened ? QStringLiteral("open") : QStringLiteral("none");
        if (network)
            *network = opened;
    } catch (const ELdapLoginCancelled&) {
        result = QStringLiteral("cancelled");
    } catch (const EVelmoraError& e) {
        result = e.message();
    }
    TLoginDialog::SetNextAnswer(nullptr);
    return result;
}

// A workstation's client configuration in dir for the directory of the "ldap" object, the file
// servers from the small school's description. Returns false when a file could not be written.
inline bool WriteLdapClientConfig(const QDir& dir, const QJsonObject& ldap)
{
    QFile seed(dir.filePath(QStringLiteral("seed.json")));
    if (!seed.open(QIODevice::WriteOnly | QIODevice::Truncate) || seed.write(SmallSchool()) < 0)
        return false;
    const QJsonObject config {{QStringLiteral("directory"), QStringLiteral("ldap")},
                              {QStringLiteral("ldap"), ldap},
                              {QStringLiteral("database"), QStringLiteral("files.sqlite")},
                              {QStringLiteral("volumes"), QStringLiteral("volumes")},
                              {QStringLiteral("seed"), QStringLiteral("seed.json")}};
    QFile out(dir.filePath(QStringLiteral("client.json")));
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(QJsonDocument(config).toJson()) >= 0;
}
