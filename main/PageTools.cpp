// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/PageTools.h"

#include "directory/OUBrowser_U.h"
#include "directory/ndk_u.h"
#include "main/Catalogue.h"
#include "main/FProjekt.h"
#include "main/OwnerDraw.h"
#include "main/ProjectRules.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

// Returns the first row whose text equals the record's name and whose entry name equals its
// group's full name, so a row of the same name that belongs to another group is not taken.
QListWidgetItem* ProjectRow(const QListWidget* list, const TProject& project)
{
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (item->text() == project.Name && EntryNameOf(item) == project.GroupFullName)
            return item;
    }
    return nullptr;
}

bool IsCatalogued(const TProjectList& catalogue, const TProject* project)
{
    // The record is compared by address against a snapshot of the catalogue, not by name; a null
    // record gives false.
    const QList<TProjectPtr> records = catalogue.Snapshot();
    return project
        && std::any_of(records.begin(), records.end(), [project](const TProjectPtr& p) { return p.get() == project; });
}

// The picker browses users, units and organisations but accepts only a User. Its base cannot
// itself be chosen. The full name it returns is converted to the dotted form.
QString PickProjectOwner(TNDK& ndk, QWidget* owner, const QString& caption, const QStringList& members)
{
    TouBrowser picker(ndk, owner);
    picker.Members = members;
    picker.Base = Settings().OwnerOU;
    picker.setWindowTitle(caption);
    picker.SetHint(QStringLiteral("Wählen Sie einen Eigentümer für das Projekt aus"));
    picker.BaseSelectable = false;
    picker.ClassFilter = QStringLiteral("User,Organizational Unit,Organization,Top");
    picker.AllowedClasses = QStringLiteral("User");
    picker.ShowClassPicture(1, QStringLiteral("User"));
    picker.SetExpandMode(1);
    if (picker.exec() != QDialog::Accepted)
        return QString();
    return TNDK::FullNameToDN(picker.Selection);
}

void ChooseOwner(TNDK& ndk, QWidget* owner, const QString& caption, QLineEdit* edit, QCheckBox* self,
                 const QStringList& members)
{
    const QString chosen = PickProjectOwner(ndk, owner, caption, members);
    if (chosen.isEmpty())
        return;
    edit->setText(chosen);
    // Pending events other than user input (repaints after the dialog closed, among others) run
    // before the box is unticked; the user's input stays queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    self->setChecked(false);
}

// Ticking fills the edit with the logged-in user's dotted name.
void SelfOwnerClicked(TNDK& ndk, QLineEdit* edit, QCheckBox* self)
{
    // Unticking leaves the name where it is.
    if (self->isChecked())
        edit->setText(ndk.GetLoginName(0));
}

void SpaceBoxClicked(QCheckBox* noRestriction, QSpinBox* spin)
{
    const bool enabled = !noRestriction->isChecked();
    spin->setEnabled(enabled);
    SetSwitchedColour(spin, enabled);
}

QFrame* NewBevel(QWidget* parent, const char* name)
{
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(QLatin1String(name));
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

void SetSwitchedColour(QSpinBox* spin, bool enabled)
{
    QPalette palette = spin->palette();
    // The same colour is set for all three palette groups, so the edit keeps its colour whether
    // the window is active, inactive or the edit is disabled.
    const QColor colour = enabled ? QColor(Qt::white) : QColor::fromRgb(Settings().FormColor);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, colour);
    spin->setPalette(palette);
}

void ApplySpaceBounds(QSpinBox* spin, const TSpaceControls& space)
{
    // The range is set before the value, so the edit clamps the value to the new bounds: a minimum
    // of 0, a maximum of 100 and 250 MB show 100.
    spin->setRange(space.Minimum, space.Bounded ? space.Maximum : MaxSpaceMegabytes);
    spin->setValue(space.Megabytes);
}

namespace {
class TInputDropper : public QObject
{
public:
    TInputDropper() { qApp->installEventFilter(this); }
    ~TInputDropper() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only events from the window system are dropped; events that code sends or posts still
        // pass.
        if (!event->spontaneous())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Close:
            // A Close is both ignored and consumed, so the window stays open.
            if (event->type() == QEvent::Close)
                event->ignore();
            return true;
        default:
            return false;
        }
    }
};
} // namespace

void WaitWithoutInput(int ms)
{
    if (ms <= 0)
        return;
    // The filter lives exactly as long as the local loop; the timer ends the loop after ms
    // milliseconds.
    TInputDropper dropper;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TStatusProgress::~TStatusProgress()
{
    // Once Done has run, its outcome text stays in the status bar; otherwise the progress text is
    // cleared.
    if (!m_done)
        m_form.statusBar()->clearMessage();
}

void TStatusProgress::Step(const QString& text)
{
    m_form.ShowProgress(text);
}

void TStatusProgress::Done(const QString& text)
{
    m_done = true;
    m_form.ShowDone(text);
}
