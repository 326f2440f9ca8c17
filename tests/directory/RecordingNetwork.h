// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/controls/NetworkBackend.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QVariant>
#include <memory>

// A test double of the network: every call on a control or on an object it returned is written
// to one log as "Object.Member(arguments)", and any call can be scripted to throw. What the
// calls return comes from the public fields, which a test fills before it acts.
class TRecorder
{
public:
    // Appends the call to the log, then throws EVelmoraError("scripted failure: <call>") when a
    // failure is scripted for a call that starts with that prefix.
    void Call(const QString& call);
    // The next `times` calls starting with prefix throw.
    void FailNext(const QString& prefix, int times = 1);

    QStringList Log() const;
    void ClearLog();
    // The log entries starting with prefix, in order.
    QStringList LogOf(const QString& prefix) const;
    // Calls with their thread, for the interleaving check.
    QList<QPair<Qt::HANDLE, QString>> ThreadLog() const;

    // Directory
    QString DirInitialFullName = QStringLiteral("NDS:\\\\NETZ");
    QMap<QString, QList<TNWEntryItem>> Children; // container -> listed children; absent: no collection
    QMap<QString, QVariant> Attributes; // entry + "|" + attribute -> value; absent: read throws
    QMap<QString, QString> Classes; // entry -> class name; absent: "User"

    // Users and groups, session
    QMap<QString, QList<TNWMemberItem>> Members; // group -> members
    QString LoginName;
    QList<TNWConnectionItem> Connections;

    // Volumes
    QString FolderOwner;
    TDateTime FolderCreated = 0;
    int FolderSpaceLimit = 0;
    bool FolderDeleteInhibit = false;
    bool FolderRenameInhibit = false;

    // Client library
    int ParseCode = 0;
    QString ParseServer;
    QString ParseVolume;
    QString ParseDirPath;
    TNWConnHandle Connection = 7;
    int AllocCode = 0;
    TNWDirHandle Handle = 42;
    int RightsCode = 0;
    quint16 RightsValue = 0; // written by NWGetEffectiveRights whatever its code
    bool RightsThrows = false;

private:
    mutable QMutex m_lock;
    QList<QPair<Qt::HANDLE, QString>> m_log;
    QHash<QString, int> m_failures;
};

class TRecordingNetwork : public INetworkBackend
{
public:
    TRecordingNetwork()
        : Recorder(std::make_shared<TRecorder>())
    {
    }
    std::unique_ptr<INWDir> CreateDir() override;
    std::unique_ptr<INWVolAdm> CreateVolAdm() override;
    std::unique_ptr<INWUsrGrp> CreateUsrGrp() override;
    std::unique_ptr<INWSess> CreateSess() override;
    std::unique_ptr<INWClient> CreateClient() override;

    std::shared_ptr<TRecorder> Recorder;
};
