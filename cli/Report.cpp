// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Report.h"

#include "cli/Export.h"
#include "cli/Stats.h"

#include "QVBiff/QVBiff.h"
#include "lists/ListExport.h"
#include "lists/ReportSheet.h"
#include "platform/core/Csv.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

// Turns each project into the scan's input, measures all folders with ScanStatistics and hands the
// records on as plain pointers to the other BuildReport. An empty project list starts no scan
// thread, because ScanStatistics returns before starting one.
QList<TReportSection> BuildReport(TNDK& ndk, const QList<TReportProject>& projects, const TReportOptions& options)
{
    QList<TStatsInput> inputs;
    for (const TReportProject& p : projects)
        inputs.append({p.Name, p.Group, p.Folder, p.FolderMissing, p.SpaceLimitKB});
    // The shared pointers in scanned keep each TProject alive while stats is used, so stats must
    // not outlive this call. Records come back one per input in input order, which pairs stats[i]
    // with projects[i].
    const QList<TProjectPtr> scanned = ScanStatistics(ndk, inputs);
    QList<const TProject*> stats;
    for (const TProjectPtr& record : scanned)
        stats.append(record.get());
    return BuildReport(ndk, projects, stats, options);
}

namespace {

// The CSV column names that follow the leading section column; their order must stay that of
// Cells.
const QStringList kFields
    = {QStringLiteral("name"),           QStringLiteral("owner"),        QStringLiteral("created"),
       QStringLiteral("file_count"),     QStringLiteral("size_bytes"),   QStringLiteral("last_change"),
       QStringLiteral("space_limit_kb"), QStringLiteral("used_percent"), QStringLiteral("folder"),
       QStringLiteral("reason")};

// A negative value is written as an empty cell: -1 gives "", 0 gives "0".
QString Number(qint64 value)
{
    return value < 0 ? QString() : QString::number(value);
}

// One CSV row in the order of kFields, with every number passed through Number.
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

// As Number, but for JSON: a negative value becomes null, so 0 can still be told apart from no
// value.
QJsonValue JsonNumber(qint64 value)
{
    return value < 0 ? QJsonValue() : QJsonValue(value);
}

} // namespace

// Prints each section as its title with its row count, then a six-column table of the most used
// fields. Sections are parted by one blank line, and a section without rows gets a placeholder
// line instead of heads.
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
        // Every row has as many cells as heads, so widths[i] exists for each i. A column is as
        // wide as its widest cell or head.
        for (const QStringList& row : rows)
            for (qsizetype i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths[i], row[i].size());
        // Each line is indented by two spaces and its columns are parted by two more. The last
        // cell is not padded, so lines carry no trailing blanks.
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

// One JSON array with an object per section (key, title, rows), even for a section without rows.
// Row keys match the CSV columns, and negative numbers become null.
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

// All sections go into one table: a single head line, then each row with its section's key in
// front. A section without rows writes no line, and no line end is added here.
void WriteReportCsv(const QList<TReportSection>& report, QTextStream& out)
{
    out << CsvLine(QStringList {QStringLiteral("section")} + kFields);
    for (const TReportSection& section : report)
        for (const TReportRow& r : section.Rows)
            out << CsvLine(QStringList {section.Key} + Cells(r));
}

// Takes the institution's name and place from the settings and stamps the file with the current
// time. The path's suffix picks the format through ListFormatOf, and the writer lives on this
// stack frame for the whole write.
void WriteReportFile(const QList<TReportSection>& report, const QString& path)
{
    const TSettings& s = Settings();
    TQVBiffIV writer;
    WriteFileOrFail(path, [&] {
        WriteReport(ListFormatOf(path), writer, path, report, s.InstitutionName, s.InstitutionPlace,
                    ToTDateTime(QDateTime::currentDateTime()));
    });
}
