// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/controls/NWClient.h"

#include <QFileInfo>
#include <unistd.h>

// The effective rights on a path of the workstation (the program's folder), which no file server
// holds: what the operating system grants the process, with A for the file's owner.
inline quint16 LocalRights(const QFileInfo& fi)
{
    quint16 rights = 0;
    if (fi.isReadable())
        rights |= NWRightRead;
    if (fi.isWritable())
        rights |= NWRightWrite | NWRightCreate | NWRightErase | NWRightModify;
    if (fi.isDir() ? fi.isReadable() && fi.isExecutable() : fi.isReadable())
        rights |= NWRightFileScan;
    if (fi.ownerId() == ::geteuid())
        rights |= NWRightAccessControl;
    return rights;
}
