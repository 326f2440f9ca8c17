// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/PageNeu.h"

#include "directory/ClassImages.h"
#include "directory/ndk_u.h"
#include "main/FProjekt.h"
#include "main/OwnerDraw.h"
#include "main/PageTools.h"
#include "main/ProjectRules.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageDlg.h"
#include "platform/gui/Application.h"
#include "platform/gui/HourGlass.h"
#include "platform/network/controls/NetworkBackend.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <functional>

namespace {

// Adds the trustee without the facade's wait for a freshly made folder.
void AddTrusteeNow(TNDK& ndk, const QString& folder, const QString& trustee, const QString& rights)
{
    struct TRestore
    {
        TNDK& ndk;
        int delay;
        ~TRestore() { ndk.AddTrusteeDelayMs = delay; }
    } restore {ndk, ndk.AddTrusteeDelayMs};
    ndk.AddTrusteeDelayMs = 0;
    ndk.AddTrustee(folder, trustee, rights);
}

// The facade waits in AddTrustee for the file server to take the new folder; the page does that
// wait itself, keeping the window painted, and lets the facade add the trustee at once.
void AddTrusteeAfterWait(TNDK& ndk, const QString& folder, const QString& group)
{
    WaitWithoutInput(ndk.AddTrusteeDelayMs);
    AddTrusteeNow(ndk, folder, group, QStringLiteral("RWECMF"));
}

// Removes the empty folder this create made. Making it took C and A on the project root, removing
// it takes E on the folder itself, which the creator holds only as a member of the project's
// group: when refused, it grants itself E (A allows that) and tries once more; the assignment
// goes with the folder.
void RemoveOwnFolder(TNDK& ndk, const QString& folder)
{
    try {
        ndk.SetFolderFlags(folder, QStringLiteral("-DI -RI"));
    } catch (const std::exception&) {
        // The flags may never have been set; the removal tells whether they are in the way.
    }
    try {
        ndk.DeleteFolder(folder);
        return;
    } catch (const std::exception& refused) {
        const QString self = Settings().LoginName;
        try {
            AddTrusteeNow(ndk, folder, self, QStringLiteral("E"));
        } catch (const std::exception&) {
            throw EVelmoraError(ExceptionText(refused));
        }
    }
    try {
        ndk.DeleteFolder(folder);
    } catch (const std::exception&) {
        try {
            ndk.RemoveTrustee(folder, Settings().LoginName);
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
}

// What a create has made after its group, taken back in reverse order when a later step fails.
struct TCreateUndo
{
    TNDK& Ndk;
    QString Name;
    QString Group;
    QString Folder;
    bool TrusteeAdding = false; // the trustee may exist from here on

    // Undoes what can be undone and returns the failure's text followed by what was and was not.
    QString Undo(const QString& error)
    {
        QStringList undone;
        QStringList notUndone;
        const auto attempt = [&](const QString& what, const std::function<void()>& step) {
            try {
                step();
                undone << what;
            } catch (const std::exception& e) {
                notUndone << what + QStringLiteral(": ") + ExceptionText(e);
            }
        };
        const QString folderText = QStringLiteral("der Projektordner ") + Folder;
        // The folder did not exist before this create (it refuses an existing one), so any folder
        // there now is its own.
        try {
            if (Ndk.FolderExists(Folder)) {
                const QDir local(Ndk.Backend().LocalPath(Folder));
                if (local.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                    // Its trustee assignments go with it.
                    attempt(folderText, [&] { RemoveOwnFolder(Ndk, Folder); });
                } else {
                    notUndone << folderText + QStringLiteral(": er ist nicht mehr leer");
                    if (TrusteeAdding)
                        attempt(QStringLiteral("die Trustee-Zuweisung der Gruppe auf ") + Folder,
                                [&] { Ndk.RemoveTrustee(Folder, Group); });
                }
            }
        } catch (const std::exception& e) {
            notUndone << folderText + QStringLiteral(": ") + ExceptionText(e);
        }
        attempt(QStringLiteral("die Gruppe ") + TNDK::FullNameToDN(Group), [&] { Ndk.DeleteEntry(Group); });
        return CreateUndoneText(error, Name, undone, notUndone);
    }
};

} // namespace

TProjektNeuPage::TProjektNeuPage(TFProjekt& form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    Bevel1 = NewBevel(this, "Bevel1");
    Bevel2 = NewBevel(this, "Bevel2");
    P = new QLabel(QStringLiteral("Projektname"), Bevel1);
    P->setObjectName(QStringLiteral("P"));
    EdNeu = new QLineEdit(Bevel1);
    EdNeu->setObjectName(QStringLiteral("EdNeu"));
    EdNeu->setFont(QFont(QStringLiteral("Courier New"), 10));
    EdNeu->setMaxLength(MaxProjectNameLength);
    Label1 = new QLabel(QStringLiteral("Geben  Sie hier den Projektname ein."), Bevel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Verwenden Sie einen kurzen, prägnanten Namen."), Bevel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label7 = new QLabel(QStringLiteral("Projekteigentümer"), Bevel1);
    Label7->setObjectName(QStringLiteral("Label7"));
    edOwner = new QLineEdit(Bevel1);
    edOwner->setObjectName(QStringLiteral("edOwner"));
    edOwner->setReadOnly(true);
    spOwner = new QToolButton(Bevel1);
    spOwner->setObjectName(QStringLiteral("spOwner"));
    spOwner->setIcon(QIcon(ClassImage(TNDK::ClassCode(QStringLiteral("User")))));
    spOwner->setToolTip(QStringLiteral("Eigentümer auswählen"));
    chOwner = new QCheckBox(QStringLiteral("ich bin selbst Eigentümer"), Bevel1);
    chOwner->setObjectName(QStringLiteral("chOwner"));
    chSpace = new QCheckBox(QStringLiteral("keine Platzbeschränkung im Projektordner"), Bevel2);
    chSpace->setObjectName(QStringLiteral("chSpace"));
    chSpace->setChecked(true);
    SpSpace = new QSpinBox(Bevel2);
    SpSpace->setObjectName(QStringLiteral("SpSpace"));
    SpSpace->setRange(0, MaxSpaceMegabytes);
    Label11 = new QLabel(QStringLiteral("Megabyte Platzbeschränkung"), Bevel2);
    Label11->setObjectName(QStringLiteral("Label11"));
    BuNeu = new QPushButton(QStringLiteral("Erstellen"), this);
    BuNeu->setObjectName(QStringLiteral("BuNeu"));
    BuNeu->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    BuNeu->setEnabled(false);

    auto* names = new QGridLayout(Bevel1);
    names->addWidget(P, 0, 0);
    names->addWidget(EdNeu, 0, 1, 1, 2);
    names->addWidget(Label1, 1, 1, 1, 2);
    names->addWidget(Label2, 2, 1, 1, 2);
    names->addWidget(Label7, 3, 0);
    names->addWidget(edOwner, 3, 1);
    names->addWidget(spOwner, 3, 2);
    names->addWidget(chOwner, 4, 1, 1, 2);
    auto* space = new QGridLayout(Bevel2);
    space->addWidget(chSpace, 0, 0, 1, 2);
    space->addWidget(SpSpace, 1, 0);
    space->addWidget(Label11, 1, 1);
    space->setColumnStretch(1, 1);
    auto* page = new QVBoxLayout(this);
    page->addWidget(Bevel1);
    page->addWidget(Bevel2);
    page->addWidget(BuNeu, 0, Qt::AlignHCenter);
    page->addStretch();

    new TEventHook(EdNeu, [this](QEvent* event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shortcuts (copy, paste, undo) and keys that type nothing are the edit's own business.
        if (key->text().size() != 1 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        QChar typed = key->text().at(0);
        if (!typed.isPrint() && typed != QLatin1Char('\b'))
            return false;
        const QChar original = typed;
        if (!EdNeuKeyPress(typed)) {
            QApplication::beep();
            return true;
        }
        if (typed != original) {
            EdNeu->insert(QString(typed));
            return true;
        }
        return false;
    });
    connect(EdNeu, &QLineEdit::textChanged, this, Guard(this, &TProjektNeuPage::EdNeuChange));
    connect(edOwner, &QLineEdit::textChanged, this, Guard(this, &TProjektNeuPage::EdNeuChange));
    connect(spOwner, &QToolButton::clicked, this, Guard(this, &TProjektNeuPage::spOwnerClick));
    connect(chOwner, &QCheckBox::clicked, this, Guard(this, &TProjektNeuPage::chOwnerClick));
    connect(chSpace, &QCheckBox::clicked, this, Guard(this, &TProjektNeuPage::chSpaceClick));
    connect(BuNeu, &QPushButton::clicked, this, Guard(this, &TProjektNeuPage::BuNeuClick));
    connect(qApp, &QApplication::focusChanged, this, Guard(this, &TProjektNeuPage::FocusChanged));
}

void TProjektNeuPage::FocusName()
{
    if (!isAncestorOf(QApplication::focusWidget()))
        tsProjektNeuEnter();
    EdNeu->setFocus();
}

void TProjektNeuPage::FocusChanged(QWidget* old, QWidget* now)
{
    // Only a move inside the main window enters the page: coming back from a message box or the
    // picker keeps what the user has filled in.
    if (now && isAncestorOf(now) && old && old->window() == window() && !isAncestorOf(old))
        tsProjektNeuEnter();
}

void TProjektNeuPage::tsProjektNeuEnter()
{
    BuNeu->setEnabled(false);
    EdNeu->clear();
    edOwner->clear();
    const TSettings& s = Settings();
    const TSpaceControls space = NewProjectSpace(s.CanEditSettings, s.ConfiguredSpaceLimit);
    chSpace->setChecked(space.NoRestriction);
    chSpace->setEnabled(space.BoxEnabled);
    ApplySpaceBounds(SpSpace, space);
    chSpaceClick();
}

bool TProjektNeuPage::EdNeuKeyPress(QChar& key)
{
    const QChar passed = ProjectNameKey(key);
    if (passed.isNull())
        return false;
    key = passed;
    return true;
}

void TProjektNeuPage::EdNeuChange()
{
    BuNeu->setEnabled(!EdNeu->text().isEmpty() && !edOwner->text().isEmpty());
}

void TProjektNeuPage::chOwnerClick()
{
    SelfOwnerClicked(*m_form.NDK, edOwner, chOwner);
}

void TProjektNeuPage::spOwnerClick()
{
    ChooseOwner(*m_form.NDK, this, QStringLiteral("Eigentümer auswählen"), edOwner, chOwner);
}

void TProjektNeuPage::chSpaceClick()
{
    SpaceBoxClicked(chSpace, SpSpace);
}

void TProjektNeuPage::BuNeuClick()
{
    const TSettings& s = Settings();
    if (!s.CanManageProjects) {
        ShowError(ManageRefusedText(s.ProjectRoot));
        return;
    }
    TNDK& ndk = *m_form.NDK;
    const QString name = EdNeu->text();
    const QString owner = edOwner->text();
    // A pasted name has not passed the key filter; it becomes a directory name and a path.
    if (!IsValidProjectName(name)) {
        ShowWarning(InvalidProjectNameText());
        return;
    }
    if (m_form.ProjectCount > 0 && !m_form.LBProjekte->findItems(name, Qt::MatchFixedString).isEmpty()) {
        ShowWarning(QStringLiteral("Ein Projekt mit dem Namen ") + name + QStringLiteral(" existiert bereits"));
        return;
    }
    const QString group = s.ProjectsOU + QLatin1Char('\\') + name;
    const QString folder = s.ProjectRoot + QLatin1Char('\\') + name;
    // An existing folder is someone's: a new project must not take over its files and trustees.
    if (ndk.FolderExists(folder)) {
        ShowWarning(FolderExistsText(folder));
        return;
    }
    const bool noRestriction = chSpace->isChecked();
    const int megabytes = SpSpace->value();
    const int kb = SpaceLimitKB(noRestriction, megabytes);
    if (!Confirm(CreateProjectQuestion(name, owner, noRestriction, megabytes), TMsgDlgButtons::YesNoCancel))
        return;

    THourGlass hourglass;
    TStatusProgress progress(m_form);
    const QString creating = QStringLiteral("Projekt %1 wird angelegt …").arg(name);
    progress.Step(creating);
    ndk.CreateGroup(s.ProjectsOU, name);
    TCreateUndo undo {ndk, name, group, folder};
    QString ownerShortName;
    try {
        const QString ownerFullName = ndk.DNToFullName(owner);
        ndk.SetFieldValue(group, QStringLiteral("Owner"), ownerFullName);
        ndk.SetFieldValue(group, QStringLiteral("Description"),
                          ProjectDescription(QDate::currentDate(), ndk.GetShortName(s.LoginName)));
        ndk.Backend().ForceDirectories(folder);
        ndk.SetFolderFlags(folder, s.FolderFlags);
        ndk.SetFolderOwner(folder, ownerFullName);
        undo.TrusteeAdding = true;
        progress.Step(creating + QStringLiteral(" warte auf das Verzeichnis"));
        AddTrusteeAfterWait(ndk, folder, group);
        progress.Step(creating);
        ndk.AddGroupMember(group, ownerFullName);
        // Before the list row: only a complete project is listed and catalogued.
        if (kb > 0)
            ndk.SetSpaceLimit(folder, kb);
        ownerShortName = ndk.GetShortName(ownerFullName);
    } catch (const std::exception& e) {
        throw EVelmoraError(undo.Undo(ExceptionText(e)));
    }

    if (m_form.ProjectCount == 0)
        m_form.LBProjekte->clear();
    // Row and record together: nothing that runs meanwhile sees the one without the other.
    const int row = m_form.AddProjectEntry(name, group);
    ++m_form.ProjectCount;
    m_form.LBProjekte->setCurrentRow(row);
    m_form.SelectedIndex = row;
    m_form.AddProjectToCatalogue(row, ownerShortName);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_form.ShowProjectDetails();
    progress.Done(QStringLiteral("Projekt %1 angelegt").arg(name));
    // Ready for the next project.
    tsProjektNeuEnter();
    EdNeu->setFocus();
}
