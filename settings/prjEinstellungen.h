// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class TNDK;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// The settings dialog. It only edits its controls, loaded from Settings() when it is created;
// the caller reads them back after "Übernehmen" (TFProjekt::meEinstellungenClick). Without
// CanEditSettings every value is shown and nothing can be changed.
class TprjEinstellungen : public QDialog
{
    Q_OBJECT
public:
    explicit TprjEinstellungen(TNDK& ndk, QWidget* owner = nullptr);
    ~TprjEinstellungen() override;

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edOUProjekte = nullptr;
    QToolButton* spOU = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edProjektpfad = nullptr;
    QToolButton* spFolder = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edOUOwner = nullptr;
    QToolButton* spOwner = nullptr;
    QLabel* Label3 = nullptr;
    QListWidget* liAuswahl = nullptr;
    QPushButton* buAdd = nullptr;
    QPushButton* buRemove = nullptr;
    QCheckBox* chShowInfo = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* chSpace = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* edSpace = nullptr;
    QLabel* Label5 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* chflagDi = nullptr;
    QCheckBox* chflagRi = nullptr;
    QPushButton* buOK = nullptr;
    QPushButton* buCancel = nullptr;

    // Handlers
    void FormCreate();
    void spOUClick();
    void spOwnerClick();
    void buAddClick();
    void spFolderClick();
    void buRemoveClick();
    void liAuswahlMouseDown();
    void chShowInfoClick();
    void chflagDiClick();
    void chflagRiClick();
    void edSpaceChange();
    void chSpaceClick();
    // Key is set to the null character when the typed character is discarded.
    void edSpaceKeyPress(QChar& Key);
    // The check before the dialog closes with result (Accepted for "Übernehmen"); false keeps it
    // open.
    bool FormCloseQuery(int result);

    // The space restriction the controls stand for, in kilobytes: 0 while chSpace is ticked,
    // otherwise edSpace's megabytes × 1024. False when edSpace holds no whole number of megabytes
    // that fits (empty, pasted text, too large).
    bool SpaceLimitKB(int& kilobytes) const;
    // The largest number of megabytes edSpace may hold.
    static constexpr int MaxSpaceMB = 2097151; // × 1024 still fits an int

    // Every way of closing passes FormCloseQuery.
    void done(int result) override;
    // Runs the dialog; the next answer (tests) is given once it is shown.
    int exec() override;

    // For tests: the next settings dialog that runs calls answer once it is shown. The answer
    // closes it as a user would (buOK, buCancel, close()); a dialog still open afterwards is
    // closed with Rejected without the close check, so that no test waits forever. One-shot.
    using TAnswer = std::function<void(TprjEinstellungen&)>;
    static void SetNextAnswer(TAnswer answer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void SetSpaceColour();
    // Runs a container picker below the tree root; true and its selection when confirmed.
    bool PickContainer(const QString& caption, const QString& hint, const QString& allowedClasses,
                       const QStringList& pictures, QString& selection);

    TNDK& m_ndk;
    bool m_forceClose = false;
};
