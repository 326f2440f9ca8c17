// SPDX-License-Identifier: GPL-3.0-or-later
// The access rules in cn=config form say what slapd.conf says, rule for rule and in its order.
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

QString Read(const char* name)
{
    QFile file(QStringLiteral(VELMORA_SLAPD_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each "access to" rule with its indented "by" lines, in the file's order, blanks simplified.
QStringList ConfRules(const QString& conf)
{
    QStringList rules;
    bool inRule = false;
    for (const QString& line : conf.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("access to "))) {
            rules.append(line.mid(QStringLiteral("access ").size()));
            inRule = true;
        } else if (inRule && line.startsWith(QLatin1Char(' ')) && !line.trimmed().isEmpty()) {
            rules.last() += QLatin1Char(' ') + line.trimmed();
        } else {
            inRule = false;
        }
    }
    for (QString& rule : rules)
        rule = rule.simplified();
    return rules;
}

// The olcAccess values without their "{n}", checking that n counts up from 0 in each entry.
QStringList LdifRules(const QString& ldif)
{
    QStringList rules;
    int expected = 0;
    static const QRegularExpression value(QStringLiteral("^olcAccess: \\{(\\d+)\\}(.*)$"));
    for (const QString& line : ldif.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("dn: ")))
            expected = 0;
        const QRegularExpressionMatch m = value.match(line);
        if (!m.hasMatch())
            continue;
        EXPECT_EQ(m.captured(1).toInt(), expected++) << line.toStdString();
        rules.append(m.captured(2).simplified());
    }
    return rules;
}

TEST(AccessLdif, HoldsTheRulesOfSlapdConfInTheirOrder)
{
    const QStringList conf = ConfRules(Read("slapd.conf.in"));
    ASSERT_EQ(conf.size(), 7);
    EXPECT_EQ(LdifRules(Read("access.ldif.in")), conf);
}

} // namespace
