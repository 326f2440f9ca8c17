// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/DateTime.h"
#include "platform/network/controls/NWClient.h"

#include <QString>
#include <memory>

// The volume control and the folder entries it hands out. Folders are UNC paths
// "\\SERVER\VOLUME\folders"; the control's FullName is a server-volume prefix "\\SERVER\VOLUME".
//
// Threads: an INWVolAdm and its objects may be used from any thread, but never from two at once;
// TNDK serialises whole operations (look-up and use) with its volume lock.
// Failures: EVelmoraError naming the path (or trustee).

// The eight trustee rights of one assignment. Each write takes effect at once: no commit.
class INWRights
{
public:
    virtual ~INWRights() = default;
    virtual void SetSupervisor(bool on) = 0;
    virtual void SetRead(bool on) = 0;
    virtual void SetWrite(bool on) = 0;
    virtual void SetCreate(bool on) = 0;
    virtual void SetModify(bool on) = 0;
    virtual void SetFileScan(bool on) = 0;
    virtual void SetErase(bool on) = 0;
    virtual void SetAccessControl(bool on) = 0;
    // All eight to a mask of TNWRightsBit. A backend that keeps the assignment as one record
    // writes it once; by default, the setters one by one (W R C E M A F S).
    virtual void SetAll(quint16 rights)
    {
        SetWrite(rights & NWRightWrite);
        SetRead(rights & NWRightRead);
        SetCreate(rights & NWRightCreate);
        SetErase(rights & NWRightErase);
        SetModify(rights & NWRightModify);
        SetAccessControl(rights & NWRightAccessControl);
        SetFileScan(rights & NWRightFileScan);
        SetSupervisor(rights & NWRightSupervisor);
    }
};

// The eight setters as one change of a right bit (TNWRightsBit), for backends that keep rights as
// a mask.
class TNWRightBits : public INWRights
{
public:
    void SetSupervisor(bool on) override { Set(NWRightSupervisor, on); }
    void SetRead(bool on) override { Set(NWRightRead, on); }
    void SetWrite(bool on) override { Set(NWRightWrite, on); }
    void SetCreate(bool on) override { Set(NWRightCreate, on); }
    void SetModify(bool on) override { Set(NWRightModify, on); }
    void SetFileScan(bool on) override { Set(NWRightFileScan, on); }
    void SetErase(bool on) override { Set(NWRightErase, on); }
    void SetAccessControl(bool on) override { Set(NWRightAccessControl, on); }

protected:
    virtual void Set(quint16 bit, bool on) = 0;
};

class INWTrustee
{
public:
    virtual ~INWTrustee() = default;
    virtual std::unique_ptr<INWRights> Rights() = 0;
};

class INWTrustees
{
public:
    virtual ~INWTrustees() = default;
    // Assigns the directory object as trustee of the folder (no rights yet) and returns the
    // assignment; an existing assignment of that trustee is returned as it is. flags: always 0.
    // Throws when the trustee names no directory object.
    virtual std::unique_ptr<INWTrustee> Add(const QString& trusteeFullName, int flags) = 0;
    // Removes the trustee's assignment from the folder. Throws when there is none.
    virtual void Remove(const QString& trusteeFullName) = 0;
};

class INWFolderChildren
{
public:
    virtual ~INWFolderChildren() = default;
    // Removes the sub-folder of that name. Throws when it does not exist, carries Delete Inhibit,
    // or still holds any entry (hidden ones included): the volume never deletes files.
    virtual void Remove(const QString& name) = 0;
};

// One folder. Stays bound to the folder it was looked up for.
class INWFolderEntry
{
public:
    virtual ~INWFolderEntry() = default;
    // The owner's full directory name.
    virtual QString Owner() = 0;
    virtual void SetOwner(const QString& ownerFullName) = 0;
    virtual TDateTime CreationDate() = 0;
    virtual std::unique_ptr<INWTrustees> Trustees() = 0;
    virtual bool DeleteInhibit() = 0;
    virtual bool RenameInhibit() = 0;
    virtual void SetDeleteInhibit(bool on) = 0;
    virtual void SetRenameInhibit(bool on) = 0;
    // Space restriction in kilobytes; 0 = none. Negative limits throw.
    virtual int SpaceLimit() = 0;
    virtual void SetSpaceLimit(int kilobytes) = 0;
    virtual std::unique_ptr<INWFolderChildren> Children() = 0;
};

class INWVolAdm
{
public:
    virtual ~INWVolAdm() = default;

    // Initially the backend's choice; callers set it before every use.
    virtual QString FullName() const = 0;
    // Throws when no such volume exists; FullName is unchanged then.
    virtual void SetFullName(const QString& serverVolume) = 0;
    // The folder of a UNC path on the volume named by FullName; a trailing backslash is allowed.
    // Throws when the path is not on that volume or no such folder exists.
    virtual std::unique_ptr<INWFolderEntry> FindEntry(const QString& path) = 0;
};
