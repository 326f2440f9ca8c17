// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of the directory tables (objects, attributes), for the directory store and for building
// a network from its description; the volume store does not use them.

#include "platform/network/embedded/EmbeddedPrincipals.h"
#include "platform/network/embedded/Sqlite.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace embedded {

inline const QString kTree = QStringLiteral("Tree");
inline const QString kOrganization = QStringLiteral("Organization");
inline const QString kUnit = QStringLiteral("Organizational Unit");
inline const QString kUser = QStringLiteral("User");
inline const QString kGroup = QStringLiteral("Group");
inline const QString kServer = QStringLiteral("NCP Server");
inline const QString kVolume = QStringLiteral("Volume");

// The object's unique key: its full name in upper case without a trailing "\[Root]" or "\".
QString KeyOf(const QString& fullName);
// The class's own spelling; throws for a class the directory does not know.
QString ClassSpelling(const QString& className);
// Attributes whose values name directory objects: stored in the named object's own spelling.
bool IsNameAttribute(const QString& attribute);
// The attribute's spelling in the object's class; throws for one the class does not have.
QString CanonicalAttribute(const TObject& object, const QString& attribute);

std::optional<TObject> FindIn(TConnection& db, const QString& fullName);
// Refuses a name there is no object of.
TObject GetIn(TConnection& db, const QString& fullName);
TObject InsertObject(TConnection& db, const TObject& parent, const QString& name, const QString& className);
// The row of a directory's object as the volume side names it (a principal), made on first use;
// spelling and class as the directory gives them.
TObject RecordPrincipal(TConnection& db, const QString& spelling, const QString& className);

} // namespace embedded
