// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/smb/SmbListingAhead.h"

#include <algorithm>

// Only pointers to the helper clients are kept; no helper thread starts until the first Offer that
// has something to list.
TSmbListingAhead::TSmbListingAhead(TSmbClient& own, std::vector<TSmbClient*> helpers)
    : m_own(own)
    , m_helperClients(std::move(helpers))
{
}

TSmbListingAhead::~TSmbListingAhead()
{
    {
        std::lock_guard lock(m_lock);
        // Setting m_ending under the lock and then waking all threads lets every idle helper leave
        // Help; a helper inside List finishes that listing and then sees m_ending at its next
        // wait.
        m_ending = true;
    }
    m_changed.notify_all();
    for (std::thread& helper : m_helpers)
        helper.join();
}

void TSmbListingAhead::Offer(const QStringList& urls)
{
    // With no helper clients nothing would ever drain the queue, so Take falls back to the walk's
    // own client.
    if (urls.isEmpty() || m_helperClients.empty())
        return;
    {
        std::lock_guard lock(m_lock);
        // Inserted at the front in their given order: offering [a, b] while [x] waits gives [a, b,
        // x].
        m_queue.insert(m_queue.begin(), urls.cbegin(), urls.cend());
    }
    m_changed.notify_all();
    // Helpers start once, lazily, one thread per client, each running Help until the destructor
    // ends it.
    if (m_helpers.empty())
        for (TSmbClient* client : m_helperClients)
            m_helpers.emplace_back([this, client] { Help(*client); });
}

QList<TSmbEntry> TSmbListingAhead::Take(const QString& url)
{
    std::unique_lock lock(m_lock);
    // Waiting here, rather than listing at once, keeps a folder that a helper has started from
    // being listed twice.
    m_changed.wait(lock, [&] { return !m_running.contains(url); });
    if (const auto it = m_done.find(url); it != m_done.end()) {
        const TListing listing = it.value();
        m_done.erase(it);
        lock.unlock();
        // Removing a result can bring m_done below kAhead, which is what a helper waiting in Help
        // needs.
        m_changed.notify_all();
        // A helper's failure may be its own (its login, its connection): the walk's own listing
        // decides, so that a folder is never passed over for it.
        return listing.Error ? m_own.List(url) : listing.Entries;
    }
    // Taken from the queue so that no helper starts a folder the walk is about to list itself.
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), url), m_queue.end());
    lock.unlock();
    return m_own.List(url);
}

void TSmbListingAhead::Drop(const QString& url)
{
    {
        std::lock_guard lock(m_lock);
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), url), m_queue.end());
        // A listing in progress cannot be cut short, so its url is marked and Help throws its
        // result away.
        if (m_running.contains(url))
            m_dropped.insert(url);
        m_done.remove(url);
    }
    m_changed.notify_all();
}

void TSmbListingAhead::Help(TSmbClient& client)
{
    std::unique_lock lock(m_lock);
    for (;;) {
        // A new listing starts only while fewer than kAhead results wait: with 32 in m_done,
        // helpers sleep until Take or Drop removes one.
        m_changed.wait(lock, [&] { return m_ending || (!m_queue.empty() && m_done.size() < kAhead); });
        if (m_ending)
            return;
        const QString url = m_queue.front();
        m_queue.pop_front();
        m_running.insert(url);
        // The lock is released for the network call so that Offer, Take, Drop and the other
        // helpers go on meanwhile.
        lock.unlock();
        TListing listing;
        try {
            listing.Entries = client.List(url);
        } catch (...) {
            // The exception is kept rather than rethrown; Take then lists the folder again on the
            // walk's own client.
            listing.Error = std::current_exception();
        }
        lock.lock();
        m_running.remove(url);
        // Removing the mark both checks it and clears it, so a later offer of the same url is kept
        // normally.
        if (!m_dropped.remove(url))
            m_done.insert(url, std::move(listing));
        // Wakes a Take waiting for this url and any helper waiting for room.
        m_changed.notify_all();
    }
}
