// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <sys/types.h>

// Running the servers and tools that tests start: slapd, samba and their command-line tools.

struct TToolResult
{
    int Exit = -1; // 128 + signal when killed
    QByteArray Out;
    QByteArray Err;
};

// A tool's output as text: the local encoding, blanks at the ends dropped.
QString Text(const QByteArray& bytes);

// ldapsearch's LDIF from its result: empty when the base does not exist (code 32); throws
// EVelmoraError naming base, filter and the tool's message for any other failure.
QByteArray SearchOutput(const TToolResult& result, const QString& base, const QString& filter);

// The program on PATH or in the sbin folders; empty when not installed.
QString FindTool(const QString& name);

// Runs a tool to its end: input on its standard input, extraEnvironment ("NAME=value") added to
// ours and LDAPNOINIT=1 (no ldap.conf or ~/.ldaprc of the machine's user) unless an entry names
// LDAPCONF. Throws EVelmoraError when it cannot be started.
TToolResult RunProgram(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
                       const QStringList& extraEnvironment = QStringList());

// Forks a server as our child, standard output and error into logName, standard input from
// stdinFd (-1: /dev/null). It is sent SIGTERM when the thread that started it ends
// (PR_SET_PDEATHSIG): start it from a thread that outlives it. Throws EVelmoraError.
pid_t StartChild(const QStringList& argv, const QString& logName, int stdinFd = -1);
// SIGTERM, SIGKILL after the bound; reaps the child.
void EndChild(pid_t pid, std::chrono::milliseconds bound);
// Whether the child has ended (reaped then); its wait status in status.
bool ChildEnded(pid_t pid, int* status);

// Whether something accepts connections on the IPv4 address and port / on the Unix socket.
bool TcpAnswers(const QString& address, int port);
bool UnixSocketAnswers(const QString& path);
