// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Folder places and identities, for the volume store and for building a network from its
// description.

#include "platform/network/embedded/EmbeddedVolumeStore.h"

#include <QString>
#include <QStringList>

namespace embedded {

// A path's parts as the key of its folder rows: upper case, "\"-separated.
QString JoinKey(const QStringList& parts);

// What tells a folder from a later one of the same name: device, inode and (where the file
// system records it) birth time, since a freed inode number is soon given out again. Empty when
// there is no folder.
QString FolderIdentity(const QString& localPath);

// A place as the messages show it: "\\SERVER\VOLUME\path".
QString Shown(const TLocation& where);

} // namespace embedded
