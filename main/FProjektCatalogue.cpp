// SPDX-License-Identifier: GPL-3.0-or-later
// The project catalogue and the selected project's details.
#include "main/FProjekt.h"

#include "directory/ClassImages.h"
#include "directory/ndk_u.h"
#include "main/OwnerDraw.h"
#include "main/PageMitglied.h"
#include "main/PageOwner.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageDlg.h"
#include "platform/network/controls/NetworkBackend.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QToolButton>
#include <QToolTip>

namespace {
constexpr int ProjectItemHeight = 17;
constexpr int TypeAheadIntervalMs = 1000;
// From this many projects the window is shown while its catalogue is built.
constexpr int ShowWhileBuildingFrom = 500;
// How often the window repaints while the catalogue is built.
constexpr qint64 ProgressIntervalMs = 50;

// Disables the window's controls and menu while it lives; then enables again what it disabled
// and takes the progress off the status bar, also when the build fails.
class TBuildingGuard
{
public:
    explicit TBuildingGuard(QMainWindow& window)
        : m_window(window)
    {
        for (QWidget* widget : {window.centralWidget(), static_cast<QWidget*>(window.menuBar())}) {
            if (widget && widget->isEnabled()) {
                widget->setEnabled(false);
                m_disabled.append(widget);
            }
        }
    }
    ~TBuildingGuard()
    {
        m_window.statusBar()->clearMessage();
        for (QWidget* widget : std::as_const(m_disabled))
            widget->setEnabled(true);
    }
    TBuildingGuard(const TBuildingGuard&) = delete;
    TBuildingGuard& operator=(const TBuildingGuard&) = delete;

private:
    QMainWindow& m_window;
    QList<QWidget*> m_disabled;
};

QString ProjectFolder(const QString& name)
{
    return Settings().ProjectRoot + QLatin1Char('\\') + name;
}

// The short name of an owner; an unknown owner (empty name) has none, rather than an error.
QString OwnerShortName(TNDK& ndk, const QString& owner)
{
    return owner.isEmpty() ? QString() : ndk.GetShortName(owner);
}
} // namespace

void TFProjekt::SetUpProjectList()
{
    LBProjekte->setSortingEnabled(true);
    LBProjekte->setSelectionMode(QAbstractItemView::SingleSelection);
    LBProjekte->setUniformItemSizes(true);
    LBProjekte->setItemDelegate(new TOwnerDrawDelegate(
        ProjectItemHeight,
        [this](QPainter* painter, const QStyleOptionViewItem& option, int index) {
            LBProjekteDrawItem(painter, option, index);
        },
        LBProjekte));
    // The handlers select themselves; the list's own mouse selection would also select the placeholder.
    new TEventHook(LBProjekte->viewport(), [this](QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            LBProjekteMouseDown(mouse->button(), mouse->position().toPoint());
            return true;
        }
        return event->type() == QEvent::MouseButtonDblClick;
    });
    new TEventHook(LBProjekte->viewport(), [this](QEvent* event) {
        if (event->type() != QEvent::ToolTip)
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QListWidgetItem* item = LBProjekte->itemAt(help->pos());
        const QString tip = item ? ProjectEntryToolTip(LBProjekte->row(item)) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, LBProjekte->viewport(), LBProjekte->visualItemRect(item));
        return true;
    });
    new TEventHook(LBProjekte, [this](QEvent* event) {
        if (event->type() == QEvent::KeyRelease)
            LBProjekteKeyUp();
        return false;
    });
    // Typing a name's first letters selects the project (the list's own keyboard search, then the
    // key release shows it). The default interval of 400 ms is too short for typing a name on a
    // school's list; a longer one chosen on the desktop stays.
    if (QApplication::keyboardInputInterval() < TypeAheadIntervalMs)
        QApplication::setKeyboardInputInterval(TypeAheadIntervalMs);
}

TProjectPtr TFProjekt::ProjectOfEntry(int row) const
{
    const QListWidgetItem* item = LBProjekte->item(row);
    if (ProjectCount == 0 || !item)
        return nullptr;
    // Rows and records share their order; only while an entry is being added do they differ.
    if (row < ProjectList.Count()) {
        TProjectPtr project = ProjectList.At(row);
        if (project->Name == item->text())
            return project;
    }
    return ProjectList.Find(item->text());
}

QString TFProjekt::ProjectEntryToolTip(int row) const
{
    const TProjectPtr project = ProjectOfEntry(row);
    if (project && !project->FolderMissing && project->IsScanned()) {
        const qint32 limit = project->SpaceLimitKB.load();
        if (IsOverSpaceLimit(project->TotalSize, limit))
            return QStringLiteral("Platzbeschränkung überschritten\n") + SpaceUsageText(project->TotalSize, limit);
    }
    const QListWidgetItem* item = LBProjekte->item(row);
    return item ? item->toolTip() : QString();
}

void TFProjekt::ShowSpaceUsage(int limitKB)
{
    // The marks of the list follow the statistics as they come in.
    LBProjekte->viewport()->update();
    const QListWidgetItem* item = SelectedProjectItem();
    const TProjectPtr project = item ? ProjectOfEntry(LBProjekte->row(item)) : nullptr;
    if (!project || project->FolderMissing || !project->IsScanned()) {
        laUsage->clear();
        laUsage->setToolTip(QString());
        laUsage->setStyleSheet(QString());
        return;
    }
    const qint32 limit = limitKB >= 0 ? limitKB : project->SpaceLimitKB.load();
    laUsage->setText(SpaceUsageText(project->TotalSize, limit));
    const bool over = IsOverSpaceLimit(project->TotalSize, limit);
    laUsage->setToolTip(over ? QStringLiteral("Platzbeschränkung überschritten") : QString());
    laUsage->setStyleSheet(over ? QStringLiteral("color: #c00000; font-weight: bold;") : QString());
}

bool TFProjekt::IsProjectVisible(const QString& group)
{
    return IsProjectVisibleTo(NDK->GetFieldValues(group, QStringLiteral("Owner")), Settings().LoginName,
                              Settings().AdministersProjects);
}

int TFProjekt::AddProjectEntry(const QString& name, const QString& group)
{
    auto* item = new TNameItem(name, group);
    LBProjekte->addItem(item);
    return LBProjekte->row(item);
}

void TFProjekt::AddNoProjectsEntry()
{
    auto* placeholder = new QListWidgetItem(QStringLiteral("keine Projekte"));
    placeholder->setFlags(Qt::ItemIsEnabled);
    LBProjekte->addItem(placeholder);
}

QListWidgetItem* TFProjekt::SelectedProjectItem() const
{
    QListWidgetItem* item = LBProjekte->currentItem();
    return (ProjectCount > 0 && item && item->isSelected()) ? item : nullptr;
}

void TFProjekt::BuildCatalogue()
{
    const TSettings& s = Settings();
    // No handler may act on a half-built catalogue while events are processed below; user input
    // waits anyway, and the rest of the window is disabled until the catalogue stands.
    const TBuildingGuard building(*this);
    // A large catalogue takes longer than the directory's copies last: each entry is read once.
    const std::shared_ptr<void> heldReads = NDK->HoldReads();
    LBProjekte->clear();
    NDK->SetFilter(QStringLiteral("Group"));
    TNDSList groups;
    NDK->ListEntries(s.ProjectsOU, groups);
    // Every group's owners from one question where the network answers so; otherwise group by group.
    const auto storedOwners = NDK->GroupAttributeValues(s.ProjectsOU, QStringLiteral("Owner"));
    // The Owner attributes read to decide visibility are read once only.
    QHash<QString, QString> ownerAttributes;
    for (const TNDSItem& group : std::as_const(groups)) {
        bool visible = s.SeeAllProjects;
        if (!visible) {
            // A group may have several owners; the first is the one the lists name.
            const QStringList owners = storedOwners
                ? storedOwners->value(group.Object.EntryName)
                : NDK->GetFieldValues(group.Object.EntryName, QStringLiteral("Owner"));
            ownerAttributes.insert(group.Object.EntryName, owners.value(0));
            visible = IsProjectVisibleTo(owners, s.LoginName, s.AdministersProjects);
        }
        if (visible)
            AddProjectEntry(group.Text, group.Object.EntryName);
    }
    ProjectCount = LBProjekte->count();
    if (ProjectCount == 0) {
        AddNoProjectsEntry();
        tsProjMitglied->spAdd->setEnabled(false);
    }
    // A large catalogue takes a while: the window shows how far it is instead of nothing.
    if (ProjectCount >= ShowWhileBuildingFrom && !isVisible())
        show();
    QElapsedTimer sinceRepaint;
    const auto showProgress = [&](int index) {
        if (index < ProjectCount)
            statusBar()->showMessage(CatalogueProgressText(index + 1, ProjectCount));
        // Paint the list and the progress before the slower reads; no user input is taken.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sinceRepaint.start();
    };
    showProgress(0);
    ProjectList.Clear();
    // Many projects share an owner: each owner's short name is asked for once.
    QHash<QString, QString> shortNames;
    const auto shortName = [&](const QString& owner) {
        auto it = shortNames.constFind(owner);
        if (it == shortNames.cend())
            it = shortNames.insert(owner, OwnerShortName(*NDK, owner));
        return *it;
    };
    // The project folders with their owners, dates and limits (for the statistics about to start)
    // from one question where the network answers so; a project whose folder is not among them is
    // looked up on its own below.
    const auto listedFolders = ProjectCount > 0 ? NDK->GetSubfolderFacts(s.ProjectRoot, s.ShowInfo) : std::nullopt;
    const auto listedFolder = [&](const QString& name) -> const TSubfolderFacts* {
        if (!listedFolders || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')))
            return nullptr;
        const auto it = listedFolders->constFind(name.toUpper());
        return it != listedFolders->cend() ? &*it : nullptr;
    };
    for (int i = 0; i < ProjectCount; ++i) {
        if (sinceRepaint.hasExpired(ProgressIntervalMs))
            showProgress(i);
        QListWidgetItem* item = LBProjekte->item(i);
        auto project = std::make_shared<TProject>();
        project->Name = item->text();
        project->GroupFullName = EntryNameOf(item);
        project->FolderPath = ProjectFolder(project->Name);
        const auto known = ownerAttributes.constFind(project->GroupFullName);
        project->OwnerName
            = shortName(known != ownerAttributes.cend() ? *known
                            : storedOwners              ? storedOwners->value(project->GroupFullName).value(0)
                                           : NDK->GetFieldValue(project->GroupFullName, QStringLiteral("Owner")));
        if (const TSubfolderFacts* folder = listedFolder(project->Name)) {
            if (project->OwnerName.isEmpty())
                project->OwnerName
                    = !folder->Owner.isEmpty() ? folder->Owner : NDK->GetFolderOwner(project->FolderPath);
            project->Created = folder->Created;
            if (s.ShowInfo) {
                project->SpaceLimitKB.store(folder->SpaceLimitKB);
                project->SpaceLimitRead = true;
            }
            ProjectList.Add(std::move(project));
            continue;
        }
        // A group left without its folder must not hide the projects after it: it is listed
        // marked, so that it can be deleted, and has no folder owner or date to read. Whether the
        // folder is there is asked of the file server (as the delete page does); a path on no
        // known volume still fails with the network's error.
        project->FolderMissing = !NDK->Backend().FolderExists(project->FolderPath);
        if (!project->FolderMissing) {
            // Owner, date and space limit from one look-up of the folder; the limit only for the
            // statistics about to start, a later scan reads it itself.
            const TFolderFacts facts
                = NDK->GetFolderFacts(project->FolderPath, project->OwnerName.isEmpty(), s.ShowInfo);
            if (project->OwnerName.isEmpty())
                project->OwnerName = facts.Owner;
            project->Created = facts.Created;
            if (facts.SpaceLimitRead) {
                project->SpaceLimitKB.store(facts.SpaceLimitKB);
                project->SpaceLimitRead = true;
            }
        } else {
            item->setData(FolderMissingRole, true);
            item->setToolTip(QStringLiteral("Projektordner fehlt"));
        }
        ProjectList.Add(std::move(project));
    }
}

void TFProjekt::AddProjectToCatalogue(int index, const QString& ownerShortName)
{
    const QListWidgetItem* item = LBProjekte->item(index);
    if (!item)
        throw ERangeError();
    auto project = std::make_shared<TProject>();
    project->Name = item->text();
    project->GroupFullName = EntryNameOf(item);
    project->FolderPath = ProjectFolder(project->Name);
    project->OwnerName = ownerShortName;
    project->Created = ToTDateTime(QDateTime::currentDateTime());
    ProjectList.Add(std::move(project));
    UpdateProjectListEntry(); // the new record has no statistics yet
    if (Settings().ShowInfo)
        StartFolderScan();
}

void TFProjekt::LBProjekteDrawItem(QPainter* painter, const QStyleOptionViewItem& option, int index)
{
    painter->setPen(FillRow(painter, option));
    const QRect rect = option.rect;
    int offset = 2;
    if (ProjectCount > 0) {
        const QPixmap image = MainImage(MainImageProject);
        painter->drawPixmap(rect.left() + 2, rect.top(), image);
        offset = image.width() + 6;
    }
    const QListWidgetItem* item = LBProjekte->item(index);
    const TProjectPtr project = ProjectOfEntry(index);
    if (project && !(option.state & QStyle::State_Selected) && project->IsScanned()
        && IsOverSpaceLimit(project->TotalSize, project->SpaceLimitKB.load()))
        painter->setPen(QColor(0xc0, 0, 0));
    if (item && item->data(FolderMissingRole).toBool()) {
        // A project without its folder stands out until it is deleted or repaired.
        QFont font = painter->font();
        font.setItalic(true);
        painter->setFont(font);
        if (!(option.state & QStyle::State_Selected))
            painter->setPen(QColor(Qt::darkRed));
    }
    painter->drawText(rect.adjusted(offset, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, item ? item->text() : QString());
}

void TFProjekt::LBProjekteMouseDown(Qt::MouseButton button, const QPoint& pos)
{
    QListWidgetItem* item = LBProjekte->itemAt(pos);
    if (!item || ProjectCount == 0) {
        LBProjekte->clearSelection();
        return;
    }
    LBProjekte->setCurrentItem(item);
    SelectedIndex = LBProjekte->row(item);
    ShowProjectDetails();
    if (button == Qt::RightButton && Settings().ShowInfo) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        ShowProjectInfo();
    }
}

void TFProjekt::LBProjekteKeyUp()
{
    if (QListWidgetItem* item = SelectedProjectItem()) {
        SelectedIndex = LBProjekte->row(item);
        ShowProjectDetails();
    }
}

void TFProjekt::ShowProjectDetails()
{
    const QListWidgetItem* item = SelectedProjectItem();
    if (!item)
        return;
    const QString name = item->text();
    // The folder catalogued for the project, also after the settings moved the project root.
    const TProjectPtr project = ProjectList.Find(name);
    const QString folder = project ? project->FolderPath : ProjectFolder(name);
    TProjMitgliedPage& members = *tsProjMitglied;
    // Every page names the selected project before the first read that can fail; the change page
    // names none until the project's owner and restriction are read.
    members.laProjektName->setText(QStringLiteral("Projekt: ") + name);
    CurrentGroup = EntryNameOf(item);
    emit DeletePageProjectShown(name);
    tsOwner->ClearProject();
    bool membersLoaded = false;
    try {
        if (members.tvAuswahl->topLevelItemCount() == 0)
            members.BuildSelectionTree();
        members.LoadMembers();
        membersLoaded = true;
        members.ReadMemberRights();
        members.UpdateAddButton();
        members.UpdateRemoveButton();

        if (project && project->FolderMissing) {
            // Nothing to read from a folder that is gone; the page stays usable for deleting the group.
            laSpace->clear();
            ShowSpaceUsage();
            CurrentOwner = NDK->GetFieldValue(CurrentGroup, QStringLiteral("Owner"));
            laFileDate->setText(QStringLiteral("Projektordner fehlt"));
            LaOwner->setText(QStringLiteral("Projekteigentümer ") + OwnerShortName(*NDK, CurrentOwner));
            return;
        }
        const int limit = NDK->GetSpaceLimit(folder);
        laSpace->setText(limit != 0 ? QStringLiteral("Platzbeschränkung: %1 MB").arg(limit / 1024) : QString());
        ShowSpaceUsage(limit);
        CurrentOwner = NDK->GetFieldValue(CurrentGroup, QStringLiteral("Owner"));
        if (CurrentOwner.isEmpty())
            CurrentOwner = NDK->GetFolderOwner(folder);
        laFileDate->setText(QStringLiteral("angelegt am ") + DateToStr(NDK->GetFolderCreationDate(folder)));
        const QString ownerShort = OwnerShortName(*NDK, CurrentOwner);
        QStringList ownersShort {ownerShort};
        const QStringList owners = NDK->GetFieldValues(CurrentGroup, QStringLiteral("Owner"));
        if (owners.size() > 1) {
            ownersShort.clear();
            for (const QString& owner : owners)
                ownersShort << OwnerShortName(*NDK, owner);
        }
        LaOwner->setText(QStringLiteral("Projekteigentümer ") + ownersShort.join(QStringLiteral(", ")));
        emit ChangePageProjectShown(name, limit, ownerShort);
    } catch (...) {
        // Nothing may go on describing the project shown before.
        if (!membersLoaded)
            members.LBMember->clear();
        members.UpdateAddButton();
        members.UpdateRemoveButton();
        ClearProjectDetails();
        throw;
    }
}

void TFProjekt::ShowProjectInfo()
{
    const QListWidgetItem* item = SelectedProjectItem();
    if (!item)
        return;
    const QString name = item->text();
    const int memberCount = NDK->GroupMemberCount(CurrentGroup);
    const TProjectPtr project = ProjectList.Find(name);
    ShowInformation(ProjectInfoText(name, laFileDate->text(), LaOwner->text(), memberCount, project.get()));
}

void TFProjekt::BuildSelectionTree()
{
    tsProjMitglied->BuildSelectionTree();
}

void TFProjekt::meProjektInfoClick()
{
    meProjektInfo->setChecked(!meProjektInfo->isChecked());
    TSettings& s = Settings();
    s.ShowInfo = meProjektInfo->isChecked();
    if (s.ShowInfo && !s.ScanFinished && !ScanThread)
        StartFolderScan();
}
