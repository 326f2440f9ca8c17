// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/SambaDc.h"

#include <QMap>
#include <QString>
#include <string>

// The SMB2 requests the DC's smbd answered, from its profile counts (switched on by the
// constructor): what tests and benchmarks count to see how many round trips an operation costs.
// smbd adds a connection's counts to the totals about once a second, so Since() waits until they
// stay put (seconds: for tests that count, never for timings).
class TSmbdRequests
{
public:
    using TCounts = QMap<QString, qint64>; // "create", "find", "close" ... -> requests

    explicit TSmbdRequests(const TSambaDc& dc);
    // False where smbd was built without profiling; the reason went to standard error.
    bool Available() const { return m_available; }
    // The totals once the connections' last counts are in.
    TCounts Settled() const;
    // The requests since before (Settled()), per kind and (key "") in all.
    TCounts Since(const TCounts& before) const;
    // "close=3 create=3 ..." for a failure message.
    static std::string Listed(const TCounts& counts);

private:
    TCounts Now() const;

    QString m_conf;
    bool m_available = false;
};
