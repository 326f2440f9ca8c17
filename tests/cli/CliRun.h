// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <ostream>

// What one run of velmora-cli ended with.
struct TRun
{
    int Code = -1; // -2: crashed; -1: did not end in time
    QString Out;
    QString Err;
};

inline void PrintTo(const TRun& run, std::ostream* os)
{
    *os << "exit " << run.Code << "\nstdout: " << run.Out.toStdString() << "\nstderr: " << run.Err.toStdString();
}

// velmora-cli (the program at path) run with the environment and input on stdin, closed after it.
inline TRun RunCli(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                   const QByteArray& input)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        return {};
    TRun run;
    run.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
