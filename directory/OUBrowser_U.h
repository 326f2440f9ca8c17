// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QSet>
#include <QString>
#include <QTreeWidget>
#include <functional>

class INWDir;
class TNDK;
class QLabel;
class QLineEdit;
class QPushButton;

// A user's person name as the pickers show it: "Surname, Given Name", or the one of them there is.
QString PersonNameText(const QString& surname, const QString& givenName);

// The browse view: a tree of the directory objects below a base container, as a directory control
// lists them through its class filter. The base itself is the top node. Each node shows the
// object's short name and class picture and keeps its full name and class name.
//
// ExpandMode decides when the tree is read:
//   0  the whole subtree below the base is read when browsing starts (small directories only);
//   1  one level at a time: a container's children are read the first time it is opened, so a
//      school with thousands of pupils opens at once;
//   2  one level at a time, read anew each time a container is opened (shows changes made
//      meanwhile by others).
// Other values count as 0.
//
// The control is shared with the facade, whose operations set its FullName and Filters; the view
// therefore remembers base and filter and sets them again before each read. Main thread only.
// Reading errors of the control are passed on (from Browse, FindEntry, and from opening a node
// to the application's general error display); a node whose read failed can be opened again.
class TNWBrowse : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TNWBrowse(QWidget* parent = nullptr);

    int ExpandMode() const { return m_expandMode; }
    void SetExpandMode(int mode); // used by the next Browse

    // Shows what dir lists below its FullName through its Filters now. dir must outlive the view's
    // use of it. Throws the control's errors.
    void Browse(INWDir& dir);

    // The node of a full name (letter case ignored), opening its ancestors as needed; nullptr when
    // the tree does not show it.
    QTreeWidgetItem* FindEntry(const QString& fullName);
    // Makes the entry current as a click does (EntryClicked follows); false when it is not shown.
    bool ClickEntry(const QString& fullName);

    // Users are shown with their person name beside the short name, read through reader when a
    // user's entry is first drawn or pointed at (so a container of thousands costs the reads of
    // the rows in view) and kept with the entry. Without a reader only the short name shows.
    using TPersonNameReader = std::function<QString(const QString& fullName)>;
    void SetPersonNameReader(TPersonNameReader reader) { m_personName = std::move(reader); }
    QString PersonNameOf(QTreeWidgetItem* item);
    // Entries shown greyed, in italics and with a check mark, with hint after their name (full
    // names, letter case ignored).
    void SetMarkedEntries(const QStringList& fullNames, const QString& hint);
    bool IsMarked(const QTreeWidgetItem* item) const;
    // The hint of an entry: its person name, and the mark's hint when marked.
    QString HintOf(QTreeWidgetItem* item);

    QTreeWidgetItem* ItemOf(const QModelIndex& index) const { return itemFromIndex(index); }

    static QString FullNameOf(const QTreeWidgetItem* item);
    static QString ClassNameOf(const QTreeWidgetItem* item);
    static bool IsContainerClass(const QString& className);

signals:
    // An entry became the current one, by mouse, keyboard or ClickEntry.
    void EntryClicked(const QString& fullName);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    QTreeWidgetItem* NewNode(const QString& shortName, const QString& fullName, const QString& className);
    void LoadChildren(QTreeWidgetItem* node, bool recursive);
    void NodeExpanded(QTreeWidgetItem* node);

    INWDir* m_dir = nullptr;
    QString m_filters;
    int m_expandMode = 0;
    TPersonNameReader m_personName;
    QSet<QString> m_marked; // lower-cased full names
    QString m_markHint;
};

// The entry picker: a modal dialog in which the user chooses one directory object of the allowed
// classes below Base. The caller creates it for one use, sets the fields, calls exec() and reads
// Selection after QDialog::Accepted:
//
//   TouBrowser dlg(*NDK, this);
//   dlg.setWindowTitle(QStringLiteral("Eigentümer auswählen"));
//   dlg.SetHint(...); dlg.ShowClassPicture(1, QStringLiteral("User"));
//   dlg.Base = Settings().OwnerOU; dlg.ClassFilter = QStringLiteral("User,Organizational Unit,Organization,Top");
//   dlg.AllowedClasses = QStringLiteral("User"); dlg.BaseSelectable = false; dlg.SetExpandMode(1);
//   if (dlg.exec() == QDialog::Accepted) owner = TNDK::FullNameToDN(dlg.Selection);
//
// Browsing leaves the facade's directory control at Base with ClassFilter as its filter.
class TouBrowser : public QDialog
{
    Q_OBJECT
public:
    explicit TouBrowser(TNDK& ndk, QWidget* owner = nullptr);
    ~TouBrowser() override;

    TNWBrowse* NWBrowse1 = nullptr;
    QLineEdit* edAuswahl = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* LaHinweis = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    QString Base; // full name, or "[ROOT]" in any letter case for the tree root
    QString ClassFilter; // comma-separated classes the view lists
    QString AllowedClasses; // comma-separated classes that may be chosen; empty allows all
    bool BaseSelectable = true; // whether Base itself and a "TOP" entry may be chosen
    int BrowseExpandMode = 0;
    QString Selection; // the chosen full name; empty while nothing valid is chosen
    // Users to mark as already members of the project in hand (full names); empty marks none.
    QStringList Members;

    void SetExpandMode(int n);
    // Picture of a class (ClassCode) in Image1 (slot 1) or Image2 (slot 2); other slots show nothing.
    void ShowClassPicture(int slot, const QString& className);
    void SetHint(const QString& text);

    // Refuses an empty Base with a message (result Rejected), otherwise starts browsing and runs the
    // dialog. Throws the control's errors from the start of browsing.
    int exec() override;

    void NWBrowse1EntryClicked(const QString& name);
    // Accepts as OK does, when OK is enabled for the double-clicked entry.
    void NWBrowse1DblClick(QTreeWidgetItem* item);

    // For tests: the next picker that runs calls answer once it is shown, and closes with the
    // result answer returns. One-shot.
    using TAnswer = std::function<int(TouBrowser&)>;
    static void SetNextAnswer(TAnswer answer);
    // Shorthand: click the entry of that full name (opening its path), then press OK when it is
    // enabled and Cancel otherwise.
    static void AnswerNext(const QString& fullName);

private:
    TNDK& m_ndk;
};
