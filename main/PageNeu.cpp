// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/PageNeu.h"

#include "directory/ClassImages.h"
#include "directory/ndk_u.h"
#include "main/FProjekt.h"
#include "main/OwnerDraw.h"
#include "main/PageTools.h"
#include "main/ProjectOps.h"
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

// Builds the new-project page and creates projects from it. Each typed character goes through the
// EdNeu key hook and ProjectNameKey, which passes, replaces or drops it. Dropped keys and replaced
// blanks are remembered for the preview under the field. tsProjektNeuEnter resets the form
// whenever focus enters the page from elsewhere in the main window, and again after each project.
// BuNeuClick checks the refusal rules, asks for confirmation and creates the project through
// CreateProject. It then adds the row and the catalogue record to the main window and shows the
// new project.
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
    laNamePreview = new QLabel(Bevel1);
    laNamePreview->setObjectName(QStringLiteral("laNamePreview"));
    laNamePreview->setWordWrap(true);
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
    names->addWidget(laNamePreview, 1, 1, 1, 2);
    names->addWidget(Label1, 2, 1, 1, 2);
    names->addWidget(Label2, 3, 1, 1, 2);
    names->addWidget(Label7, 4, 0);
    names->addWidget(edOwner, 4, 1);
    names->addWidget(spOwner, 4, 2);
    names->addWidget(chOwner, 5, 1, 1, 2);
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
        // A refused key is beeped and swallowed. It is kept for the preview only when it is not a
        // backspace and the field still has room, so a full field does not fill the preview.
        if (!EdNeuKeyPress(typed)) {
            QApplication::beep();
            if (original != QLatin1Char('\b') && EdNeu->text().size() < EdNeu->maxLength())
                m_droppedKeys += original;
            ShowNamePreview();
            return true;
        }
        // A replaced key is inserted in its new form and the typed one is swallowed; a replaced
        // blank is noted for the preview.
        if (typed != original) {
            m_blankReplaced = m_blankReplaced || original == QLatin1Char(' ');
            EdNeu->insert(QString(typed));
            return true;
        }
        // A key passed unchanged reaches the edit normally.
        return false;
    });
    connect(EdNeu, &QLineEdit::textChanged, this, Guard(this, &TProjektNeuPage::EdNeuChange));
    // Owner changes use the same handler, because the button needs both a name and an owner.
    connect(edOwner, &QLineEdit::textChanged, this, Guard(this, &TProjektNeuPage::EdNeuChange));
    connect(spOwner, &QToolButton::clicked, this, Guard(this, &TProjektNeuPage::spOwnerClick));
    connect(chOwner, &QCheckBox::clicked, this, Guard(this, &TProjektNeuPage::chOwnerClick));
    connect(chSpace, &QCheckBox::clicked, this, Guard(this, &TProjektNeuPage::chSpaceClick));
    connect(BuNeu, &QPushButton::clicked, this, Guard(this, &TProjektNeuPage::BuNeuClick));
    // The application-wide focus signal lets the page notice focus arriving from any widget of the
    // window.
    connect(qApp, &QApplication::focusChanged, this, Guard(this, &TProjektNeuPage::FocusChanged));
}

void TProjektNeuPage::FocusName()
{
    // The page is reset only when focus comes from outside it; focus already inside keeps the
    // typed name.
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
    m_droppedKeys.clear();
    m_blankReplaced = false;
    ShowNamePreview();
    edOwner->clear();
    // A ticked "ich bin selbst Eigentümer" stays in force for the next project.
    chOwnerClick();
    const TSettings& s = Settings();
    // NewProjectSpace decides, from the settings, the tick, whether it may be changed and the spin
    // box bounds. chSpaceClick then applies the tick to SpSpace.
    const TSpaceControls space = NewProjectSpace(s.CanEditSettings, s.ConfiguredSpaceLimit);
    chSpace->setChecked(space.NoRestriction);
    chSpace->setEnabled(space.BoxEnabled);
    ApplySpaceBounds(SpSpace, space);
    chSpaceClick();
}

bool TProjektNeuPage::EdNeuKeyPress(QChar& key)
{
    const QChar passed = ProjectNameKey(key);
    // A null QChar from ProjectNameKey means the key is refused; otherwise key becomes the
    // character to insert, which may differ from the one typed.
    if (passed.isNull())
        return false;
    key = passed;
    return true;
}

void TProjektNeuPage::ShowNamePreview()
{
    laNamePreview->setText(ProjectNamePreviewText(EdNeu->text(), m_droppedKeys, m_blankReplaced));
}

void TProjektNeuPage::EdNeuChange()
{
    // Emptying the field forgets dropped keys and replaced blanks, so the preview starts clean.
    if (EdNeu->text().isEmpty()) {
        m_droppedKeys.clear();
        m_blankReplaced = false;
    }
    ShowNamePreview();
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
    TNDK& ndk = *m_form.NDK;
    const QString name = EdNeu->text();
    const QString owner = edOwner->text();
    // MatchFixedString compares whole texts without letter case. With no projects the list holds
    // only a placeholder, which must not count as the name.
    const bool listed = m_form.ProjectCount > 0 && !m_form.LBProjekte->findItems(name, Qt::MatchFixedString).isEmpty();
    if (const TRefusal refusal = CreateProjectRefusal(ndk, name, listed)) {
        MessageDlg(refusal.Text, refusal.Type, TMsgDlgButtons::OK);
        return;
    }
    // The group's full name is the projects container, a backslash, then the project name.
    const QString group = s.ProjectsOU + QLatin1Char('\\') + name;
    const bool noRestriction = chSpace->isChecked();
    const int megabytes = SpSpace->value();
    // The limit in KB comes from the same tick and megabytes that the question shows.
    const int kb = SpaceLimitKB(noRestriction, megabytes);
    if (!Confirm(CreateProjectQuestion(name, owner, noRestriction, megabytes), TMsgDlgButtons::YesNoCancel))
        return;

    THourGlass hourglass;
    TStatusProgress progress(m_form);
    // CreateProject waits through WaitWithoutInput and reports each step to the status line.
    const QString ownerShortName = CreateProject(
        ndk, name, owner, kb, [](int ms) { WaitWithoutInput(ms); },
        [&progress](const QString& text) { progress.Step(text); });

    // The first project replaces the placeholder entry.
    if (m_form.ProjectCount == 0)
        m_form.LBProjekte->clear();
    // Row and record together: nothing that runs meanwhile sees the one without the other.
    const int row = m_form.AddProjectEntry(name, group);
    ++m_form.ProjectCount;
    // The new row becomes current, and SelectedIndex is set to it before its catalogue record is
    // added.
    m_form.LBProjekte->setCurrentRow(row);
    m_form.SelectedIndex = row;
    m_form.AddProjectToCatalogue(row, ownerShortName);
    // Pending events other than user input run first, so the new selection is handled before the
    // details are shown.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_form.ShowProjectDetails();
    progress.Done(QStringLiteral("Projekt %1 angelegt").arg(name));
    // Ready for the next project.
    tsProjektNeuEnter();
    EdNeu->setFocus();
}
