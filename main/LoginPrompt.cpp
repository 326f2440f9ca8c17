// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/LoginPrompt.h"

#include "platform/gui/NextAnswer.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TLoginDialog::TLoginDialog(const QString& user, const QString& uri, const QString& failure, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Anmeldung"));
    auto* layout = new QVBoxLayout(this);
    laFailure = new QLabel(failure, this);
    laFailure->setObjectName(QStringLiteral("laFailure"));
    laFailure->setWordWrap(true);
    // An empty failure hides the label, so the first prompt shows only the password line. A retry
    // shows why the last attempt failed.
    laFailure->setVisible(!failure.isEmpty());
    layout->addWidget(laFailure);
    auto* prompt = new QLabel(QStringLiteral("Kennwort für %1 auf %2:").arg(user, uri), this);
    layout->addWidget(prompt);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    prompt->setBuddy(edPassword);
    layout->addWidget(edPassword);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int TLoginDialog::exec()
{
    // The answer is scheduled before QDialog::exec, because exec does not return until the dialog
    // closes.
    TNextAnswer<TLoginDialog>::Schedule(*this);
    return QDialog::exec();
}

void TLoginDialog::SetNextAnswer(TAnswer answer)
{
    // The answer is held per type, not per instance, so it applies to whichever TLoginDialog runs
    // next.
    TNextAnswer<TLoginDialog>::Set(std::move(answer));
}

// Cancel or closing the window gives nullopt. An accepted empty field gives an empty string, so
// the caller can tell "no password" from "gave up". The dialog has no parent.
std::optional<QString> AskLdapPassword(const QString& user, const QString& uri, const QString& failure)
{
    TLoginDialog dialog(user, uri, failure);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.edPassword->text();
}
