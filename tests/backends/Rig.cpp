// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/backends/Rig.h"

#include "platform/network/embedded/EmbeddedNetwork.h"
#include "platform/network/embedded/Sqlite.h"

#include <QDirIterator>
#include <QTemporaryDir>

using embedded::TConnection;
using embedded::TEmbeddedStore;
using embedded::TObject;

namespace {

// Builds test rigs on the embedded network, where one SQLite database and a volumes folder hold
// both the directory and the file servers, and lists the backends the suite runs on. The embedded
// rig creates the store once from the description inside a temporary directory, and each login
// then opens a store of its own on the same database and volumes. The state views read the tables
// directly through Rows, not through the store, and sort their lines so two snapshots compare
// equal whatever the row order. BackendRows always holds the embedded row and adds server rows by
// build flag; ServerRows keeps those with a directory server of their own.
QStringList Rows(const QString& database, std::initializer_list<const char*> queries)
{
    QStringList rows;
    TConnection db(database);
    for (const char* sql : queries) {
        auto q = db.Prepare(sql);
        while (q.Step())
            rows.append(q.Text(0));
    }
    return rows;
}

// The embedded network: directory and file servers in one store.
class TEmbeddedRig : public TRig
{
public:
    explicit TEmbeddedRig(const QByteArray& description)
    {
        m_database = m_dir.filePath(QStringLiteral("network.sqlite"));
        m_volumes = m_dir.filePath(QStringLiteral("volumes"));
        m_files = std::make_shared<TEmbeddedStore>(m_database, m_volumes, description);
        m_tree = m_files->TreeName();
    }

    // Each session gets a fresh store on the same database and volumes, with an empty description,
    // so sessions are separate connections to the network the constructor set up.
    std::shared_ptr<INetworkBackend> Login(const QString& dottedUser) override
    {
        return std::make_shared<TEmbeddedBackend>(std::make_shared<TEmbeddedStore>(m_database, m_volumes, QByteArray()),
                                                  dottedUser);
    }

    // Objects, attributes, memberships and entry trustees go into one list, each value on its own
    // line, so a changed value shows up as a differing line.
    QStringList DirectoryState() override
    {
        QStringList state
            = Rows(m_database,
                   {"SELECT full_name || ' ' || class || ' ' || ifnull(creator, '') FROM objects",
                    "SELECT o.full_name || ' ' || a.name || ': ' || a.value FROM attributes a JOIN objects o ON o.id = "
                    "a.object",
                    "SELECT g.full_name || ' member: ' || u.full_name FROM members m JOIN objects g ON g.id = m.grp"
                    " JOIN objects u ON u.id = m.usr",
                    "SELECT object || ' ' || trustee || ' ' || rights FROM entry_trustees"});
        state.sort();
        return state;
    }

    bool Exists(const QString& fullName) override { return m_files->Find(fullName).has_value(); }

    std::optional<TGroupFacts> Group(const QString& fullName) override
    {
        const std::optional<TObject> group = m_files->Find(fullName);
        if (!group)
            return std::nullopt;
        TGroupFacts facts;
        facts.Owner = m_files->Attribute(*group, QStringLiteral("Owner")).value_or(QString());
        facts.Description = m_files->Attribute(*group, QStringLiteral("Description")).value_or(QString());
        for (const TObject& member : m_files->Members(*group))
            facts.Members << member.FullName;
        // Case-insensitive, as TGroupFacts promises, so a comparison does not hinge on how a
        // backend spells names.
        facts.Members.sort(Qt::CaseInsensitive);
        return facts;
    }

private:
    // Holds the database and the volumes for the life of the rig, and removes them when the rig
    // goes.
    QTemporaryDir m_dir;
};

bool Always()
{
    return true;
}

} // namespace

QStringList TRig::FileState()
{
    QStringList state = Rows(
        m_database,
        {"SELECT volume || ' ' || path || ' ' || ifnull(owner, '') || ' ' || created || ' ' || delete_inhibit || ' '"
         " || rename_inhibit || ' ' || space_limit || ' ' || ifnull(identity, '') FROM folders",
         "SELECT volume || ' ' || path || ' ' || trustee || ' ' || rights FROM trustees"});
    // Recursing and including hidden entries means a file or folder made anywhere on a volume
    // changes the state.
    QDirIterator it(m_volumes, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        state.append(it.next());
    state.sort();
    return state;
}

QString TRig::LocalFolder(const QString& unc)
{
    const std::optional<embedded::TLocation> where = m_files->Locate(unc);
    return where ? where->LocalPath : QString();
}

// Expects the UNC to resolve to a location; the result of Locate is dereferenced without a check.
embedded::TFolderInfo TRig::FolderInfo(const QString& unc)
{
    return m_files->FolderInfo(*m_files->Locate(unc));
}

quint16 TRig::TrusteeRights(const QString& unc, const QString& trustee)
{
    // A trustee with no entry at the folder gives 0, the header's "none".
    return m_files->TrusteeRights(*m_files->Locate(unc), m_files->Resolve(trustee)).value_or(0);
}

TRigPtr MakeEmbeddedRig(const QByteArray& description, const TRigOptions& options)
{
    // The embedded store has no size limit, paging or replication wait to set.
    Q_UNUSED(options);
    return std::make_unique<TEmbeddedRig>(description);
}

const std::vector<TBackendRow>& BackendRows()
{
    // Built once; the order here is the order of the rows in every parameterised test.
    static const std::vector<TBackendRow> rows = {
        {"Embedded", &Always, &MakeEmbeddedRig, false},
#ifdef VELMORA_LDAP_ROW
        {"Ldap", &LdapRigAvailable, &MakeLdapRig, true},
#endif
#ifdef VELMORA_AD_ROW
        {"Ad", &AdRigAvailable, &MakeAdRig, true},
#endif
#ifdef VELMORA_SMB_ROW
        {"AdSmb", &AdRigAvailable, &MakeAdSmbRig, true},
#endif
    };
    return rows;
}

std::vector<TBackendRow> ServerRows()
{
    std::vector<TBackendRow> rows;
    for (const TBackendRow& row : BackendRows()) {
        if (row.HasServer)
            rows.push_back(row);
    }
    return rows;
}
