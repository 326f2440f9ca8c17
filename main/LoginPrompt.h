// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

// The password question of a simple bind to the directory server. A refused password is asked
// again with the server's text above the field, as a login dialog does; after the last try the
// refusal ends the start with the general error display.
inline constexpr int kLdapPasswordTries = 3;

class TLoginDialog : public QDialog
{
    Q_OBJECT
public:
    TLoginDialog(const QString& user, const QString& uri, const QString& failure, QWidget* parent = nullptr);

    int exec() override;

    QLabel* laFailure = nullptr;
    QLineEdit* edPassword = nullptr;

    // For tests: the next dialog is answered by this function instead of a person.
    using TAnswer = std::function<int(TLoginDialog&)>;
    static void SetNextAnswer(TAnswer answer);
};

// The password for user on uri; nullopt when cancelled. failure: why the last one was refused.
std::optional<QString> AskLdapPassword(const QString& user, const QString& uri, const QString& failure);
