// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/smb/SmbClient.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Lists the folders a depth-first walk will enter next on helper clients while the walk goes
// through the entries it holds. One folder after the other leaves the server idle while the client
// works and the client idle for every round trip; with listings ahead the two overlap (each helper
// is a connection of its own, served by its own smbd). A listing a helper could not make is made
// again on the walk's own client, whose answer counts.
//
// Every folder is still listed once, in one listing; a folder the walk does not enter is listed
// only when it was offered before the walk passed it over (one level ahead: only the subfolders of
// folders entered are offered). At most kAhead listings wait to be taken.
//
// One walk, one thread: Offer, Take and Drop come from the walk's thread; the helpers start with
// the first offer and end with the object (a listing in progress is finished first).
class TSmbListingAhead
{
public:
    static constexpr int kAhead = 32;

    // own: the walk's client, which lists a folder no helper has started; helpers: one thread each.
    TSmbListingAhead(TSmbClient& own, std::vector<TSmbClient*> helpers);
    ~TSmbListingAhead();
    TSmbListingAhead(const TSmbListingAhead&) = delete;
    TSmbListingAhead& operator=(const TSmbListingAhead&) = delete;

    // The subfolders of the folder just entered, in the order the walk enters them: they come
    // before every folder offered earlier, as in a depth-first walk.
    void Offer(const QStringList& urls);
    // The listing of url: the one made ahead, waited for while a helper makes it, or made now on
    // the walk's own client. Throws as TSmbClient::List did for that folder.
    QList<TSmbEntry> Take(const QString& url);
    // The walk passes over url.
    void Drop(const QString& url);

private:
    struct TListing
    {
        QList<TSmbEntry> Entries;
        std::exception_ptr Error;
    };
    void Help(TSmbClient& client);

    TSmbClient& m_own;
    std::vector<TSmbClient*> m_helperClients;
    std::vector<std::thread> m_helpers;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<QString> m_queue; // offered, not started; the next to enter first
    QSet<QString> m_running;
    QSet<QString> m_dropped; // passed over while a helper lists it
    QHash<QString, TListing> m_done;
    bool m_ending = false;
};
