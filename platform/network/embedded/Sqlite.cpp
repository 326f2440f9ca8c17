// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/network/embedded/Sqlite.h"

#include "platform/core/Errors.h"

#include <sqlite3.h>

#include <atomic>

namespace embedded {

namespace {
// Thirty seconds: how long a statement waits for a lock held by another connection before it fails
// with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 30000;
// Atomic because connections on several threads count into it; relaxed order is enough, since only
// the total is read and no other data is published through it.
std::atomic<quint64> g_statements {0};
} // namespace

quint64 StatementCount()
{
    return g_statements.load(std::memory_order_relaxed);
}

TConnection::TConnection(const QString& fileName)
    : m_fileName(fileName)
{
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so one connection
    // must only be used by one thread at a time. SQLITE_OPEN_CREATE makes the file when it does
    // not exist yet.
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, and its message is read from
        // that handle; without a handle only the number of the code is shown. The handle is closed
        // either way, because sqlite3_close accepts a null handle.
        const QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::number(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EVelmoraError(QStringLiteral("Netzwerkdatenbank %1 kann nicht geöffnet werden: %2").arg(fileName, text));
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // With extended codes, Fail reports the detailed code (a foreign key's constraint, for
    // example) and not only the primary one.
    sqlite3_extended_result_codes(m_db, 1);
    try {
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
        Exec("PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
}

TConnection::~TConnection()
{
    // Every cached statement is finalized before sqlite3_close, because a connection with live
    // statements cannot close. Every TStatement made from this connection must therefore be gone
    // before it is destroyed.
    for (auto& [sql, cached] : m_statements)
        sqlite3_finalize(cached.Stmt);
    sqlite3_close(m_db);
}

// The message comes from sqlite3_errmsg, so Fail must be called before any other call on this
// connection replaces the last error.
void TConnection::Fail(int rc, const char* what) const
{
    throw EVelmoraError(QStringLiteral("Netzwerkdatenbank %1: %2 (%3, %4)")
                            .arg(m_fileName, QString::fromUtf8(sqlite3_errmsg(m_db)), QString::fromUtf8(what))
                            .arg(rc));
}

void TConnection::Exec(const char* sql)
{
    g_statements.fetch_add(1, std::memory_order_relaxed);
    char* err = nullptr;
    // The text that sqlite3_exec allocates is freed without being read; Fail reads the same
    // message from the connection instead. sqlite3_free does nothing with null.
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        Fail(rc, sql);
}

TStatement TConnection::Prepare(const char* sql)
{
    // Every call is counted, whether its statement comes from the cache or is newly compiled.
    g_statements.fetch_add(1, std::memory_order_relaxed);
    // The key is a std::string made from the text, so the same SQL from a different pointer finds
    // the same entry.
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && !it->second.InUse) {
        it->second.InUse = true;
        return TStatement(*this, it->second.Stmt, &it->second.InUse);
    }
    // Only a text never seen before is kept. If a kept statement is still stepping (a loop over
    // query A calls Prepare(A) again inside), the second call gets a one-off statement without the
    // persistent flag, and its TStatement finalizes it.
    const bool keep = it == m_statements.end();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql, -1, keep ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc, sql);
    if (!keep)
        return TStatement(*this, stmt);
    // The entry is inserted here. unordered_map nodes never move on rehash, so the InUse pointer
    // handed to TStatement stays valid while more texts are added.
    TCached& cached = m_statements[sql];
    cached.Stmt = stmt;
    cached.InUse = true;
    return TStatement(*this, stmt, &cached.InUse);
}

bool TConnection::HasColumn(const char* table, const char* column)
{
    auto q = Prepare((QByteArray("PRAGMA table_info(") + table + ")").constData());
    // In table_info rows the column name is column 1. Returning from inside the loop leaves the
    // statement mid-step; its destructor resets it.
    while (q.Step())
        if (q.Text(1) == QLatin1String(column))
            return true;
    return false;
}

qint64 TConnection::LastInsertId() const
{
    // This refers to the latest INSERT on this connection, so it must be read right after that
    // statement and before another insert runs.
    return sqlite3_last_insert_rowid(m_db);
}

int TConnection::Changes() const
{
    // This counts the rows of the most recent INSERT, UPDATE or DELETE on this connection only.
    return sqlite3_changes(m_db);
}

TStatement::TStatement(TConnection& conn, sqlite3_stmt* stmt, bool* inUse)
    : m_conn(&conn)
    , m_stmt(stmt)
    , m_inUse(inUse)
{
}

// The source keeps its connection pointer but loses its statement and flag, so its destructor
// finalizes null, which does nothing, and does not hand the cached statement back twice.
TStatement::TStatement(TStatement&& other) noexcept
    : m_conn(other.m_conn)
    , m_stmt(other.m_stmt)
    , m_inUse(other.m_inUse)
{
    other.m_stmt = nullptr;
    other.m_inUse = nullptr;
}

TStatement::~TStatement()
{
    // Without a flag the statement belongs to this object alone and is finalized. A moved-from
    // object holds null here.
    if (!m_inUse) {
        sqlite3_finalize(m_stmt);
        return;
    }
    // Reset also ends a read the caller left open, so the connection's transaction can close.
    sqlite3_reset(m_stmt);
    // Bindings are cleared as well, so the next user of the cached statement cannot step with
    // values left over from this one.
    sqlite3_clear_bindings(m_stmt);
    *m_inUse = false;
}

TStatement& TStatement::Bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is destroyed when this method
    // returns.
    const int rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        m_conn->Fail(rc, sqlite3_sql(m_stmt));
    return *this;
}

TStatement& TStatement::Bind(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        m_conn->Fail(rc, sqlite3_sql(m_stmt));
    return *this;
}

TStatement& TStatement::Bind(int index, double value)
{
    const int rc = sqlite3_bind_double(m_stmt, index, value);
    if (rc != SQLITE_OK)
        m_conn->Fail(rc, sqlite3_sql(m_stmt));
    return *this;
}

TStatement& TStatement::BindNull(int index)
{
    const int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        m_conn->Fail(rc, sqlite3_sql(m_stmt));
    return *this;
}

// Any code other than ROW or DONE throws, including SQLITE_BUSY once the busy timeout has run out.
// Fail never returns, so the function needs no return after it.
bool TStatement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_conn->Fail(rc, sqlite3_sql(m_stmt));
}

// For running the same statement again with new values, as in a loop of inserts.
void TStatement::Reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

QString TStatement::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // column_text is called before column_bytes, so the byte count is that of the UTF-8 text. A
    // NULL column gives a null pointer and so a null QString.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
}

qint64 TStatement::Int(int column) const
{
    // A NULL column reads as 0; IsNull tells the two apart.
    return sqlite3_column_int64(m_stmt, column);
}

double TStatement::Real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

bool TStatement::IsNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

TConnectionPool::TConnectionPool(QString fileName)
    : m_fileName(std::move(fileName))
{
}

TConnectionPool::~TConnectionPool() = default;

// The mutex is held only while an idle connection is taken. Opening a new connection happens
// outside the lock, so a slow open does not hold up other threads. The number of connections has
// no limit.
TConnectionPool::THandle TConnectionPool::Acquire()
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_idle.empty()) {
            auto conn = std::move(m_idle.back());
            m_idle.pop_back();
            return THandle(*this, std::move(conn));
        }
    }
    return THandle(*this, std::make_unique<TConnection>(m_fileName));
}

TConnectionPool::THandle::THandle(TConnectionPool& pool, std::unique_ptr<TConnection> conn)
    : m_pool(&pool)
    , m_conn(std::move(conn))
{
}

TConnectionPool::THandle::~THandle()
{
    // A moved-from handle holds no connection.
    if (!m_conn)
        return;
    // A connection left inside a transaction (a failure while rolling back) is not reused.
    if (!sqlite3_get_autocommit(m_conn->Handle()))
        return;
    // A connection that is not given back is closed by the unique_ptr. One that is given back goes
    // to the end of the idle list, and Acquire takes from that end.
    QMutexLocker lock(&m_pool->m_mutex);
    m_pool->m_idle.push_back(std::move(m_conn));
}

TTransaction::TTransaction(TConnection& conn, Kind kind)
    : m_conn(conn)
{
    // BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout. A plain BEGIN
    // takes no lock until the first read.
    m_conn.Exec(kind == Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

TTransaction::~TTransaction()
{
    // A destructor must not throw, so the rollback calls sqlite3_exec directly and ignores its
    // result. A connection left inside a transaction is then not given back by THandle.
    if (m_open)
        sqlite3_exec(m_conn.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TTransaction::Commit()
{
    // If COMMIT throws, m_open stays true and the destructor rolls the transaction back.
    m_conn.Exec("COMMIT");
    m_open = false;
}

} // namespace embedded
