// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

// The session control: who is logged in, and the volumes the workstation reaches.
//
// Threads: main thread only. Failures: EVelmoraError naming the tree.

// One volume the session reaches. A plain value.
struct TNWConnectionItem
{
    QString Path; // the server-volume prefix of its UNC paths: "\\SRV1\DATA"
    QString VolumeName; // the volume's own name: "DATA"
};

class INWConnections
{
public:
    virtual ~INWConnections() = default;
    virtual int Count() = 0;
    // 0-based; throws ERangeError outside 0 .. Count() - 1.
    virtual TNWConnectionItem Item(int index) = 0;
};

// The session's identity in one tree.
class INWTreeLogin
{
public:
    virtual ~INWTreeLogin() = default;
    // The logged-in user's full name ("NDS:\\TREE\O\OU\user").
    virtual QString LoginName() = 0;
};

class INWSess
{
public:
    virtual ~INWSess() = default;

    // The entry that names the session's default tree: tree root + "\[Root]".
    virtual QString DefaultFullName() const = 0;
    virtual void SetDefaultFullName(const QString& fullName) = 0;

    virtual std::unique_ptr<INWConnections> Connections() = 0;
    // Throws when the session is not logged in to that tree (given as "NDS:\\" + tree).
    virtual std::unique_ptr<INWTreeLogin> FindTree(const QString& treeRoot) = 0;
};
