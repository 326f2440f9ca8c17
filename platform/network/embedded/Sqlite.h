// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace embedded {

// A thin layer over the SQLite C API. Errors throw EVelmoraError naming the database file.

class TStatement;

// Statements run on any connection of this process (each Prepare and each Exec): what tests count
// to see how many questions an operation asks of the database.
quint64 StatementCount();

// One open connection. Not shared between threads at the same time; TConnectionPool hands each
// caller its own for the length of one operation.
class TConnection
{
public:
    explicit TConnection(const QString& fileName);
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    void Exec(const char* sql);
    // Each statement text is compiled once per connection and kept; a statement still in use
    // (the same text prepared again while its first use steps on) gets a fresh one for the call.
    TStatement Prepare(const char* sql);
    // Whether the table has the column (for upgrading databases of earlier versions).
    bool HasColumn(const char* table, const char* column);
    qint64 LastInsertId() const;
    int Changes() const;
    [[noreturn]] void Fail(int rc, const char* what) const;
    sqlite3* Handle() const { return m_db; }
    const QString& FileName() const { return m_fileName; }

private:
    struct TCached
    {
        sqlite3_stmt* Stmt = nullptr;
        bool InUse = false;
    };
    sqlite3* m_db = nullptr;
    QString m_fileName;
    std::unordered_map<std::string, TCached> m_statements; // nodes stay put: TStatement points at InUse
};

class TStatement
{
public:
    // inUse: the cache's flag of a kept statement, which is reset and given back instead of
    // finalized; nullptr for one of its own.
    TStatement(TConnection& conn, sqlite3_stmt* stmt, bool* inUse = nullptr);
    TStatement(TStatement&& other) noexcept;
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    TStatement& operator=(TStatement&&) = delete;

    TStatement& Bind(int index, const QString& value);
    TStatement& Bind(int index, qint64 value);
    TStatement& Bind(int index, int value) { return Bind(index, static_cast<qint64>(value)); }
    TStatement& Bind(int index, double value);
    TStatement& BindNull(int index);
    // Advances to the next row; false when there is none.
    bool Step();
    void Run()
    {
        while (Step()) { }
    }
    void Reset();
    QString Text(int column) const;
    qint64 Int(int column) const;
    double Real(int column) const;
    bool IsNull(int column) const;
    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    TConnection* m_conn;
    sqlite3_stmt* m_stmt;
    bool* m_inUse;
};

// Connections for any thread: Acquire takes an idle one (or opens a new one), the handle gives it
// back when it goes out of scope. Every connection runs in WAL mode with a busy timeout, so a
// second process or thread waits for a writer instead of failing.
class TConnectionPool
{
public:
    explicit TConnectionPool(QString fileName);
    ~TConnectionPool();

    class THandle
    {
    public:
        THandle(TConnectionPool& pool, std::unique_ptr<TConnection> conn);
        THandle(THandle&&) noexcept = default;
        ~THandle();
        TConnection* operator->() const { return m_conn.get(); }
        TConnection& operator*() const { return *m_conn; }

    private:
        TConnectionPool* m_pool;
        std::unique_ptr<TConnection> m_conn;
    };

    THandle Acquire();
    const QString& FileName() const { return m_fileName; }

private:
    QString m_fileName;
    QMutex m_mutex;
    std::vector<std::unique_ptr<TConnection>> m_idle;
};

// A transaction that rolls back unless committed. Writers take the write lock at the start
// (BEGIN IMMEDIATE), so two writers never deadlock upgrading a read lock.
class TTransaction
{
public:
    enum Kind { Read, Write };
    TTransaction(TConnection& conn, Kind kind);
    ~TTransaction();
    void Commit();

private:
    TConnection& m_conn;
    bool m_open = true;
};

} // namespace embedded
