// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Export.h"

#include "cli/Stats.h"

#include "QVBiff/QVBiff.h"
#include "directory/ndk_u.h"
#include "lists/ListExport.h"
#include "lists/ListSheet.h"
#include "lists/MemberRows.h"
#include "lists/ProjectRows.h"
#include "main/Catalogue.h"
#include "platform/network/controls/NetworkBackend.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QDir>
#include <functional>
#include <stdexcept>

void WriteFileOrFail(const QString& path, const std::function<void()>& write)
{
    // FileNotWritten yields a cause only when writing failed, and the message carries that cause
    // and the path in native form.
    if (const auto cause = FileNotWritten(path, write))
        throw std::runtime_error(QStringLiteral("Datei kann nicht erstellt werden. %1: %2")
                                     .arg(QDir::toNativeSeparators(path), *cause)
                                     .toStdString());
}

void AddCatalogueRecords(TNDK& ndk, const QList<TExportProject>& projects, TProjectList& catalogue)
{
    const TSettings& s = Settings();
    for (const TExportProject& p : projects) {
        auto project = std::make_shared<TProject>();
        project->Name = p.Name;
        project->GroupFullName = p.Group;
        // The folder path always joins ProjectRoot and the name with a backslash.
        project->FolderPath = s.ProjectRoot + QLatin1Char('\\') + p.Name;
        project->FolderMissing = !ndk.Backend().FolderExists(project->FolderPath);
        // An empty Owner attribute leaves OwnerName empty, and the folder facts are then asked to
        // supply the owner.
        project->OwnerName = p.OwnerAttribute.isEmpty() ? QString() : ndk.GetShortName(p.OwnerAttribute);
        // A missing folder gets no facts, so its owner, creation date and space limit keep their
        // defaults.
        if (!project->FolderMissing) {
            const TFolderFacts facts = ndk.GetFolderFacts(project->FolderPath, project->OwnerName.isEmpty(), true);
            if (project->OwnerName.isEmpty())
                project->OwnerName = facts.Owner;
            project->Created = facts.Created;
            // The limit is stored only when it could be read; otherwise SpaceLimitRead stays
            // false.
            if (facts.SpaceLimitRead) {
                project->SpaceLimitKB.store(facts.SpaceLimitKB);
                project->SpaceLimitRead = true;
            }
        }
        catalogue.Add(std::move(project));
    }
}

void CountFolderStatistics(TNDK& ndk, TProjectList& catalogue)
{
    const QList<TProjectPtr> records = catalogue.Snapshot();
    QList<TStatsInput> inputs;
    for (const TProjectPtr& p : records)
        inputs.append({p->Name, p->GroupFullName, p->FolderPath, p->FolderMissing, p->SpaceLimitKB.load()});
    const QList<TProjectPtr> counted = ScanStatistics(ndk, inputs);
    // Results are matched to records by position, so this relies on ScanStatistics returning one
    // entry per input in input order.
    for (qsizetype i = 0; i < records.size(); ++i) {
        TProject& p = *records.at(i);
        const TProject& c = *counted.at(i);
        p.FolderCount = c.FolderCount;
        p.FileCount = c.FileCount;
        p.TotalSize = c.TotalSize;
        p.LastChange = c.LastChange;
        p.SpaceLimitKB.store(c.SpaceLimitKB.load());
        // The counted values are copied into the catalogue's existing records, which are then
        // marked as scanned.
        p.SetScanned();
    }
}

void WriteProjectListFile(TNDK& ndk, const TProjectList& catalogue, const QString& path)
{
    const TSettings& s = Settings();
    // The writer is created before the callback runs, and ListFormatOf picks the format from the
    // path's suffix.
    TQVBiffIV writer;
    WriteFileOrFail(path, [&] {
        WriteProjectList(ListFormatOf(path), writer, path, ProjectListHeads(), BuildProjectRows(catalogue, ndk),
                         s.InstitutionName, s.InstitutionPlace, ToTDateTime(QDateTime::currentDateTime()));
    });
}

void WriteMemberListFile(TNDK& ndk, const QString& projectName, const QString& group, const QString& ownerName,
                         const QString& path)
{
    const TSettings& s = Settings();
    // The member rows are built before WriteFileOrFail runs, so only the list writing happens
    // inside the callback.
    const QList<TGridRow> rows = MemberTableRows(ReadMembers(MemberListEntries(ndk, group), ownerName, ndk));
    TQVBiffIV writer;
    WriteFileOrFail(path, [&] {
        WriteMemberList(ListFormatOf(path), writer, path, projectName, MemberListHeads(), rows, s.InstitutionName,
                        s.InstitutionPlace, ToTDateTime(QDateTime::currentDateTime()));
    });
}
