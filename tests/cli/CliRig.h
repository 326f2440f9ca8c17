// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"
#include "platform/network/embedded/EmbeddedNetwork.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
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

// velmora-cli as a script runs it: a process with an INI file and one client configuration per
// user, on a school network in a temporary folder whose state the test reads through sessions of
// its own. The projects live in Projekte.SCHULE and \\SRV1\DATA\Projekte of the tree NETZ.
class TCliRig
{
public:
    // Writes the network description and the INI file; the network is made by the first session.
    void Prepare(const QByteArray& school)
    {
        ASSERT_TRUE(m_dir.isValid());
        Write(QStringLiteral("school.json"), school);
        Write(QStringLiteral("Velmora.ini"),
              "[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\nOwner=Lehrer.SCHULE\r\n"
              "Pfad=\\\\SRV1\\DATA\\Projekte\r\nSpaceLimit=102400\r\nShowInfo=false\r\n");
    }

    void Write(const QString& name, const QByteArray& content)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString ConfigFor(const QString& user)
    {
        const QString name = QStringLiteral("client-%1.json").arg(user);
        const QJsonObject config {{QStringLiteral("database"), QStringLiteral("network.sqlite")},
                                  {QStringLiteral("volumes"), QStringLiteral("volumes")},
                                  {QStringLiteral("seed"), QStringLiteral("school.json")},
                                  {QStringLiteral("user"), user}};
        Write(name, QJsonDocument(config).toJson());
        return m_dir.filePath(name);
    }

    // A fresh session each time: what the process wrote, not what a session remembers.
    std::unique_ptr<TNDK> OpenAs(const QString& user)
    {
        auto ndk = std::make_unique<TNDK>(OpenEmbeddedNetwork(ConfigFor(user)));
        ndk->SetTree(QStringLiteral("NDS:\\\\NETZ"));
        return ndk;
    }

    TRun Run(const QString& user, const QStringList& arguments, bool withIni = true)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_CLIENT_CONFIG"), ConfigFor(user));
        process.setProcessEnvironment(env);
        QStringList args;
        if (withIni)
            args << QStringLiteral("--ini") << m_dir.filePath(QStringLiteral("Velmora.ini"));
        process.start(QStringLiteral(VELMORA_CLI), args + arguments);
        process.closeWriteChannel();
        if (!process.waitForFinished(120000))
            return {};
        TRun run;
        run.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        run.Out = QString::fromUtf8(process.readAllStandardOutput());
        run.Err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    QTemporaryDir m_dir;
};
