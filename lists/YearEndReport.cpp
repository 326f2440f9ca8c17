// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/YearEndReport.h"

#include "directory/ndk_u.h"
#include "main/Catalogue.h"
#include "main/ProjectOps.h"
#include "platform/core/Errors.h"
#include "platform/network/controls/NetworkBackend.h"
#include "settings/Settings.h"

#include <QSet>
#include <algorithm>

namespace {

// Whether the directory knows the entry a name points to. The embedded directory drops an
// "Owner" value with its user; a directory without that check keeps the name of a deleted user.
bool EntryExists(TNDK& ndk, const QString& fullName)
{
    // The class name is read only to probe the entry and is thrown away; any EVelmoraError,
    // whatever its cause, makes the entry count as absent.
    try {
        ndk.GetEntryClassName(fullName);
        return true;
    } catch (const EVelmoraError&) {
        return false;
    }
}

// Copies the project's own fields and takes the measured numbers only when statistics are given
// and the folder exists. A row for a missing folder therefore keeps -1 for its counts and size and
// an empty last-change text.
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

// A LastChange of 0 stands for no file time at all and gives an empty text. Otherwise the time is
// formatted without a zone, e.g. "2023-05-07T14:03:00".
QString LastChangeText(const TProject& project)
{
    if (project.LastChange == 0)
        return QString();
    return FromTDateTime(project.LastChange).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// Uses truncating integer division on 64-bit values: 972800 bytes against a 1000 KB limit (1024000
// bytes) give 97280000 / 1024000 = 95. The result rises above 100 once the files exceed the limit.
int UsedPercent(const TProject& project)
{
    const qint32 limit = project.SpaceLimitKB.load();
    if (limit <= 0)
        return -1;
    return static_cast<int>(project.TotalSize * 100 / (qint64(limit) * 1024));
}

QList<TReportSection> BuildReport(TNDK& ndk, const QList<TReportProject>& projects, const QList<const TProject*>& stats,
                                  const TReportOptions& options)
{
    // The two lists are read in parallel by index, so a size mismatch is rejected before any
    // directory read.
    if (stats.size() != projects.size())
        throw ERangeError();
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
    TReportSection incomplete {QStringLiteral("incomplete"), QStringLiteral("Unvollständige Projekte"), {}};

    // Only the calendar date of Now is used, so ages count whole days regardless of the time of
    // day.
    const QDate today = options.Now.date();

    for (qsizetype i = 0; i < projects.size(); ++i) {
        const TReportProject& p = projects.at(i);
        const TProject& st = *stats.at(i);
        TReportRow row = RowOf(p, &st);
        // The first three sections exclude each other: a missing folder wins, then a folder
        // without files, then the staleness test. The same project can still also land in the
        // owner, incomplete and limit sections below.
        if (p.FolderMissing) {
            row.Reason = QStringLiteral("Projektordner fehlt");
            noFolder.Rows.append(row);
        } else if (st.FileCount == 0) {
            // A folder with subfolders but no files is still empty, and the reason names the
            // subfolder count, e.g. "nur leere Unterordner (3)".
            row.Reason = st.FolderCount == 0 ? QStringLiteral("Projektordner leer")
                                             : QStringLiteral("nur leere Unterordner (%1)").arg(st.FolderCount);
            empty.Rows.append(row);
        } else if (st.LastChange != 0) {
            // With Days 365, a last change 400 days before today gives 400 >= 365, so the row
            // reads "seit 400 Tagen unverändert".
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
            // row is reused for each section, but append stores a copy, so overwriting Reason here
            // leaves rows already added to other sections unchanged.
            row.Reason = p.OwnerAttribute.isEmpty()
                ? QStringLiteral("kein Eigentümer")
                : QStringLiteral("%1 existiert nicht").arg(TNDK::FullNameToDN(p.OwnerAttribute));
            ownerMissing.Rows.append(row);
        }
        // A create or delete stopped part way, that no start of its maker has mended yet.
        if (const QString interrupted = InterruptedText(ndk.GetFieldValue(p.Group, QStringLiteral("Description")));
            !interrupted.isEmpty()) {
            row.Reason = interrupted;
            incomplete.Rows.append(row);
        }
        // The limit comes from the scan's statistics, not from the TReportProject, as the header
        // states.
        const qint32 limit = st.SpaceLimitKB.load();
        if (!p.FolderMissing && limit > 0) {
            // Exceeding the limit takes precedence over the threshold. The threshold test stays in
            // integers: with a 1000 KB limit and 90 %, it needs TotalSize * 100 >= 90 * 1000 *
            // 1024, that is at least 921600 bytes. qint64 is used from the start so the product
            // cannot overflow an int.
            if (IsOverSpaceLimit(st.TotalSize, limit)) {
                row.Reason = QStringLiteral("Platzbeschränkung überschritten");
                overLimit.Rows.append(row);
            } else if (st.TotalSize * 100 >= qint64(options.ThresholdPercent) * limit * 1024) {
                // The shown percent is truncated by UsedPercent, so a project just over the
                // threshold shows the threshold value itself, e.g. "90 % belegt".
                row.Reason = QStringLiteral("%1 % belegt").arg(UsedPercent(st));
                overLimit.Rows.append(row);
            }
        }
    }

    // Every group of the container, also those the user does not see: a folder of an invisible
    // project has its group.
    if (s.SeeAllProjects || s.AdministersProjects) {
        // Restricts the following listing of the projects container to group entries.
        ndk.SetFilter(QStringLiteral("Group"));
        TNDSList groups;
        ndk.ListEntries(s.ProjectsOU, groups);
        QSet<QString> names;
        // Group names are case-folded so a folder matches its group regardless of letter case.
        for (const TNDSItem& g : std::as_const(groups))
            names.insert(g.Text.toCaseFolded());
        QStringList folders;
        // Without a projects folder there is no folder without its group.
        if (ndk.Backend().FolderExists(s.ProjectRoot))
            for (const TFolderItem& item : ndk.Backend().ListFolder(s.ProjectRoot))
                if (item.IsFolder)
                    folders.append(item.Name);
        // Sorted case-insensitively so the "Ordner ohne Gruppe" rows come out in name order.
        std::sort(folders.begin(), folders.end(), ProjectNameLess);
        for (const QString& folder : std::as_const(folders)) {
            // The scan passes over names beginning with "."; they are no projects.
            if (folder.startsWith(QLatin1Char('.')) || names.contains(folder.toCaseFolded()))
                continue;
            TReportRow row;
            row.Name = folder;
            // The folder's path is built by joining the project root and the folder name with a
            // backslash.
            row.Folder = s.ProjectRoot + QLatin1Char('\\') + folder;
            row.Reason = QStringLiteral("keine Gruppe in %1").arg(TNDK::FullNameToDN(s.ProjectsOU));
            noGroup.Rows.append(row);
        }
    }
    // The first six sections always appear, in this fixed order, even when they have no rows.
    QList<TReportSection> sections {empty, stale, ownerMissing, overLimit, noFolder, noGroup};
    // Rare, and mended at its maker's next start: shown only when there is one.
    if (!incomplete.Rows.isEmpty())
        sections.append(incomplete);
    return sections;
}

// Builds the parallel lists from one snapshot of the catalogue. records holds the project pointers
// for the whole call, so the raw pointers handed to the other overload stay valid until it
// returns.
QList<TReportSection> BuildReport(TNDK& ndk, const TProjectList& catalogue, const TReportOptions& options)
{
    const QList<TProjectPtr> records = catalogue.Snapshot();
    QList<TReportProject> projects;
    QList<const TProject*> stats;
    for (const TProjectPtr& r : records) {
        // The catalogue keeps the owner's short name only; whether the owner still exists needs
        // the full name the group names.
        const QString ownerAttribute = ndk.GetFieldValue(r->GroupFullName, QStringLiteral("Owner"));
        // A Created value of 0 means no known creation time and becomes an empty text; any other
        // value becomes a date such as "2023-05-07".
        const QString created = r->Created == 0 ? QString() : FromTDateTime(r->Created).date().toString(Qt::ISODate);
        projects.append({r->Name, r->GroupFullName, ownerAttribute, r->OwnerName, created, r->FolderPath,
                         r->FolderMissing, r->SpaceLimitKB.load()});
        stats.append(r.get());
    }
    return BuildReport(ndk, projects, stats, options);
}

// Nine heads in the same order as the nine texts of ReportRowTexts, matching ReportColumnCount.
QStringList ReportHeads()
{
    return {QStringLiteral("Projekt"), QStringLiteral("Eigentümer"),  QStringLiteral("angelegt am"),
            QStringLiteral("Dateien"), QStringLiteral("Größe / MB"),  QStringLiteral("Beschränkung"),
            QStringLiteral("belegt"),  QStringLiteral("letzte Änd."), QStringLiteral("Grund")};
}

QStringList ReportRowTexts(const TReportRow& row)
{
    const QLocale locale = ProgramLocale();
    // Tries a date-time first, which suits LastChange, then a plain date, which suits Created;
    // empty or unreadable text yields an empty cell.
    const auto date = [](const QString& iso) {
        const QDate d = QDateTime::fromString(iso, Qt::ISODate).date();
        const QDate day = d.isValid() ? d : QDate::fromString(iso, Qt::ISODate);
        return day.isValid() ? day.toString(ShortDateFormat()) : QString();
    };
    QString limit;
    // A limit below one megabyte would read "0 MB".
    if (row.SpaceLimitKB >= 1024)
        limit = QStringLiteral("%1 MB").arg(row.SpaceLimitKB / 1024);
    else if (row.SpaceLimitKB > 0)
        limit = QStringLiteral("%1 KB").arg(row.SpaceLimitKB);
    return {row.Name,
            row.Owner,
            date(row.Created),
            row.FileCount < 0 ? QString() : QString::number(row.FileCount),
            row.SizeBytes < 0 ? QString() : locale.toString(double(row.SizeBytes) / 1048576.0, 'f', 2),
            limit,
            row.UsedPercent < 0 ? QString() : QStringLiteral("%1 %").arg(row.UsedPercent),
            date(row.LastChange),
            row.Reason};
}

QString ReportSectionCaption(const TReportSection& section)
{
    // The count is taken from Rows, so an empty section reads e.g. "Gruppen ohne Projektordner
    // (0)".
    return QStringLiteral("%1 (%2)").arg(section.Title).arg(section.Rows.size());
}

QString ReportTitleText(const QString& institutionName, const QString& institutionPlace)
{
    return QStringLiteral("Jahresabschluss-Bericht ") + institutionName + QLatin1Char(' ') + institutionPlace;
}
