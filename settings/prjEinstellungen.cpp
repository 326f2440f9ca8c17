// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/prjEinstellungen.h"

#include "directory/OUBrowser_U.h"
#include "directory/ndk_u.h"
#include "platform/core/MessageDlg.h"
#include "platform/gui/Application.h"
#include "platform/gui/DesignScale.h"
#include "settings/FolderBrowser.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <utility>

namespace {

// The class filter for the container browser; kOU and kO serve as allowed classes and as class
// pictures.
const QString kContainerFilter = QStringLiteral("Organization,Organizational Unit");
const QString kOU = QStringLiteral("Organizational Unit");
const QString kO = QStringLiteral("Organization");

// A function-local static holding the scripted answer for the next exec(). exec takes it with
// std::exchange, so it applies only once.
TprjEinstellungen::TAnswer& NextAnswer()
{
    static TprjEinstellungen::TAnswer answer;
    return answer;
}

// A list box that reports a mouse press after the press has moved the selection, as the
// member-container handler needs the entry just clicked.
class TMouseDownListBox : public QListWidget
{
public:
    using QListWidget::QListWidget;
    std::function<void()> OnMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base handler runs first, so the selection has already moved when OnMouseDown is
        // called. An empty callback is skipped.
        QListWidget::mousePressEvent(event);
        if (OnMouseDown)
            OnMouseDown();
    }
};

bool IsAsciiDigits(const QString& text)
{
    // Empty text is not a number. Only '0' to '9' pass, so a sign, spaces or non-ASCII digits are
    // rejected before toLongLong sees the text.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

template <typename T> T* Named(T* widget, const char* name)
{
    // Returns the same pointer, so creating and naming a widget fit in one expression.
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TprjEinstellungen::TprjEinstellungen(TNDK& ndk, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_ndk(ndk)
{
    setObjectName(QStringLiteral("prjEinstellungen"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    // CreateControls must run first, because FormCreate fills the widgets it creates.
    CreateControls();
    FormCreate();
}

TprjEinstellungen::~TprjEinstellungen() = default;

void TprjEinstellungen::CreateControls()
{
    // All sizes and positions are design values; ScaleDesignGeometry runs once at the end, after
    // every child exists.
    setFixedSize(284, 489);
    const QIcon browseIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);

    Bevel1 = Named(new QFrame(this), "Bevel1");
    Bevel1->setGeometry(8, 8, 265, 289);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    // A null parent places the label on the dialog; the group-box labels pass their box.
    auto label = [this](const char* name, const QString& text, int x, int y, QWidget* parent) {
        auto* l = Named(new QLabel(text, parent ? parent : this), name);
        l->move(x, y);
        return l;
    };
    auto readOnlyEdit = [this](const char* name, int y) {
        auto* e = Named(new QLineEdit(this), name);
        e->setGeometry(24, y, 209, 21);
        // The OU and path edits change only through the browse buttons.
        e->setReadOnly(true);
        return e;
    };
    auto browseButton = [this, &browseIcon](const char* name, int y, int height) {
        auto* b = Named(new QToolButton(this), name);
        b->setGeometry(240, y, 23, height);
        b->setIcon(browseIcon);
        return b;
    };

    Label1 = label("Label1", QStringLiteral("Projekte anlegen in (OU)"), 24, 16, nullptr);
    edOUProjekte = readOnlyEdit("edOUProjekte", 32);
    spOU = browseButton("spOU", 32, 22);
    Label2 = label("Label2", QStringLiteral("Projektordner anlegen in"), 24, 64, nullptr);
    edProjektpfad = readOnlyEdit("edProjektpfad", 80);
    spFolder = browseButton("spFolder", 80, 22);
    Label4 = label("Label4", QStringLiteral("OU für Auswahl der Projekteigentümer"), 24, 112, nullptr);
    edOUOwner = readOnlyEdit("edOUOwner", 128);
    spOwner = browseButton("spOwner", 128, 23);
    Label3 = label("Label3", QStringLiteral("Mitgliederauswahl in den OUs (maximal 3)"), 24, 160, nullptr);

    auto* list = Named(new TMouseDownListBox(this), "liAuswahl");
    list->OnMouseDown = Guard([this] { liAuswahlMouseDown(); });
    liAuswahl = list;
    liAuswahl->setGeometry(24, 176, 209, 57);
    // buRemoveClick removes only the first selected item, so one selection at a time is enough.
    liAuswahl->setSelectionMode(QAbstractItemView::SingleSelection);

    buAdd = Named(new QPushButton(QStringLiteral("&hinzufügen"), this), "buAdd");
    buAdd->setGeometry(96, 240, 65, 25);
    buRemove = Named(new QPushButton(QStringLiteral("&entfernen"), this), "buRemove");
    buRemove->setGeometry(168, 240, 65, 25);
    chShowInfo = Named(new QCheckBox(QStringLiteral("Infoanzeige ein"), this), "chShowInfo");
    chShowInfo->move(40, 272);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("Platzbeschränkung im Projektverzeichnis"), this), "GroupBox1");
    GroupBox1->setGeometry(8, 304, 265, 73);
    chSpace = Named(new QCheckBox(QStringLiteral("keine Platzbeschränkung erforderlich"), GroupBox1), "chSpace");
    chSpace->move(16, 18);
    chSpace->setChecked(true);
    Label6 = label("Label6", QStringLiteral("maximal"), 56, 48, GroupBox1);
    // edSpace holds megabytes. The event filter routes its typed characters through
    // edSpaceKeyPress.
    edSpace = Named(new QLineEdit(QStringLiteral("0"), GroupBox1), "edSpace");
    edSpace->setGeometry(104, 40, 73, 21);
    edSpace->installEventFilter(this);
    Label5 = label("Label5", QStringLiteral("Megabyte"), 184, 48, GroupBox1);

    GroupBox2 = Named(new QGroupBox(QStringLiteral("Projektverzeichnis-Flags"), this), "GroupBox2");
    GroupBox2->setGeometry(8, 392, 265, 57);
    chflagDi = Named(new QCheckBox(QStringLiteral("Delete inhibit"), GroupBox2), "chflagDi");
    chflagDi->move(32, 24);
    chflagRi = Named(new QCheckBox(QStringLiteral("Rename Inhibit"), GroupBox2), "chflagRi");
    chflagRi->move(144, 24);

    buOK = Named(new QPushButton(QStringLiteral("Übernehmen"), this), "buOK");
    buOK->setGeometry(104, 456, 73, 25);
    buCancel = Named(new QPushButton(QStringLiteral("&Abbrechen"), this), "buCancel");
    buCancel->setGeometry(192, 456, 73, 25);

    connect(spOU, &QToolButton::clicked, this, Guard(this, &TprjEinstellungen::spOUClick));
    connect(spOwner, &QToolButton::clicked, this, Guard(this, &TprjEinstellungen::spOwnerClick));
    connect(spFolder, &QToolButton::clicked, this, Guard(this, &TprjEinstellungen::spFolderClick));
    connect(buAdd, &QPushButton::clicked, this, Guard(this, &TprjEinstellungen::buAddClick));
    connect(buRemove, &QPushButton::clicked, this, Guard(this, &TprjEinstellungen::buRemoveClick));
    connect(chShowInfo, &QCheckBox::clicked, this, Guard(this, &TprjEinstellungen::chShowInfoClick));
    connect(chflagDi, &QCheckBox::clicked, this, Guard(this, &TprjEinstellungen::chflagDiClick));
    connect(chflagRi, &QCheckBox::clicked, this, Guard(this, &TprjEinstellungen::chflagRiClick));
    connect(chSpace, &QCheckBox::clicked, this, Guard(this, &TprjEinstellungen::chSpaceClick));
    connect(edSpace, &QLineEdit::textChanged, this, Guard(this, &TprjEinstellungen::edSpaceChange));
    // accept and reject end in the overridden done(), so FormCloseQuery can keep the dialog open.
    connect(buOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(buCancel, &QPushButton::clicked, this, &QDialog::reject);
    ScaleDesignGeometry(this);
}

void TprjEinstellungen::FormCreate()
{
    const TSettings& s = Settings();
    edOUProjekte->setText(TNDK::FullNameToDN(s.ProjectsOU));
    edProjektpfad->setText(s.ProjectRoot);
    edOUOwner->setText(TNDK::FullNameToDN(s.OwnerOU));

    chShowInfo->setChecked(s.ShowInfo);
    chflagDi->setChecked(s.FolderFlags.contains(QLatin1String("+DI")));
    chflagRi->setChecked(s.FolderFlags.contains(QLatin1String("+RI")));

    // Stored kilobytes are shown as whole megabytes by integer division: 204800 gives "200", 1000
    // gives "0".
    edSpace->setText(QString::number(s.ConfiguredSpaceLimit / 1024));
    chSpace->setChecked(s.ConfiguredSpaceLimit == 0);
    SetSpaceColour();

    // Empty member entries are skipped, so the list holds 0 to 3 entries.
    liAuswahl->clear();
    for (const QString& ou : s.MemberOUs) {
        if (!ou.isEmpty())
            liAuswahl->addItem(ou);
    }

    // Without the right, every browse button and check box stays disabled, and so does adding.
    const bool edit = s.CanEditSettings;
    for (QWidget* w : {static_cast<QWidget*>(spOU), static_cast<QWidget*>(spFolder), static_cast<QWidget*>(spOwner),
                       static_cast<QWidget*>(chShowInfo), static_cast<QWidget*>(chflagDi),
                       static_cast<QWidget*>(chflagRi), static_cast<QWidget*>(chSpace)})
        w->setEnabled(edit);
    buAdd->setEnabled(edit && liAuswahl->count() < 3);
    // Remove stays off until a mouse press selects an entry.
    buRemove->setEnabled(false);
    edSpace->setEnabled(edit && !chSpace->isChecked());

    // Loading the values ran the change handlers.
    buOK->setEnabled(false);
}

bool TprjEinstellungen::PickContainer(const QString& caption, const QString& hint, const QString& allowedClasses,
                                      const QStringList& pictures, QString& selection)
{
    TouBrowser picker(m_ndk, this);
    picker.Base = m_ndk.TreeRoot();
    picker.setWindowTitle(caption);
    picker.SetHint(hint);
    picker.ClassFilter = kContainerFilter;
    picker.AllowedClasses = allowedClasses;
    for (int i = 0; i < pictures.size(); ++i)
        picker.ShowClassPicture(i + 1, pictures.at(i));
    picker.BaseSelectable = false;
    picker.SetExpandMode(1);
    // On cancel, selection keeps its previous value and false is returned.
    if (picker.exec() != QDialog::Accepted)
        return false;
    selection = picker.Selection;
    return true;
}

void TprjEinstellungen::spOUClick()
{
    QString selection;
    if (PickContainer(QStringLiteral(" OU für Prokjekte wählen"),
                      QStringLiteral("Wählen Sie die organisatorische Einheit (OU), in der die Projekt-Gruppe "
                                     "angelegt werden soll."),
                      kOU, {kOU}, selection)) {
        // The picked full name is shown in dotted form. OK is enabled only when a choice was made.
        edOUProjekte->setText(TNDK::FullNameToDN(selection));
        buOK->setEnabled(true);
    }
}

void TprjEinstellungen::spOwnerClick()
{
    QString selection;
    if (PickContainer(QStringLiteral(" OU für Prokjekteigentümer wählen"),
                      QStringLiteral("Wählen Sie die organisatorische Einheit (OU),aus der Projekteigentümer gewählt "
                                     "werden soll."),
                      kOU, {kOU}, selection)) {
        edOUOwner->setText(TNDK::FullNameToDN(selection));
        buOK->setEnabled(true);
    }
}

void TprjEinstellungen::buAddClick()
{
    QString selection;
    if (PickContainer(QStringLiteral(" Container für Mitgliederauswahl wählen"),
                      QStringLiteral(" Wählen Sie eine organisatorische Einheit (OU),\r"
                                     " oder eine Organisation (O) unterhalb der\r"
                                     " Projektmitglieder gewählt werden können."),
                      QStringLiteral("Organizational Unit,Organization"), {kOU, kO}, selection)) {
        // Names are added upper-cased. The duplicate check ignores case, so picking a listed
        // container again adds nothing but still enables OK.
        const QString name = TNDK::FullNameToDN(selection).toUpper();
        bool listed = false;
        for (int i = 0; i < liAuswahl->count() && !listed; ++i)
            listed = liAuswahl->item(i)->text().compare(name, Qt::CaseInsensitive) == 0;
        if (!listed)
            liAuswahl->addItem(name);
        buOK->setEnabled(true);
    }
    // Three entries disable adding. The cleared selection keeps removal off until the next press.
    buAdd->setEnabled(liAuswahl->count() < 3);
    buRemove->setEnabled(false);
    liAuswahl->clearSelection();
    liAuswahl->setCurrentItem(nullptr);
}

void TprjEinstellungen::spFolderClick()
{
    const QString path = BrowseForFolder(
        m_ndk.Backend(), QStringLiteral("Wählen Sie den Ordner für das Basisverzeichnis\rdes Projekte aus"));
    // An empty result counts as no choice and changes nothing.
    if (!path.isEmpty()) {
        edProjektpfad->setText(path);
        buOK->setEnabled(true);
    }
}

void TprjEinstellungen::liAuswahlMouseDown()
{
    if (Settings().CanEditSettings)
        buRemove->setEnabled(!liAuswahl->selectedItems().isEmpty() && liAuswahl->count() > 1);
}

void TprjEinstellungen::buRemoveClick()
{
    const QList<QListWidgetItem*> selected = liAuswahl->selectedItems();
    if (!selected.isEmpty()) {
        // takeItem hands ownership of the item to the caller, hence the delete.
        delete liAuswahl->takeItem(liAuswahl->row(selected.first()));
        buOK->setEnabled(true);
    }
    liAuswahl->clearSelection();
    liAuswahl->setCurrentItem(nullptr);
    buAdd->setEnabled(liAuswahl->count() < 3);
    // Remove stays enabled while more than one entry remains, even without a selection; pressing
    // it then removes nothing.
    buRemove->setEnabled(liAuswahl->count() > 1);
}

void TprjEinstellungen::chShowInfoClick()
{
    buOK->setEnabled(true);
}

void TprjEinstellungen::chflagDiClick()
{
    buOK->setEnabled(true);
}

void TprjEinstellungen::chflagRiClick()
{
    buOK->setEnabled(true);
}

void TprjEinstellungen::edSpaceChange()
{
    buOK->setEnabled(true);
}

void TprjEinstellungen::SetSpaceColour()
{
    QPalette p = edSpace->palette();
    // While "no restriction" is checked, the disabled edit takes the button colour; otherwise it
    // is white.
    p.setColor(QPalette::Base, chSpace->isChecked() ? palette().color(QPalette::Button) : QColor(Qt::white));
    edSpace->setPalette(p);
}

void TprjEinstellungen::chSpaceClick()
{
    edSpace->setEnabled(!chSpace->isChecked());
    SetSpaceColour();
    // Unchecking with "0" fills in 200 MB, so that the close check does not reject the zero at
    // once.
    if (!chSpace->isChecked() && edSpace->text() == QLatin1String("0"))
        edSpace->setText(QStringLiteral("200"));
    buOK->setEnabled(true);
}

void TprjEinstellungen::edSpaceKeyPress(QChar& Key)
{
    // Digits and backspace (code 8) pass; any other key is cleared to a null character, which
    // rejects it.
    if (!((Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) || Key == QChar(8)))
        Key = QChar();
}

bool TprjEinstellungen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edSpace && event->type() == QEvent::KeyPress) {
        // Typed characters only; editing keys and shortcuts (paste among them) pass.
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only a single printable character or backspace is checked. Arrow keys, Delete and
        // shortcuts carry no such text and pass unchanged.
        if (text.size() == 1 && (text.at(0).isPrint() || text.at(0) == QChar(8))) {
            QChar key = text.at(0);
            Guarded([&] { edSpaceKeyPress(key); });
            // A key cleared by edSpaceKeyPress consumes the event, so the character never reaches
            // the edit.
            if (key.isNull())
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TprjEinstellungen::SpaceLimitKB(int& kilobytes) const
{
    // "No restriction" stands for 0 kilobytes.
    if (chSpace->isChecked()) {
        kilobytes = 0;
        return true;
    }
    const QString text = edSpace->text();
    if (!IsAsciiDigits(text))
        return false;
    bool ok = false;
    const qlonglong megabytes = text.toLongLong(&ok);
    // toLongLong fails on a value too large for a long long. Accepted values run from 1 to
    // MaxSpaceMB, and 200 MB becomes 204800 KB.
    if (!ok || megabytes < 1 || megabytes > MaxSpaceMB)
        return false;
    kilobytes = static_cast<int>(megabytes * 1024);
    return true;
}

bool TprjEinstellungen::FormCloseQuery(int result)
{
    // Nothing here can be changed without the right, so nothing must keep such a user inside.
    if (!Settings().CanEditSettings || chSpace->isChecked())
        return true;
    const QString text = edSpace->text();
    // Zeros only, such as "0" or "000", block the dialog from closing, whatever the result. The
    // range check below applies only to acceptance, so "abc" still lets Cancel close.
    if (IsAsciiDigits(text) && text.count(QLatin1Char('0')) == text.size()) {
        ShowError(QStringLiteral("Die maximale Platzbeschränkung\rdarf nicht 0 sein"));
        edSpace->setFocus();
        return false;
    }
    int kilobytes = 0;
    if (result == QDialog::Accepted && !SpaceLimitKB(kilobytes)) {
        ShowError(QStringLiteral("Die maximale Platzbeschränkung\rmuss eine ganze Zahl von 1 bis %1 Megabyte sein")
                      .arg(MaxSpaceMB));
        edSpace->setFocus();
        return false;
    }
    return true;
}

void TprjEinstellungen::done(int result)
{
    // m_forceClose skips the check, so exec can close a dialog that a scripted answer left open.
    if (!m_forceClose && !FormCloseQuery(result))
        return;
    QDialog::done(result);
}

int TprjEinstellungen::exec()
{
    // The answer is taken and cleared. The zero-delay timer runs it once QDialog::exec's event
    // loop is running.
    if (TAnswer answer = std::exchange(NextAnswer(), nullptr)) {
        QTimer::singleShot(0, this, Guard([this, answer] {
                               // If the answer left the dialog open, it is closed as rejected so
                               // exec returns. This also happens before an exception from the
                               // answer is rethrown.
                               auto closeLeftOpen = [this] {
                                   if (isVisible()) {
                                       m_forceClose = true;
                                       done(QDialog::Rejected);
                                   }
                               };
                               try {
                                   answer(*this);
                               } catch (...) {
                                   closeLeftOpen();
                                   throw;
                               }
                               closeLeftOpen();
                           }));
    }
    return QDialog::exec();
}

void TprjEinstellungen::SetNextAnswer(TAnswer answer)
{
    // The answer is stored in a single static, so it applies to the next exec() of any
    // TprjEinstellungen.
    NextAnswer() = std::move(answer);
}
