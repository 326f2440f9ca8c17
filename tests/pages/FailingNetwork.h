// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/core/Errors.h"
#include "platform/network/controls/NetworkBackend.h"
#include "tests/support/WrappedNetwork.h"

#include <QSet>
#include <memory>

// A network that fails on demand: every call named in Failures::Names throws, each time, until the
// name is taken out again; everything else goes to the network it wraps. Names:
//   "Entry.SetFieldValue:<attribute>", "Entry.Children", "ForceDirectories", "Folder.SetDeleteInhibit",
//   "Folder.SetOwner", "Folder.SetSpaceLimit", "Trustees.Add:<trustee full name>", "User.Memberships",
//   "UsrGrp.FindGroup"; "Groups.Add:lost" adds the group and then throws, as a network whose answer
//   to the add is lost; "Dir.SetFullName" fails every look-up of the directory control (a network
//   gone), not counted by KillAfter.
//   With KillAfter n (0 and up), the first n changing calls pass and every one after fails: a
//   process killed after its n-th step, whose undo never runs.
struct TFailures
{
    // A name fails every time it is checked for as long as it stays in this set.
    QSet<QString> Names;
    // A value of -1 turns the kill mode off; 0 makes the very first counted call fail.
    int KillAfter = -1;
    // Check raises this count only when the name is not in Names and KillAfter is 0 or more,
    // because "||" and "&&" stop evaluating early. With KillAfter 2, calls 0 and 1 pass, the third
    // sees 2 >= 2 and throws, and the count keeps growing, so every later call throws too.
    int Calls = 0;
    void Check(const QString& name)
    {
        // Every wrapped call that goes through Check is counted here, look-ups such as FindGroup,
        // Children or Memberships included.
        if (Names.contains(name) || (KillAfter >= 0 && Calls++ >= KillAfter))
            throw EVelmoraError(QStringLiteral("Testfehler bei ") + name);
    }
};
using TFailuresPtr = std::shared_ptr<TFailures>;

namespace failing {

// This wrapper checks only Children and SetFieldValue; all reads and Update go straight to the
// wrapped entry.
class TEntry : public INWEntry
{
public:
    TEntry(std::unique_ptr<INWEntry> inner, TFailuresPtr f)
        : m_inner(std::move(inner))
        , m_f(std::move(f))
    {
    }
    std::unique_ptr<INWClassDescription> ClassDescription() override { return m_inner->ClassDescription(); }
    std::unique_ptr<INWEntryChildren> Children() override
    {
        m_f->Check(QStringLiteral("Entry.Children"));
        return m_inner->Children();
    }
    QVariant GetFieldValue(const QString& attribute) override { return m_inner->GetFieldValue(attribute); }
    void SetFieldValue(const QString& attribute, const QString& value) override
    {
        // The attribute is part of the name, so a test can fail a single attribute, for example
        // "Entry.SetFieldValue:Owner".
        m_f->Check(QStringLiteral("Entry.SetFieldValue:") + attribute);
        m_inner->SetFieldValue(attribute, value);
    }
    void Update() override { m_inner->Update(); }

private:
    std::unique_ptr<INWEntry> m_inner;
    TFailuresPtr m_f;
};

class TDir : public INWDir
{
public:
    TDir(std::unique_ptr<INWDir> inner, TFailuresPtr f)
        : m_inner(std::move(inner))
        , m_f(std::move(f))
    {
    }
    QString FullName() const override { return m_inner->FullName(); }
    // This method reads Names directly instead of calling Check, so it neither raises Calls nor
    // fails because of KillAfter.
    void SetFullName(const QString& fullName) override
    {
        if (m_f->Names.contains(QStringLiteral("Dir.SetFullName")))
            throw EVelmoraError(QStringLiteral("Testfehler bei Dir.SetFullName"));
        m_inner->SetFullName(fullName);
    }
    QString ShortName() override { return m_inner->ShortName(); }
    QString Filters() const override { return m_inner->Filters(); }
    void SetFilters(const QString& classes) override { m_inner->SetFilters(classes); }
    // The entry is wrapped with the same shared failures. The Entries() list just below is
    // returned unwrapped.
    std::unique_ptr<INWEntry> Entry() override { return std::make_unique<TEntry>(m_inner->Entry(), m_f); }
    std::unique_ptr<INWEntries> Entries() override { return m_inner->Entries(); }
    std::unique_ptr<INWEntry> FindEntry(const QString& fullName) override
    {
        return std::make_unique<TEntry>(m_inner->FindEntry(fullName), m_f);
    }

private:
    std::unique_ptr<INWDir> m_inner;
    TFailuresPtr m_f;
};

class TTrustees : public INWTrustees
{
public:
    TTrustees(std::unique_ptr<INWTrustees> inner, TFailuresPtr f)
        : m_inner(std::move(inner))
        , m_f(std::move(f))
    {
    }
    std::unique_ptr<INWTrustee> Add(const QString& trustee, int flags) override
    {
        // The trustee's full name is part of the checked name, so a test can fail the assignment
        // for one trustee only.
        m_f->Check(QStringLiteral("Trustees.Add:") + trustee);
        return m_inner->Add(trustee, flags);
    }
    void Remove(const QString& trustee) override
    {
        // Every removal is checked under the single name "Trustees.Remove", whichever trustee is
        // being removed.
        m_f->Check(QStringLiteral("Trustees.Remove"));
        m_inner->Remove(trustee);
    }

private:
    std::unique_ptr<INWTrustees> m_inner;
    TFailuresPtr m_f;
};

class TFolder : public INWFolderEntry
{
public:
    TFolder(std::unique_ptr<INWFolderEntry> inner, TFailuresPtr f)
        : m_inner(std::move(inner))
        , m_f(std::move(f))
    {
    }
    QString Owner() override { return m_inner->Owner(); }
    void SetOwner(const QString& owner) override
    {
        m_f->Check(QStringLiteral("Folder.SetOwner"));
        m_inner->SetOwner(owner);
    }
    TDateTime CreationDate() override { return m_inner->CreationDate(); }
    // The trustee list is wrapped with the same failures, so its Add and Remove can fail too.
    std::unique_ptr<INWTrustees> Trustees() override { return std::make_unique<TTrustees>(m_inner->Trustees(), m_f); }
    bool DeleteInhibit() override { return m_inner->DeleteInhibit(); }
    bool RenameInhibit() override { return m_inner->RenameInhibit(); }
    void SetDeleteInhibit(bool on) override
    {
        m_f->Check(QStringLiteral("Folder.SetDeleteInhibit"));
        m_inner->SetDeleteInhibit(on);
    }
    void SetRenameInhibit(bool on) override
    {
        m_f->Check(QStringLiteral("Folder.SetRenameInhibit"));
        m_inner->SetRenameInhibit(on);
    }
    int SpaceLimit() override { return m_inner->SpaceLimit(); }
    void SetSpaceLimit(int kilobytes) override
    {
        m_f->Check(QStringLiteral("Folder.SetSpaceLimit"));
        m_inner->SetSpaceLimit(kilobytes);
    }
    // Listing a folder's children is also a checked name, "Folder.Children".
    std::unique_ptr<INWFolderChildren> Children() override
    {
        m_f->Check(QStringLiteral("Folder.Children"));
        return m_inner->Children();
    }

private:
    std::unique_ptr<INWFolderEntry> m_inner;
    TFailuresPtr m_f;
};

class TVolAdm : public INWVolAdm
{
public:
    TVolAdm(std::unique_ptr<INWVolAdm> inner, TFailuresPtr f)
        : m_inner(std::move(inner))
        , m_f(std::move(f))
    {
    }
    QString FullName() const override { return m_inner->FullName(); }
    // Choosing the volume is never checked; only the folder entries it finds are wrapped.
    void SetFullName(const QString& serverVolume) override { m_inner->SetFullName(serverVolume); }
    std::unique_ptr<INWFolderEntry> FindEntry(const QString& path) override
    {
        return std::make_unique<TFolder>(m_inner->FindEntry(path), m_f);
    }

private:
    std::unique_ptr<INWVolAdm> m_inner;
    TFailuresPtr m_f;
};

class TUser : public INWUser
{
public:
    TUser(std::unique_ptr<INWUser> inner, TFailuresPtr f)
        : m_inner(std::move(inner))
        , m_f(std::move(f))
    {
    }
    std::unique_ptr<INWMemberships> Memberships() override
    {
        m_f->Check(QStringLiteral("User.Memberships"));
        return m_inner->Memberships();
    }
    void Update() override { m_inner->Update(); }

private:
    std::unique_ptr<INWUser> m_inner;
    TFailuresPtr m_f;
};

class TGroups : public INWGroups
{
public:
    TGroups(std::unique_ptr<INWGroups> inner, TFailuresPtr f)
        : m_inner(std::move(inner))
        , m_f(std::move(f))
    {
    }
    std::unique_ptr<INWGroup> Add(const QString& groupFullName) override
    {
        // The wrapped Add runs before the check, so the group already exists when
        // "Groups.Add:lost" throws. Under KillAfter, the add that crosses the limit has also
        // already happened.
        auto group = m_inner->Add(groupFullName);
        m_f->Check(QStringLiteral("Groups.Add:lost"));
        return group;
    }

private:
    std::unique_ptr<INWGroups> m_inner;
    TFailuresPtr m_f;
};

class TUsrGrp : public INWUsrGrp
{
public:
    TUsrGrp(std::unique_ptr<INWUsrGrp> inner, TFailuresPtr f)
        : m_inner(std::move(inner))
        , m_f(std::move(f))
    {
    }
    QString FullName() const override { return m_inner->FullName(); }
    void SetFullName(const QString& fullName) override { m_inner->SetFullName(fullName); }
    // The group list is wrapped so that its Add goes through the check above.
    std::unique_ptr<INWGroups> Groups() override { return std::make_unique<TGroups>(m_inner->Groups(), m_f); }
    std::unique_ptr<INWUser> FindUser(const QString& fullName) override
    {
        // FindUser itself is never checked; only Memberships on the user it returns can fail.
        return std::make_unique<TUser>(m_inner->FindUser(fullName), m_f);
    }
    std::unique_ptr<INWGroup> FindGroup(const QString& fullName) override
    {
        // The check runs before the look-up, so a failed FindGroup never reaches the wrapped
        // network.
        m_f->Check(QStringLiteral("UsrGrp.FindGroup"));
        return m_inner->FindGroup(fullName);
    }

private:
    std::unique_ptr<INWUsrGrp> m_inner;
    TFailuresPtr m_f;
};

} // namespace failing

class TFailingNetwork : public TWrappedNetwork
{
public:
    // Every wrapper made later shares this one TFailures, so changing Names or KillAfter also
    // affects controls that were created earlier.
    explicit TFailingNetwork(std::shared_ptr<INetworkBackend> inner)
        : TWrappedNetwork(std::move(inner))
        , Failures(std::make_shared<TFailures>())
    {
    }
    std::unique_ptr<INWDir> CreateDir() override
    {
        // Each control handed out is wrapped, so calls made through it can fail on demand.
        return std::make_unique<failing::TDir>(m_inner->CreateDir(), Failures);
    }
    std::unique_ptr<INWVolAdm> CreateVolAdm() override
    {
        return std::make_unique<failing::TVolAdm>(m_inner->CreateVolAdm(), Failures);
    }
    std::unique_ptr<INWUsrGrp> CreateUsrGrp() override
    {
        return std::make_unique<failing::TUsrGrp>(m_inner->CreateUsrGrp(), Failures);
    }
    void ForceDirectories(const QString& path) override
    {
        // The check runs before delegating, so a failing ForceDirectories creates nothing in the
        // wrapped network.
        Failures->Check(QStringLiteral("ForceDirectories"));
        m_inner->ForceDirectories(path);
    }

    // This field is public so tests can set Names and KillAfter, and read Calls, at any time.
    TFailuresPtr Failures;
};
