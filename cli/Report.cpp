// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Report.h"

#include "cli/Stats.h"
#include "directory/ndk_u.h"
#include "main/Catalogue.h"
#include "platform/core/Errors.h"
#include "platform/network/controls/NetworkBackend.h"
#include "settings/Settings.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace {

// Whether the directory knows the entry a name points to. The embedded directory drops an
// "Owner" value with its user; a directory without that check keeps the name of a deleted user.
bool EntryExists(TNDK& ndk, const QString& fullName)
{
    try {
        ndk.GetEntryClassName(fullName);
        return true;
    } catch (const EVelmoraError&) {
        return false;
    }
}

TReportRow RowOf(const TReportProject& p, const TProject* stats)
{
    TReportRow row;
    row.Name = p.Name;
    row.Owner = p.Owner;
    row.Created = p.Created;
    row.Folder = p.Folder;
    row.SpaceLimitKB = p.SpaceLimitKB;
    if (stats && !p.FolderMissing) {
        row.FileCount = stats->FileCount;
        row.SizeBytes = stats->TotalSize;
        row.LastChange = LastChangeText(*stats);
        row.UsedPercent = UsedPercent(*stats);
    }
    return row;
}

} // namespace

QList<TReportSection> BuildReport(TNDK& ndk, const QList<TReportProject>& projects, const TReportOptions& options)
{
    const TSettings& s = Settings();
    TReportSection empty {QStringLiteral("empty"), QStringLiteral("Leere Projekte"), {}};
    TReportSection stale {
        QStringLiteral("stale"), QStringLiteral("Projekte ohne Änderung seit %1 Tagen").arg(options.Days), {}};
    TReportSection ownerMissing {
        QStringLiteral("owner_missing"), QStringLiteral("Projekte, deren Eigentümer nicht mehr existiert"), {}};
    TReportSection overLimit {
        QStringLiteral("over_limit"),
        QStringLiteral("Projekte über der Platzbeschränkung oder ab %1 % belegt").arg(options.ThresholdPercent),
        {}};
    TReportSection noFolder {QStringLiteral("group_without_folder"), QStringLiteral("Gruppen ohne Projektordner"), {}};
    TReportSection noGroup {QStringLiteral("folder_without_group"), QStringLiteral("Ordner ohne Gruppe"), {}};

    QList<TStatsInput> inputs;
    for (const TReportProject& p : projects)
        inputs.append({p.Name, p.Group, p.Folder, p.FolderMissing, p.SpaceLimitKB});
    const QList<TProjectPtr> stats = ScanStatistics(ndk, inputs);
    const QDate today = options.Now.date();

    for (qsizetype i = 0; i < projects.size(); ++i) {
        const TReportProject& p = projects.at(i);
        const TProject& st = *stats.at(i);
        TReportRow row = RowOf(p, &st);
        if (p.FolderMissing) {
            row.Reason = QStringLiteral("Projektordner fehlt");
            noFolder.Rows.append(row);
        } else if (st.FileCount == 0) {
            row.Reason = st.FolderCount == 0 ? QStringLiteral("Projektordner leer")
                                             : QStringLiteral("nur leere Unterordner (%1)").arg(st.FolderCount);
            empty.Rows.append(row);
        } else if (st.LastChange != 0) {
            const qint64 age = FromTDateTime(st.LastChange).date().daysTo(today);
            if (age >= options.Days) {
                row.Reason = QStringLiteral("seit %1 Tagen unverändert").arg(age);
                stale.Rows.append(row);
            }
        }
        // The group's "Owner" names the owner; without it the folder's owner stands in, and a
        // folder whose owner went with its user has none.
        if (!p.OwnerAttribute.isEmpty() ? !EntryExists(ndk, p.OwnerAttribute)
                                        : (!p.FolderMissing && p.Owner.isEmpty())) {
            row.Reason = p.OwnerAttribute.isEmpty()
                ? QStringLiteral("kein Eigentümer")
                : QStringLiteral("%1 existiert nicht").arg(TNDK::FullNameToDN(p.OwnerAttribute));
            ownerMissing.Rows.append(row);
        }
        const qint32 limit = st.SpaceLimitKB.load();
        if (!p.FolderMissing && limit > 0) {
            if (IsOverSpaceLimit(st.TotalSize, limit)) {
                row.Reason = QStringLiteral("Platzbeschränkung überschritten");
                overLimit.Rows.append(row);
            } else if (st.TotalSize * 100 >= qint64(options.ThresholdPercent) * limit * 1024) {
                row.Reason = QStringLiteral("%1 % belegt").arg(UsedPercent(st));
                overLimit.Rows.append(row);
            }
        }
    }

    // Every group of the container, also those the user does not see: a folder of an invisible
    // project has its group.
    if (s.SeeAllProjects || IsProjectVisibleTo(QString(), s.LoginName)) {
        ndk.SetFilter(QStringLiteral("Group"));
        TNDSList groups;
        ndk.ListEntries(s.ProjectsOU, groups);
        QSet<QString> names;
        for (const TNDSItem& g : std::as_const(groups))
            names.insert(g.Text.toCaseFolded());
        const QDir root(ndk.Backend().LocalPath(s.ProjectRoot));
        QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        std::sort(folders.begin(), folders.end(), ProjectNameLess);
        for (const QString& folder : std::as_const(folders)) {
            // The scan passes over names beginning with "."; they are no projects.
            if (folder.startsWith(QLatin1Char('.')) || names.contains(folder.toCaseFolded()))
                continue;
            TReportRow row;
            row.Name = folder;
            row.Folder = s.ProjectRoot + QLatin1Char('\\') + folder;
            row.Reason = QStringLiteral("keine Gruppe in %1").arg(TNDK::FullNameToDN(s.ProjectsOU));
            noGroup.Rows.append(row);
        }
    }
    return {empty, stale, ownerMissing, overLimit, noFolder, noGroup};
}

namespace {

const QStringList kFields
    = {QStringLiteral("name"),           QStringLiteral("owner"),        QStringLiteral("created"),
       QStringLiteral("file_count"),     QStringLiteral("size_bytes"),   QStringLiteral("last_change"),
       QStringLiteral("space_limit_kb"), QStringLiteral("used_percent"), QStringLiteral("folder"),
       QStringLiteral("reason")};

QString Number(qint64 value)
{
    return value < 0 ? QString() : QString::number(value);
}

QStringList Cells(const TReportRow& r)
{
    return {r.Name,
            r.Owner,
            r.Created,
            Number(r.FileCount),
            Number(r.SizeBytes),
            r.LastChange,
            Number(r.SpaceLimitKB),
            Number(r.UsedPercent),
            r.Folder,
            r.Reason};
}

QJsonValue JsonNumber(qint64 value)
{
    return value < 0 ? QJsonValue() : QJsonValue(value);
}

QString CsvField(const QString& value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void CsvLine(QTextStream& out, const QStringList& cells)
{
    QStringList quoted;
    for (const QString& c : cells)
        quoted << CsvField(c);
    out << quoted.join(QLatin1Char(',')) << "\r\n";
}

} // namespace

void WriteReportTable(const QList<TReportSection>& report, QTextStream& out)
{
    const QStringList heads = {QStringLiteral("Projekt"), QStringLiteral("Eigentümer"),  QStringLiteral("Angelegt"),
                               QStringLiteral("Dateien"), QStringLiteral("letzte Änd."), QStringLiteral("Grund")};
    bool first = true;
    for (const TReportSection& section : report) {
        if (!first)
            out << '\n';
        first = false;
        out << section.Title << " (" << section.Rows.size() << ")\n";
        if (section.Rows.isEmpty()) {
            out << "  (keine)\n";
            continue;
        }
        QList<QStringList> rows;
        for (const TReportRow& r : section.Rows)
            rows.append({r.Name, r.Owner, r.Created, Number(r.FileCount), r.LastChange.left(10), r.Reason});
        QList<qsizetype> widths;
        for (const QString& h : heads)
            widths.append(h.size());
        for (const QStringList& row : rows)
            for (qsizetype i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], row[i].size());
        const auto line = [&](const QStringList& cells) {
            QString text = QStringLiteral("  ");
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (i > 0)
                    text += QStringLiteral("  ");
                text += i + 1 < cells.size() ? cells[i].leftJustified(widths[i]) : cells[i];
            }
            out << text << '\n';
        };
        line(heads);
        for (const QStringList& row : rows)
            line(row);
    }
}

void WriteReportJson(const QList<TReportSection>& report, QTextStream& out)
{
    QJsonArray sections;
    for (const TReportSection& section : report) {
        QJsonArray rows;
        for (const TReportRow& r : section.Rows)
            rows.append(QJsonObject {{QStringLiteral("name"), r.Name},
                                     {QStringLiteral("owner"), r.Owner},
                                     {QStringLiteral("created"), r.Created},
                                     {QStringLiteral("file_count"), JsonNumber(r.FileCount)},
                                     {QStringLiteral("size_bytes"), JsonNumber(r.SizeBytes)},
                                     {QStringLiteral("last_change"), r.LastChange},
                                     {QStringLiteral("space_limit_kb"), JsonNumber(r.SpaceLimitKB)},
                                     {QStringLiteral("used_percent"), JsonNumber(r.UsedPercent)},
                                     {QStringLiteral("folder"), r.Folder},
                                     {QStringLiteral("reason"), r.Reason}});
        sections.append(QJsonObject {{QStringLiteral("section"), section.Key},
                                     {QStringLiteral("title"), section.Title},
                                     {QStringLiteral("rows"), rows}});
    }
    out << QString::fromUtf8(QJsonDocument(sections).toJson(QJsonDocument::Indented));
}

void WriteReportCsv(const QList<TReportSection>& report, QTextStream& out)
{
    CsvLine(out, QStringList {QStringLiteral("section")} + kFields);
    for (const TReportSection& section : report)
        for (const TReportRow& r : section.Rows)
            CsvLine(out, QStringList {section.Key} + Cells(r));
}
