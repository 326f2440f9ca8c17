// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/Errors.h"
#include "platform/network/ldap/SecurityDescriptor.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

// A login to SMB servers: the Kerberos ticket of the credentials cache when there is one, else the
// user's name and password (held in memory only, given to libsmbclient through its callback and
// never written to a log or a URL).
struct TSmbLogin
{
    QString User; // sAMAccountName
    QString Domain; // NetBIOS name of the domain ("SCHULE"); empty: the server's
    QString Password;
    bool Kerberos = true; // try the ticket first; the password after it when one is given
};

struct TSmbEntry
{
    QString Name;
    bool Folder = false;
    quint64 Size = 0;
    QDateTime Modified;
    QDateTime Created; // the birth time, invalid where the server keeps none
};

// One libsmbclient context (its own connections and login) over "smb://host/share/path" URLs.
//
// Threads: a context is never used by two threads at once; every call takes the object's lock, so
// one object may be shared (the window's and the scan's calls then wait for each other); a thread
// that should not wait opens a client of its own. Clients run side by side only where
// libsmbclient could be given its thread support (Concurrent()); elsewhere every call of the
// process takes one lock.
//
// Failures throw: ERefusedError where the server answered no (access denied, wrong password, no
// such folder or share, a name taken, a folder not empty), EVelmoraError where it could not be
// reached or answered nothing usable; the texts are German and name the URL.
// The file server would not set a folder's owner for this login; the text names the address and
// the SID, which a caller that knows the folder and the person by name may put in their place.
class ESmbOwnerRefused : public ERefusedError
{
public:
    using ERefusedError::ERefusedError;
};
// Its text for a folder and an owner.
QString OwnerRefusedText(const QString& folder, const QString& owner);
// The server would not remove a folder, as libsmbclient tells it: for entries in it, or for want of
// the right to delete it where the user may list it (after a refused rmdir it lists the folder and
// says "not empty" when it finds an entry).
class ESmbNotEmpty : public ERefusedError
{
public:
    using ERefusedError::ERefusedError;
};
// The text of a missing right for an action ("das Löschen von") on the URL.
QString AccessDeniedText(const QString& action, const QString& url);

class TSmbClient
{
public:
    explicit TSmbClient(const TSmbLogin& login);
    ~TSmbClient();
    TSmbClient(const TSmbClient&) = delete;
    TSmbClient& operator=(const TSmbClient&) = delete;

    // "smb://host/share" + "a/Grüße" -> "smb://host/share/a/Gr%C3%BC%C3%9Fe": every segment
    // percent-encoded, since libsmbclient decodes the path and reads "?" as the start of options.
    static QString Url(const QString& base, const QString& relative);
    // Calls on different clients may run at the same time on different threads.
    static bool Concurrent();

    void Mkdir(const QString& url);
    // The server's rmdir: refuses a folder that is not empty, never deletes its contents.
    void Rmdir(const QString& url);
    // Empty when nothing is there; refusals and failures throw.
    std::optional<TSmbEntry> Stat(const QString& url);
    // The entry's birth time as the server keeps it (to the second); invalid where it keeps none.
    QDateTime Created(const QString& url);
    // The folder's entries with sizes and times in one listing (no request per entry); without
    // "." and "..".
    QList<TSmbEntry> List(const QString& url);

    // A small file's contents, nullopt when there is none; the file written whole (made or
    // replaced); a file removed.
    std::optional<QByteArray> ReadFile(const QString& url);
    void WriteFile(const QString& url, const QByteArray& data);
    void Unlink(const QString& url);

    // The security descriptor: owner, group and DACL (the SACL is not read). ACEs with object
    // GUIDs do not occur on files and lose them.
    TSecurityDescriptor ReadSecurity(const QString& url);
    // The DACL written whole, owner and group as read before (the server opens the file for
    // WRITE_DAC and WRITE_OWNER: the user needs both, or to be its owner with the right to
    // take ownership).
    void WriteDacl(const QString& url, const TAcl& dacl);
    // The same with owner and group as the caller read them (the DACL of sd, which must have one):
    // no second read where the caller has just read the descriptor to change it.
    void WriteSecurity(const QString& url, const TSecurityDescriptor& sd);
    // The owner set to sid; the server refuses where the user may not (SeRestorePrivilege,
    // SeTakeOwnershipPrivilege for herself): ESmbOwnerRefused.
    void WriteOwner(const QString& url, const QByteArray& sid);

    struct TContext;

private:
    std::mutex m_ownLock;
    std::mutex& m_lock; // m_ownLock, or the process's one lock where calls may not run side by side
    std::unique_ptr<TContext> m_context;
};

// The text form of libsmbclient's "system.nt_sec_desc.*" attribute with numeric SIDs
// ("REVISION:1,OWNER:S-1-...,GROUP:S-1-...,ACL:S-1-...:0/3/0x001f01ff,...") <-> descriptor.
// Parsing throws EVelmoraError for text that does not hold together.
TSecurityDescriptor SecurityFromSmbText(const QByteArray& text);
QByteArray SecurityToSmbText(const TSecurityDescriptor& sd);
