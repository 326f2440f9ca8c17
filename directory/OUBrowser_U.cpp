// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/OUBrowser_U.h"

#include "directory/ClassImages.h"
#include "directory/ndk_u.h"
#include "platform/core/MessageDlg.h"
#include "platform/gui/Application.h"
#include "platform/gui/DesignScale.h"
#include "platform/gui/NextAnswer.h"
#include "platform/gui/HourGlass.h"
#include "platform/network/controls/NWDir.h"

#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <utility>

namespace {

// Item data kept in column 0 of each node, beside its display text.
constexpr int FullNameRole = Qt::UserRole;
constexpr int ClassNameRole = Qt::UserRole + 1;
// False from NewNode until LoadChildren has read the node's children.
constexpr int LoadedRole = Qt::UserRole + 2;
constexpr int PersonNameRole = Qt::UserRole + 3; // read once; an empty text when there is none

// Draws users with their person name beside the short name, marked entries greyed and italic.
class TBrowseDelegate : public QStyledItemDelegate
{
public:
    // Parented to the view, so it is deleted together with the view.
    explicit TBrowseDelegate(TNWBrowse* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

protected:
    // Runs for every row that is painted. Through PersonNameOf, a user's name is read only when
    // the user's row is first drawn.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        QTreeWidgetItem* item = m_view->ItemOf(index);
        if (!item)
            return;
        // For example, "jdoe" with person name "Doe, John" shows as "jdoe  (Doe, John)".
        if (const QString name = m_view->PersonNameOf(item); !name.isEmpty())
            option->text += QStringLiteral("  (") + name + QLatin1Char(')');
        if (m_view->IsMarked(item)) {
            option->text += QStringLiteral("  \u2713");
            option->font.setItalic(true);
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
        }
    }

private:
    TNWBrowse* m_view;
};

} // namespace

QString PersonNameText(const QString& surname, const QString& givenName)
{
    // ("Doe", "John") gives "Doe, John". ("Doe", "") gives "Doe". Two empty parts give an empty
    // text.
    if (surname.isEmpty() || givenName.isEmpty())
        return surname + givenName;
    return surname + QStringLiteral(", ") + givenName;
}

// ---- TNWBrowse ----

TNWBrowse::TNWBrowse(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TBrowseDelegate(this));
    connect(this, &QTreeWidget::itemExpanded, this, Guard(this, &TNWBrowse::NodeExpanded));
    // Fires for mouse, keyboard and setCurrentItem alike. A null current item, as after clear(),
    // emits nothing.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current)
            emit EntryClicked(FullNameOf(current));
    });
}

void TNWBrowse::SetExpandMode(int mode)
{
    // Any value outside 0..2 becomes 0; for example, 5 gives 0.
    m_expandMode = (mode >= 0 && mode <= 2) ? mode : 0;
}

bool TNWBrowse::IsContainerClass(const QString& className)
{
    // Case-insensitive. This list decides whether a node shows an expand arrow before it is read,
    // and where the full read in mode 0 descends.
    static const QStringList containers = {QStringLiteral("Tree"), QStringLiteral("Top"), QStringLiteral("Root"),
        QStringLiteral("Country"), QStringLiteral("Locality"), QStringLiteral("Organization"),
        QStringLiteral("Organizational Unit")};
    return containers.contains(className, Qt::CaseInsensitive);
}

QString TNWBrowse::PersonNameOf(QTreeWidgetItem* item)
{
    // Only entries of the User class are looked up, and only when a reader has been set.
    if (!item || !m_personName || ClassNameOf(item).compare(QLatin1String("User"), Qt::CaseInsensitive) != 0)
        return QString();
    const QVariant known = item->data(0, PersonNameRole);
    // An invalid QVariant means the name was never read. An empty string that was stored counts as
    // read.
    if (known.isValid())
        return known.toString();
    QString name;
    try {
        name = m_personName(FullNameOf(item));
    } catch (...) {
        // The entry shows without the name; choosing it does not depend on it.
    }
    // Stored even when empty or after a failed read, so repainting does not call the reader again.
    item->setData(0, PersonNameRole, name);
    return name;
}

void TNWBrowse::SetMarkedEntries(const QStringList& fullNames, const QString& hint)
{
    m_marked.clear();
    // Names are stored lower-cased so that IsMarked matches regardless of letter case. Each call
    // replaces the earlier set.
    for (const QString& name : fullNames)
        m_marked.insert(name.toLower());
    m_markHint = hint;
    // Repaints the rows so the delegate shows the new marks.
    viewport()->update();
}

bool TNWBrowse::IsMarked(const QTreeWidgetItem* item) const
{
    return item && m_marked.contains(FullNameOf(item).toLower());
}

QString TNWBrowse::HintOf(QTreeWidgetItem* item)
{
    // A null item yields an empty text, because PersonNameOf and IsMarked both reject null.
    QStringList lines;
    if (const QString name = PersonNameOf(item); !name.isEmpty())
        lines << name;
    if (IsMarked(item))
        lines << m_markHint;
    return lines.join(QLatin1Char('\n'));
}

bool TNWBrowse::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QTreeWidgetItem* item = itemAt(help->pos());
        const QString hint = HintOf(item);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, viewport(), visualItemRect(item));
        // The tooltip event is always consumed here, so tooltips come only from HintOf. An empty
        // hint hides any tooltip already shown.
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

QString TNWBrowse::FullNameOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, FullNameRole).toString() : QString();
}

QString TNWBrowse::ClassNameOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, ClassNameRole).toString() : QString();
}

QTreeWidgetItem* TNWBrowse::NewNode(const QString& shortName, const QString& fullName, const QString& className)
{
    auto* node = new QTreeWidgetItem(QStringList(shortName));
    node->setData(0, FullNameRole, fullName);
    node->setData(0, ClassNameRole, className);
    node->setData(0, LoadedRole, false);
    node->setIcon(0, QIcon(ClassImage(TNDK::ClassCode(className))));
    // Containers show an arrow before their children are read. LoadChildren later changes the
    // policy to hide the arrow if the container is empty.
    node->setChildIndicatorPolicy(IsContainerClass(className) ? QTreeWidgetItem::ShowIndicator
                                                              : QTreeWidgetItem::DontShowIndicator);
    return node;
}

void TNWBrowse::Browse(INWDir& dir)
{
    // The tree is cleared before the new base node is made. Filters and base are captured from
    // dir, because the control is shared and will be moved later.
    clear();
    m_dir = &dir;
    m_filters = dir.Filters();
    const QString base = dir.FullName();
    QTreeWidgetItem* root = NewNode(dir.ShortName(), base, dir.Entry()->ClassDescription()->ClassName());
    addTopLevelItem(root);
    // Only mode 0 reads the whole subtree now; modes 1 and 2 read one level.
    LoadChildren(root, m_expandMode == 0);
    // Opening the base must not read it a second time.
    QSignalBlocker block(this);
    root->setExpanded(true);
}

void TNWBrowse::LoadChildren(QTreeWidgetItem* node, bool recursive)
{
    if (!m_dir)
        return;
    // Old children are dropped first, so a repeated read (mode 2) does not duplicate rows.
    qDeleteAll(node->takeChildren());
    // The shared control is set back to this view's filter and to the node's full name before
    // every read.
    m_dir->SetFilters(m_filters);
    m_dir->SetFullName(FullNameOf(node));
    QList<QTreeWidgetItem*> children;
    // When there is no entry list, the node is still marked as loaded, with no children.
    if (auto entries = m_dir->Entries()) {
        entries->Refresh();
        const int n = entries->Count();
        children.reserve(n);
        for (int i = 0; i < n; ++i) {
            const TNWEntryItem e = entries->Item(i);
            children.append(NewNode(e.ShortName, e.FullName, e.ClassName));
        }
    }
    // All children are added in one call instead of one row at a time.
    node->addChildren(children);
    // Set only after the read succeeded. If the read throws, the flag stays false, so opening the
    // node tries again.
    node->setData(0, LoadedRole, true);
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (recursive) {
        // Depth first. Each recursive call sets the control to that child's name before reading
        // it.
        for (QTreeWidgetItem* child : std::as_const(children)) {
            if (IsContainerClass(ClassNameOf(child)))
                LoadChildren(child, true);
        }
    }
}

void TNWBrowse::NodeExpanded(QTreeWidgetItem* node)
{
    const bool loaded = node->data(0, LoadedRole).toBool();
    // Modes 0 and 1 skip nodes that were already read. Mode 2 reads again on every opening.
    if (loaded && m_expandMode != 2)
        return;
    THourGlass wait;
    LoadChildren(node, false);
}

QTreeWidgetItem* TNWBrowse::FindEntry(const QString& fullName)
{
    // Walks down from the base node, one level per loop pass, following the child whose name is
    // the target or an ancestor of it.
    QTreeWidgetItem* node = topLevelItem(0);
    const auto within = [&fullName](const QString& ancestor) {
        // For example, "O\Staff\Anna" lies within "O" and "O\Staff" but not within "O\Sta". The
        // backslash prevents that partial match.
        return fullName.startsWith(ancestor + QLatin1Char('\\'), Qt::CaseInsensitive);
    };
    while (node) {
        const QString name = FullNameOf(node);
        if (name.compare(fullName, Qt::CaseInsensitive) == 0)
            return node;
        // The search stops when the target is not below this node, for example when it lies
        // outside the base.
        if (!within(name))
            return nullptr;
        // An ancestor that has not been read yet (modes 1 and 2) is read here so its children can
        // be searched.
        if (!node->data(0, LoadedRole).toBool())
            LoadChildren(node, false);
        node->setExpanded(true);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i) {
            const QString child = FullNameOf(node->child(i));
            if (child.compare(fullName, Qt::CaseInsensitive) == 0 || within(child))
                next = node->child(i);
        }
        // When no child matches, next stays null and the loop ends with nullptr.
        node = next;
    }
    return nullptr;
}

bool TNWBrowse::ClickEntry(const QString& fullName)
{
    QTreeWidgetItem* item = FindEntry(fullName);
    if (!item)
        return false;
    scrollToItem(item);
    // setCurrentItem on the item that is already current emits no change signal, so EntryClicked
    // is emitted directly. This way a click always follows.
    if (currentItem() == item)
        emit EntryClicked(FullNameOf(item));
    else
        setCurrentItem(item);
    return true;
}

// ---- TouBrowser ----

TouBrowser::TouBrowser(TNDK& ndk, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_ndk(ndk)
{
    setObjectName(QStringLiteral("ouBrowser"));
    setWindowTitle(QStringLiteral("Auswahl"));
    setFixedSize(312, 294);

    NWBrowse1 = new TNWBrowse(this);
    NWBrowse1->setObjectName(QStringLiteral("NWBrowse1"));
    NWBrowse1->setGeometry(8, 8, 297, 169);
    edAuswahl = new QLineEdit(this);
    edAuswahl->setObjectName(QStringLiteral("edAuswahl"));
    edAuswahl->setGeometry(8, 176, 297, 21);
    edAuswahl->setReadOnly(true);
    // The read-only selection field takes the dialog's button colour as its background.
    QPalette menuColour = edAuswahl->palette();
    menuColour.setColor(QPalette::Base, palette().color(QPalette::Button));
    edAuswahl->setPalette(menuColour);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(24, 209, 16, 16);
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(24, 232, 16, 16);
    LaHinweis = new QLabel(this);
    LaHinweis->setObjectName(QStringLiteral("LaHinweis"));
    LaHinweis->setGeometry(48, 208, 249, 41);
    LaHinweis->setWordWrap(true);
    LaHinweis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(79, 260, 75, 25);
    OKBtn->setDefault(true);
    // Stays disabled until NWBrowse1EntryClicked accepts an entry.
    OKBtn->setEnabled(false);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(159, 260, 75, 25);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Reading a name moves the shared directory control; it is put back where browsing left it.
    NWBrowse1->SetPersonNameReader([this](const QString& fullName) {
        INWDir& dir = m_ndk.NWDir1();
        const QString at = dir.FullName();
        // The surname and given name are read as two fields, then joined by PersonNameText.
        const QString name = PersonNameText(m_ndk.GetFieldValue(fullName, QStringLiteral("Surname")),
            m_ndk.GetFieldValue(fullName, QStringLiteral("Given Name")));
        dir.SetFullName(at);
        return name;
    });
    connect(NWBrowse1, &TNWBrowse::EntryClicked, this, Guard(this, &TouBrowser::NWBrowse1EntryClicked));
    connect(NWBrowse1, &QTreeWidget::itemDoubleClicked, this, Guard(this, &TouBrowser::NWBrowse1DblClick));
    ScaleDesignGeometry(this);
}

TouBrowser::~TouBrowser() = default;

void TouBrowser::SetExpandMode(int n)
{
    BrowseExpandMode = (n >= 0 && n <= 2) ? n : 0;
}

void TouBrowser::ShowClassPicture(int slot, const QString& className)
{
    // Any slot other than 1 or 2 gives no target, so the call does nothing.
    QLabel* target = slot == 1 ? Image1 : slot == 2 ? Image2 : nullptr;
    if (target)
        target->setPixmap(ClassImage(TNDK::ClassCode(className)));
}

void TouBrowser::SetHint(const QString& text)
{
    // Lines of the hints are separated by carriage returns.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    LaHinweis->setText(shown);
}

int TouBrowser::exec()
{
    if (Base.isEmpty()) {
        ShowError(QStringLiteral("Fehler: Base nicht gewählt."));
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    // "[root]" in any letter case is replaced by the tree root before browsing.
    if (Base.toUpper() == QLatin1String("[ROOT]"))
        Base = m_ndk.TreeRoot();
    {
        THourGlass wait;
        // The filter and full name are set on the control first, because Browse takes its filter
        // and base back from the control.
        m_ndk.SetFilter(ClassFilter);
        m_ndk.NWDir1().SetFullName(Base);
        NWBrowse1->SetExpandMode(BrowseExpandMode);
        NWBrowse1->SetMarkedEntries(Members, QStringLiteral("bereits Mitglied"));
        NWBrowse1->Browse(m_ndk.NWDir1());
    }
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    TNextAnswer<TouBrowser>::Schedule(*this);
    return QDialog::exec();
}

void TouBrowser::NWBrowse1EntryClicked(const QString& name)
{
    // The selection field shows the upper-cased name turned into a DN.
    edAuswahl->setText(TNDK::FullNameToDN(name.toUpper()));
    const QString cls = m_ndk.GetEntryClassName(name).toUpper();
    // A plain text search, as the callers' class lists are written.
    if (!AllowedClasses.isEmpty() && !(AllowedClasses.toUpper() + QLatin1Char(',')).contains(cls + QLatin1Char(','))) {
        OKBtn->setEnabled(false);
        // Selection is cleared, so a refused entry cannot be returned after an earlier valid
        // click.
        Selection.clear();
        return;
    }
    OKBtn->setEnabled(true);
    Selection = name;
    // This check comes after the class check. Even an allowed class is refused when it is Base
    // itself or has class TOP.
    if (!BaseSelectable && (name.toUpper() == Base.toUpper() || cls == QLatin1String("TOP"))) {
        OKBtn->setEnabled(false);
        Selection.clear();
    }
}

void TouBrowser::NWBrowse1DblClick(QTreeWidgetItem* item)
{
    // The press before has made the entry current and decided about OK; anything else stays a
    // plain double-click (a container opens or closes).
    if (!OKBtn->isEnabled() || item != NWBrowse1->currentItem() || Selection.isEmpty())
        return;
    // The tree would open the chosen container after this signal, reading the directory for nothing.
    NWBrowse1->setExpandsOnDoubleClick(false);
    // Accepts with the Selection that the preceding click has set.
    accept();
}

void TouBrowser::SetNextAnswer(TAnswer answer)
{
    TNextAnswer<TouBrowser>::Set(std::move(answer));
}

void TouBrowser::AnswerNext(const QString& fullName)
{
    // The full name is captured by value. The answer acts as a user would: the click runs the same
    // class checks, and OK is pressed only when it is enabled. An entry that is missing or not
    // allowed gives Rejected.
    SetNextAnswer([fullName](TouBrowser& dlg) {
        dlg.NWBrowse1->ClickEntry(fullName);
        if (dlg.OKBtn->isEnabled()) {
            dlg.OKBtn->click();
            return static_cast<int>(QDialog::Accepted);
        }
        return static_cast<int>(QDialog::Rejected);
    });
}
