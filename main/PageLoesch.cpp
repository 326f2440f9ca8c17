// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/PageLoesch.h"

#include "directory/ndk_u.h"
#include "main/FProjekt.h"
#include "main/PageMitglied.h"
#include "main/PageOwner.h"
#include "main/PageTools.h"
#include "main/ProjectOps.h"
#include "main/ProjectRules.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageDlg.h"
#include "platform/gui/Application.h"
#include "platform/gui/HourGlass.h"
#include "platform/network/controls/NetworkBackend.h"
#include "settings/Settings.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the delete page from a read-only warning memo, the name of the project to delete and a
// button. The main window's DeletePageProjectShown signal reaches ProjectShown, which binds the
// page to the catalogue record of that name. BuLoeschClick checks rights, the bound row and
// record, and the refusal rules, then asks for confirmation. It then deletes folder and group and
// removes the list row and the catalogue record, in that order. Both handlers are connected
// through Guard.
TProjLoeschPage::TProjLoeschPage(TFProjekt& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("Achtung !!!\n\nProjekte können nur gelöscht werden, wenn der Projektordner "
                                       "leer ist.\nLöschen Sie zunächst alle Dateien und Unterverzeichnisse."));
    Label6 = new QLabel(QStringLiteral("zu löschendes Projekt"), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    QFont bold = Label6->font();
    bold.setBold(true);
    Label6->setFont(bold);
    EdLoesch = new QLineEdit(this);
    EdLoesch->setObjectName(QStringLiteral("EdLoesch"));
    EdLoesch->setReadOnly(true);
    BuLoesch = new QPushButton(QStringLiteral("Löschen"), this);
    BuLoesch->setObjectName(QStringLiteral("BuLoesch"));

    auto* page = new QVBoxLayout(this);
    page->addWidget(Memo1, 1);
    page->addWidget(Label6);
    page->addWidget(EdLoesch);
    page->addWidget(BuLoesch, 0, Qt::AlignHCenter);
    page->addStretch(1);

    connect(BuLoesch, &QPushButton::clicked, this, Guard(this, &TProjLoeschPage::BuLoeschClick));
    connect(&m_form, &TFProjekt::DeletePageProjectShown, this, Guard(this, &TProjLoeschPage::ProjectShown));
}

void TProjLoeschPage::SetMemoColour(unsigned rgb)
{
    QPalette palette = Memo1->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, QColor::fromRgb(rgb));
    Memo1->setPalette(palette);
}

void TProjLoeschPage::ProjectShown(const QString& name)
{
    EdLoesch->setText(name);
    // Find can return null for a name missing from the catalogue; the next click then refuses with
    // the selection message.
    m_project = m_form.ProjectList.Find(name);
}

void TProjLoeschPage::BuLoeschClick()
{
    const TSettings& s = Settings();
    // Rights are checked first, so a user without them never reaches the selection or refusal
    // checks.
    if (!s.CanManageProjects) {
        ShowError(ManageRefusedText(s.ProjectRoot));
        return;
    }
    TNDK& ndk = *m_form.NDK;
    // The local copy of the shared pointer keeps the record alive for the whole click, even after
    // m_project is reset below.
    const TProjectPtr project = m_project;
    // The project's own row, wherever the list's selection has moved since it was shown.
    QListWidgetItem* item = project ? ProjectRow(m_form.LBProjekte, *project) : nullptr;
    // All four must hold: a selected row, the bound project's row, its record still in the
    // catalogue, and a shown name.
    if (!m_form.SelectedProjectItem() || !item || !IsCatalogued(m_form.ProjectList, project.get())
        || EdLoesch->text().isEmpty()) {
        ShowError(QStringLiteral("Markieren Sie zuerst ein Projekt"));
        return;
    }
    // Name, group and folder are copied before anything is deleted, because the record leaves the
    // catalogue further down.
    const QString name = project->Name;
    const QString group = project->GroupFullName;
    const QString folder = project->FolderPath;
    if (const TRefusal refusal = DeleteProjectRefusal(ndk, name, group, folder)) {
        MessageDlg(refusal.Text, refusal.Type, TMsgDlgButtons::OK);
        return;
    }
    if (!Confirm(DeleteProjectQuestion(name)))
        return;

    THourGlass hourglass;
    TStatusProgress progress(m_form);
    progress.Step(QStringLiteral("Projekt %1 wird gelöscht …").arg(name));
    DeleteProject(ndk, group, folder);
    // The row found above is removed at its current position, whatever is selected now, and then
    // freed.
    delete m_form.LBProjekte->takeItem(m_form.LBProjekte->row(item));
    --m_form.ProjectCount;
    if (m_form.ProjectCount == 0)
        m_form.AddNoProjectsEntry();
    m_form.ShowNoProject();
    // The record is found by identity in a snapshot; a negative index means it has already left
    // the catalogue, and nothing more is removed.
    const int index = m_form.ProjectList.Snapshot().indexOf(project);
    if (index >= 0)
        m_form.ProjectList.Delete(index);
    m_project.reset();
    // The folder scan is restarted only when the settings ask for the info display.
    if (s.ShowInfo)
        m_form.StartFolderScan();
    EdLoesch->clear();
    progress.Done(QStringLiteral("Projekt %1 gelöscht").arg(name));
}
