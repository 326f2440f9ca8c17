// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/DateTime.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <memory>

// One project of the catalogue. The main thread writes the descriptive fields; the folder scan
// writes the statistics and then publishes them by storing Scanned with release semantics.
// Readers use the statistics only after reading Scanned == true with acquire semantics.
class TProject
{
public:
    QString Name;
    QString GroupFullName;
    QString FolderPath;
    QString OwnerName;
    TDateTime Created = 0;
    // The group exists but its folder does not (a project half made): the catalogue lists it
    // marked, with no owner or date from the folder, so that it can be deleted from the window.
    bool FolderMissing = false;
    // What the catalogue already looked up, so that the scan need not ask again: whether
    // SpaceLimitKB holds the limit read then. Set before any scan holds the record and never
    // changed after.
    bool SpaceLimitRead = false;

    // Statistics, owned by the scan that claimed the record until Scanned is set.
    TDateTime LastChange = 0;
    qint32 FolderCount = 0;
    qint32 FileCount = 0;
    qint64 TotalSize = 0; // bytes; folders pass 2 GiB
    std::atomic<qint32> SpaceLimitKB {0}; // also written by the change page

    bool IsScanned() const { return m_scanned.load(std::memory_order_acquire); }
    void SetScanned() { m_scanned.store(true, std::memory_order_release); }
    // A scan takes a record only when no other scan has taken it, so its results are written once.
    bool ClaimForScan() { return !m_claimed.exchange(true, std::memory_order_acq_rel); }

private:
    std::atomic<bool> m_scanned {false};
    std::atomic<bool> m_claimed {false};
};

using TProjectPtr = std::shared_ptr<TProject>;

// The order of the catalogue and of the main window's project list: by name, letter case ignored.
// Both sort with this one comparison so that an index into one is an index into the other.
bool ProjectNameLess(const QString& a, const QString& b);

// Whether a user sees a project: the group's Owner attribute names the user (letter case ignored),
// or the user administers projects (Settings().AdministersProjects).
bool IsProjectVisibleTo(const QString& ownerAttribute, const QString& loginName, bool administrator);
// The same for a group with several owners (an LDAP group may have more than one): any of them.
bool IsProjectVisibleTo(const QStringList& owners, const QString& loginName, bool administrator);

// The text of the project information message, lines separated by a carriage return. The first
// lines are the project's name, the creation date and owner as the window shows them and the
// member count; the statistics follow. Without a scanned record (project missing from the
// catalogue, or not scanned yet) it is the message asking to wait for the statistics instead.
QString ProjectInfoText(const QString& name, const QString& dateCaption, const QString& ownerCaption, int memberCount,
                        const TProject* project);

// The status bar's text while the catalogue is built: "Projekt 1.234 von 5.000".
QString CatalogueProgressText(int current, int total);

// The space a project's files take against its restriction, in German numbers:
// "Belegt: 12,3 MB von 100 MB (12 %)"; without a restriction (limitKB 0) "Belegt: 12,3 MB".
// Sizes go in whole KB (a started one counts) below one MB and in GB from 1024 MB on, with one decimal that is left out
// when 0. The share is truncated, so a project just below its restriction never shows 100 %.
QString SpaceUsageText(qint64 totalBytes, qint32 limitKB);
// Whether the files take more than the restriction; never without one.
bool IsOverSpaceLimit(qint64 totalBytes, qint32 limitKB);

// The catalogue: projects sorted by name, letter case ignored, in the order of the main window's
// list. The main thread adds and removes entries; a scan works on a Snapshot(), whose records stay
// alive while the scan holds them even when they are removed from the catalogue meanwhile.
class TProjectList
{
public:
    int Count() const;
    TProjectPtr At(int index) const; // throws ERangeError outside 0..Count()-1
    int IndexOf(const QString& name) const; // -1 when missing
    TProjectPtr Find(const QString& name) const; // nullptr when missing
    int Add(TProjectPtr project); // inserts at its sorted place, returns the index
    void Delete(int index);
    void Clear();
    QList<TProjectPtr> Snapshot() const;
    // True when every record is scanned (also when the catalogue is empty).
    bool AllScanned() const;

private:
    mutable QMutex m_lock;
    QList<TProjectPtr> m_items;
};
