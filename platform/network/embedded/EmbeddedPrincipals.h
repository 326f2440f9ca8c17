// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/Errors.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace embedded {

class TConnection;

// A directory object as the store knows it. A plain value.
struct TObject
{
    qint64 Id = 0;
    QString FullName; // canonical spelling: "NDS:\\TREE\O\OU\name"
    QString ShortName;
    QString ClassName;
};

// What the volume store asks of the directory half: the principals its folders' owners and trustee
// assignments name, by the ids of their rows in the shared database. The volume store reads no
// directory table itself. Methods taking a connection answer inside the caller's transaction.
class IVolumePrincipals
{
public:
    virtual ~IVolumePrincipals() = default;
    // The principal a dotted or full name names; ERefusedError when there is none.
    virtual TObject Principal(const QString& name) = 0;
    // ERefusedError "Das Objekt ... existiert nicht mehr" when the principal is gone.
    virtual void RequirePrincipal(TConnection& db, const TObject& principal) = 0;
    // The principals whose assignments count for the user: the user, its groups and the containers
    // above it, as far as they hold rows.
    virtual QList<qint64> EquivalentIds(TConnection& db, const TObject& user) = 0;
    // The full names of the principals of ids that still exist, in one question.
    virtual QHash<qint64, QString> FullNames(TConnection& db, const QSet<qint64>& ids) = 0;
    // Whether the directory holds the file server's object.
    virtual bool HoldsServer(TConnection& db, const QString& server) = 0;
};

// A directory name as people read it: "bauer.Lehrer.SCHULE".
inline QString Dotted(const QString& fullName)
{
    QStringList parts = fullName.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.size() > 2 && parts.first().endsWith(QLatin1Char(':')))
        parts = parts.mid(2);
    std::reverse(parts.begin(), parts.end());
    return parts.join(QLatin1Char('.'));
}

// The refusal of a change the caller lacks the right for; both halves word it alike.
[[noreturn]] inline void Refuse(const TObject& caller, const QString& right, const QString& target)
{
    throw ERefusedError(
        QStringLiteral("Zugriff verweigert: %1 fehlt das Recht %2 auf %3").arg(Dotted(caller.FullName), right, target));
}

} // namespace embedded
