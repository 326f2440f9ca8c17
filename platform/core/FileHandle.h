// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

// An open file descriptor, closed when it goes; -1 when the open failed.
class TFd
{
public:
    explicit TFd(int fd)
        : m_fd(fd)
    {
    }
    ~TFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};
