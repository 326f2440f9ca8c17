// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SmbdRequests.h"

#include "tests/support/Process.h"

#include <QRegularExpression>
#include <chrono>
#include <cstdio>
#include <thread>

// The constructor switches smbd's profile counting on through smbcontrol with the DC's own
// smb.conf. It counts as available only if that call succeeds and smbstatus then reports at least
// one smb2 count.
TSmbdRequests::TSmbdRequests(const TSambaDc& dc)
    : m_conf(dc.Folder() + QLatin1String("/etc/smb.conf"))
{
    const TToolResult on = RunProgram(
        QStringLiteral("smbcontrol"),
        {QStringLiteral("-s"), m_conf, QStringLiteral("smbd"), QStringLiteral("profile"), QStringLiteral("count")});
    m_available = on.Exit == 0 && !Now().isEmpty();
    if (!m_available)
        std::fprintf(stderr, "smbd's profile counts are not available: %s\n", qPrintable(Text(on.Out + on.Err)));
}

TSmbdRequests::TCounts TSmbdRequests::Now() const
{
    const TToolResult r
        = RunProgram(QStringLiteral("smbstatus"), {QStringLiteral("-s"), m_conf, QStringLiteral("--profile")});
    // A line such as "smb2_create_count: 12" gives key "create" and value 12; other counters are
    // skipped.
    static const QRegularExpression line(QStringLiteral("^smb2_(\\w+)_count:\\s*(\\d+)"),
                                         QRegularExpression::MultilineOption);
    TCounts counts;
    for (auto it = line.globalMatch(QString::fromUtf8(r.Out)); it.hasNext();) {
        const auto m = it.next();
        counts[m.captured(1)] = m.captured(2).toLongLong();
    }
    return counts;
}

TSmbdRequests::TCounts TSmbdRequests::Settled() const
{
    TCounts now = Now();
    // Reads again every 1.5 s until two readings in a row agree. Starting from an empty map makes
    // any non-empty first reading poll at least once.
    for (TCounts last; now != last;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        last = std::exchange(now, Now());
    }
    return now;
}

TSmbdRequests::TCounts TSmbdRequests::Since(const TCounts& before) const
{
    const TCounts now = Settled();
    TCounts since;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A kind missing from before counts from zero. Key "" sums every difference, so before
        // create=2 and now create=5, close=1 gives create=3, close=1, ""=4.
        const qint64 n = it.value() - before.value(it.key());
        if (n != 0)
            since[it.key()] = n;
        since[QString()] += n;
    }
    return since;
}

std::string TSmbdRequests::Listed(const TCounts& counts)
{
    std::string text;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        text += (it.key().isEmpty() ? std::string("in all") : it.key().toStdString()) + '=' + std::to_string(it.value())
            + ' ';
    return text;
}
