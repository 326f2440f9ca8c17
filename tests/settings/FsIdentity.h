// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// Root reads and writes whatever the file rights say, so a test that needs a file its user cannot
// read gives up root's file-system identity, user and group, for the lifetime of this object (this
// thread only); the "other" rights then apply.
class TOtherFsIdentity
{
public:
    TOtherFsIdentity()
        : m_root(::geteuid() == 0)
    {
        if (m_root) {
            ::setfsgid(65534);
            ::setfsuid(65534);
        }
    }
    ~TOtherFsIdentity()
    {
        if (m_root) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    TOtherFsIdentity(const TOtherFsIdentity&) = delete;
    TOtherFsIdentity& operator=(const TOtherFsIdentity&) = delete;

private:
    bool m_root;
};
