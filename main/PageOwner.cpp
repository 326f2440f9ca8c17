// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/PageOwner.h"

#include "directory/ClassImages.h"
#include "directory/ndk_u.h"
#include "main/FProjekt.h"
#include "main/OwnerDraw.h"
#include "main/PageMitglied.h"
#include "main/PageTools.h"
#include "main/ProjectOps.h"
#include "main/ProjectRules.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageDlg.h"
#include "platform/gui/Application.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace {
QLabel* NewLabel(const QString& caption, QWidget* parent, const char* name)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}
} // namespace

TOwnerPage::TOwnerPage(TFProjekt& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    Bevel4 = NewBevel(this, "Bevel4");
    Bevel3 = NewBevel(this, "Bevel3");
    Label8 = NewLabel(QStringLiteral("Eigentümer ändern für Projekt:  "), Bevel4, "Label8");
    laChangeProject = NewLabel(QStringLiteral("Projekteigentümer ändern."), Bevel4, "laChangeProject");
    QFont bold = laChangeProject->font();
    bold.setBold(true);
    laChangeProject->setFont(bold);
    Label10 = NewLabel(QStringLiteral("Jetziger Eigentümer:"), Bevel4, "Label10");
    laChangeOwner = NewLabel(QString(), Bevel4, "laChangeOwner");
    label9 = NewLabel(QStringLiteral("neuer Eigentümer"), Bevel4, "label9");
    edChangeOwner = new QLineEdit(Bevel4);
    edChangeOwner->setObjectName(QStringLiteral("edChangeOwner"));
    edChangeOwner->setReadOnly(true);
    spChangeOwner = new QToolButton(Bevel4);
    spChangeOwner->setObjectName(QStringLiteral("spChangeOwner"));
    spChangeOwner->setIcon(QIcon(ClassImage(TNDK::ClassCode(QStringLiteral("User")))));
    spChangeOwner->setToolTip(QStringLiteral("Neuen Eigentümer auswählen"));
    chChangeOwner = new QCheckBox(QStringLiteral("ich bin selbst Eigentümer"), Bevel4);
    chChangeOwner->setObjectName(QStringLiteral("chChangeOwner"));
    chChangeSpace = new QCheckBox(QStringLiteral("keine Platzbeschränkung im Projektordner"), Bevel3);
    chChangeSpace->setObjectName(QStringLiteral("chChangeSpace"));
    chChangeSpace->setChecked(true);
    spChangeSpace = new QSpinBox(Bevel3);
    spChangeSpace->setObjectName(QStringLiteral("spChangeSpace"));
    spChangeSpace->setRange(0, MaxSpaceMegabytes);
    spChangeSpace->setEnabled(false);
    SetSwitchedColour(spChangeSpace, false);
    Label12 = NewLabel(QStringLiteral("Megabyte Platzbeschränkung"), Bevel3, "Label12");
    buChangeOwner = new QPushButton(QStringLiteral("Ändern"), this);
    buChangeOwner->setObjectName(QStringLiteral("buChangeOwner"));
    buChangeOwner->setEnabled(false);

    auto* owner = new QGridLayout(Bevel4);
    owner->addWidget(Label8, 0, 0);
    owner->addWidget(laChangeProject, 0, 1, 1, 2);
    owner->addWidget(Label10, 1, 0);
    owner->addWidget(laChangeOwner, 1, 1, 1, 2);
    owner->addWidget(label9, 2, 0);
    owner->addWidget(edChangeOwner, 2, 1);
    owner->addWidget(spChangeOwner, 2, 2);
    owner->addWidget(chChangeOwner, 3, 1, 1, 2);
    auto* space = new QGridLayout(Bevel3);
    space->addWidget(chChangeSpace, 0, 0, 1, 2);
    space->addWidget(spChangeSpace, 1, 0);
    space->addWidget(Label12, 1, 1);
    space->setColumnStretch(1, 1);
    auto* page = new QVBoxLayout(this);
    page->addWidget(Bevel4);
    page->addWidget(Bevel3);
    page->addWidget(buChangeOwner, 0, Qt::AlignHCenter);
    page->addStretch();

    connect(edChangeOwner, &QLineEdit::textChanged, this, Guard(this, &TOwnerPage::edChangeOwnerChange));
    connect(spChangeOwner, &QToolButton::clicked, this, Guard(this, &TOwnerPage::spChangeOwnerClick));
    connect(chChangeOwner, &QCheckBox::clicked, this, Guard(this, &TOwnerPage::chChangeOwnerClick));
    connect(chChangeSpace, &QCheckBox::clicked, this, Guard(this, &TOwnerPage::chChangeSpaceClick));
    connect(spChangeSpace, &QSpinBox::valueChanged, this, Guard(this, &TOwnerPage::spChangeSpaceChange));
    connect(buChangeOwner, &QPushButton::clicked, this, Guard(this, &TOwnerPage::buChangeOwnerClick));
    connect(&m_form, &TFProjekt::ChangePageProjectShown, this, Guard(this, &TOwnerPage::ProjectShown));
    // The pages are made before the window fills its page control. Only a page the user gets to
    // see counts: hiding tabs at start-up passes the current page through this one unseen.
    connect(m_form.PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_form.PageControl1->widget(index) == this && m_form.isVisible()
            && m_form.PageControl1->isTabVisible(index))
            Guarded([this] { tsOwnerShow(); });
    });
}

void TOwnerPage::ProjectShown(const QString& name, int spaceLimitKB, const QString& ownerShortName)
{
    const TSettings& s = Settings();
    const TSpaceControls space = ChangeProjectSpace(s.CanEditSettings, s.ConfiguredSpaceLimit, spaceLimitKB);
    {
        // Filling in for a selection is no change of the user's.
        const QSignalBlocker block(spChangeSpace);
        ApplySpaceBounds(spChangeSpace, space);
    }
    chChangeSpace->setChecked(space.NoRestriction);
    chChangeSpace->setEnabled(space.BoxEnabled);
    SpaceBoxClicked(chChangeSpace, spChangeSpace);
    m_shownNoRestriction = chChangeSpace->isChecked();
    m_shownMegabytes = spChangeSpace->value();
    edChangeOwner->clear();
    laChangeProject->setText(name);
    laChangeOwner->setText(ownerShortName);
    m_project = m_form.ProjectList.Find(name);
    edChangeOwnerChange();
}

const QString TOwnerPage::NoProjectHint = QStringLiteral("Markieren Sie links ein Projekt, um es zu ändern.");

void TOwnerPage::ClearProject()
{
    m_project.reset();
    edChangeOwner->clear();
    laChangeProject->clear();
    laChangeOwner->clear();
    buChangeOwner->setEnabled(false);
}

void TOwnerPage::tsOwnerShow()
{
    // Without a selection the page stays, empty, and says what to do first.
    if (!m_form.SelectedProjectItem()) {
        ClearProject();
        laChangeProject->setText(NoProjectHint);
    }
}

void TOwnerPage::edChangeOwnerChange()
{
    buChangeOwner->setEnabled(!edChangeOwner->text().isEmpty());
}

void TOwnerPage::chChangeOwnerClick()
{
    SelfOwnerClicked(*m_form.NDK, edChangeOwner, chChangeOwner);
}

void TOwnerPage::spChangeOwnerClick()
{
    // Members are the likely new owners: the picker marks them.
    QStringList members;
    for (const TNDSItem& member : m_form.tsProjMitglied->MemberEntries())
        members.append(member.Object.EntryName);
    ChooseOwner(*m_form.NDK, this, QStringLiteral("Neuen Eigentümer auswählen"), edChangeOwner, chChangeOwner, members);
}

void TOwnerPage::chChangeSpaceClick()
{
    buChangeOwner->setEnabled(true);
    SpaceBoxClicked(chChangeSpace, spChangeSpace);
}

void TOwnerPage::spChangeSpaceChange()
{
    buChangeOwner->setEnabled(true);
}

bool TOwnerPage::AddOwnerAsMember(const QString& newOwner)
{
    if (!m_project)
        return false;
    TProjMitgliedPage& members = *m_form.tsProjMitglied;
    bool added = false;
    try {
        const QString full = m_form.NDK->DNToFullName(newOwner);
        if (!members.IsMember(full)) {
            m_form.NDK->AddGroupMember(m_project->GroupFullName, full);
            members.LBMember->addItem(new TNameItem(newOwner, full));
            added = true;
        }
    } catch (...) {
        // The list shows the network's members also after a failure.
        members.LoadMembers();
        throw;
    }
    members.LoadMembers();
    return added;
}

void TOwnerPage::buChangeOwnerClick()
{
    if (!Settings().CanManageProjects) {
        ShowError(ManageRefusedText(Settings().ProjectRoot));
        return;
    }
    TNDK& ndk = *m_form.NDK;
    // Only the project the page was filled for: after a failed selection or a deletion there is none.
    if (!m_project || !IsCatalogued(m_form.ProjectList, m_project.get())) {
        ShowError(QStringLiteral("Markieren Sie zuerst ein Projekt"));
        return;
    }
    const TProjectPtr entry = m_project;
    const QString folder = entry->FolderPath;
    const QString newOwner = edChangeOwner->text();
    TStatusProgress progress(m_form);
    bool changed = false;
    if (!newOwner.isEmpty()) {
        // A group may have several owners; the new one replaces them all. Either that or losing the
        // project (no owner any more and no administrator) is told first.
        const QString newOwnerFull = ndk.DNToFullName(newOwner);
        const QStringList owners = ndk.GetFieldValues(entry->GroupFullName, QStringLiteral("Owner"));
        const bool keeps = MayDeleteProject(Settings().LoginName, newOwnerFull, Settings().AdministersProjects);
        if (AsksBeforeHandOver(owners, keeps)) {
            QStringList shortNames;
            for (const QString& owner : owners)
                shortNames << ndk.GetShortName(owner);
            if (!Confirm(HandOverQuestion(entry->Name, shortNames, ndk.GetShortName(newOwnerFull), keeps)))
                return;
        }
        progress.Step(QStringLiteral("Projekt %1 wird geändert …").arg(entry->Name));
        changed = true;
        const QString previousOwner = entry->OwnerName;
        entry->OwnerName = ndk.GetShortName(newOwnerFull);
        // A member before the hand-over, while this user may still write the group.
        const bool added = AddOwnerAsMember(newOwner);
        try {
            SetProjectOwner(ndk, entry->GroupFullName, folder, newOwnerFull);
        } catch (...) {
            // Refused (a file server that keeps owners to privileged logins): the project stays as it
            // was, without the member added for the hand-over.
            entry->OwnerName = previousOwner;
            if (added) {
                try {
                    ndk.RemoveGroupMember(entry->GroupFullName, newOwnerFull);
                } catch (const std::exception&) {
                    // The refusal is the one to report; the list shows who is a member.
                }
                m_form.tsProjMitglied->LoadMembers();
            }
            throw;
        }
    }
    // The space controls show whole MB: writing them back unchanged would round a restriction
    // that is not a whole number of MB (or lift one below 1 MB).
    if (chChangeSpace->isChecked() != m_shownNoRestriction || spChangeSpace->value() != m_shownMegabytes) {
        const int kb = SpaceLimitKB(chChangeSpace->isChecked(), spChangeSpace->value());
        progress.Step(QStringLiteral("Projekt %1 wird geändert …").arg(entry->Name));
        ndk.SetSpaceLimit(folder, kb);
        entry->SpaceLimitKB = kb;
        changed = true;
    }
    m_form.ShowProjectDetails();
    if (changed)
        progress.Done(QStringLiteral("Projekt %1 geändert").arg(entry->Name));
}
