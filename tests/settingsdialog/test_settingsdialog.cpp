// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog on a started main window: what "Übernehmen" puts into the INI file, what
// the dialog refuses, the folder browser and the about box.
#include "directory/OUBrowser_U.h"
#include "main/AboutBox.h"
#include "main/FProjekt.h"
#include "platform/gui/Application.h"
#include "settings/FolderBrowser.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/prjEinstellungen.h"
#include "tests/network/Fixture.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageRecorder.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using TAnswer = TprjEinstellungen::TAnswer;

// The nine keys the dialog writes; Untouched drops lines with these keys so the rest of a saved
// file can be compared with the original.
const QStringList kEditedKeys {QStringLiteral("Pfad"),      QStringLiteral("OU"),         QStringLiteral("Owner"),
                               QStringLiteral("Auswahl_1"), QStringLiteral("Auswahl_2"),  QStringLiteral("Auswahl_3"),
                               QStringLiteral("ShowInfo"),  QStringLiteral("SpaceLimit"), QStringLiteral("Flags")};

// The INI file of the tests; a value in changes replaces the key's, a null value removes the key,
// a key not in the file is added to "Einstellungen".
QByteArray IniText(const QMap<QString, QString>& changes)
{
    // Besides the edited keys, the base file has a leading comment, keys the dialog does not edit,
    // a key the program does not know and a second section, all of which a save must keep.
    QStringList lines {QStringLiteral("; Velmora am Gymnasium"),
                       QStringLiteral("[Einstellungen]"),
                       QStringLiteral("Tree=NETZ"),
                       QStringLiteral("OU=Projekte.SCHULE"),
                       QStringLiteral("Owner=Lehrer.SCHULE"),
                       QStringLiteral("Pfad=\\\\SRV1\\DATA\\Projekte"),
                       QStringLiteral("Auswahl_1=Lehrer.SCHULE"),
                       QStringLiteral("Auswahl_2=Schueler.SCHULE"),
                       QStringLiteral("ShowInfo=false"),
                       QStringLiteral("SpaceLimit=0"),
                       QStringLiteral("Flags=+DI +RI"),
                       QStringLiteral("Icon=1"),
                       QStringLiteral("Title=Projekte am GSG"),
                       QStringLiteral("Unbekannt=bleibt"),
                       QString(),
                       QStringLiteral("[Schule]"),
                       QStringLiteral("Name=Gymnasium"),
                       QStringLiteral("Ort=Ahlen")};
    // QMap walks the changes in key order. A key not found is inserted at index 2, just after
    // [Einstellungen], so several new keys end up in reverse order; a null value removes a present
    // line, while an empty non-null value leaves key= with nothing after it.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString prefix = it.key() + QLatin1Char('=');
        // Matches on the key plus the equals sign, so OU= does not find Owner=.
        auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
        if (line == lines.end())
            lines.insert(2, prefix + it.value());
        else if (it.value().isNull())
            lines.erase(line);
        else
            *line = prefix + it.value();
    }
    // Joined with CR LF, closed by one more CR LF and encoded as UTF-8.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// A main window started on the small school with the test INI file.
struct TStarted
{
    // Settings are reset before the file is written so the window's start loads this file into
    // clean settings. The network lives in Dir/net with the small school and logs in as user; the
    // window gets no command-line arguments and Dir, the folder holding IniPath. InitialFile is
    // taken after the window has started, so anything written during start is part of the
    // baseline.
    explicit TStarted(const QMap<QString, QString>& changes = {},
                      const QString& user = QStringLiteral("ADMIN.DIENSTE.SCHULE"))
    {
        ResetSettings();
        IniPath = Dir.filePath(QStringLiteral("Velmora.ini"));
        QFile f(IniPath);
        f.open(QIODevice::WriteOnly);
        f.write(IniText(changes));
        f.close();
        Network = CreateEmbeddedNetwork(Dir.filePath(QStringLiteral("net")), SmallSchool(), user);
        Window = std::make_unique<TFProjekt>(Network, QStringList {}, Dir.path());
        InitialFile = FileText();
    }
    // The window goes first, then the shared settings are reset, so the next test starts with none
    // of this window's values.
    ~TStarted()
    {
        Window.reset();
        ResetSettings();
    }

    // Opens the dialog through the menu; answer runs inside it and closes it.
    void Open(TAnswer answer)
    {
        // The answer is stored for the next settings dialog, which runs it in place of a user;
        // answered is captured by reference, so it must run inside the menu trigger, before Open
        // returns. If the menu opened no dialog, QVERIFY fails the test and leaves Open.
        bool answered = false;
        TprjEinstellungen::SetNextAnswer([&answered, answer](TprjEinstellungen& dlg) {
            answered = true;
            answer(dlg);
        });
        Guarded([this] { Window->meEinstellungen->trigger(); });
        QVERIFY(answered);
    }

    QByteArray FileText() const
    {
        QFile f(IniPath);
        // Gives an empty array when the file is missing, which the tests that delete the file rely
        // on.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString Key(const QString& key) const
    {
        // Reads through the program's own INI reader; <fehlt> marks an absent key, distinct from a
        // key with an empty value.
        return TMemIniFile(IniPath).ReadString(QStringLiteral("Einstellungen"), key, QStringLiteral("<fehlt>"));
    }
    // The file's lines without the keys the dialog edits.
    static QStringList Untouched(const QByteArray& text)
    {
        QStringList kept;
        // Lines are split on CR LF; a comment, section header or blank line has no equals sign, so
        // its first section is the whole line and it is always kept.
        for (const QString& line : QString::fromUtf8(text).split(QStringLiteral("\r\n"))) {
            if (!kEditedKeys.contains(line.section(QLatin1Char('='), 0, 0)))
                kept << line;
        }
        return kept;
    }

    QTemporaryDir Dir;
    QString IniPath;
    QByteArray InitialFile;
    std::shared_ptr<TEmbeddedBackend> Network;
    std::unique_ptr<TFProjekt> Window;
};

void ClickEntry(QListWidget* list, int row)
{
    // Clicks the middle of the row's rectangle on the viewport, so selection goes through the
    // list's own mouse handling as a user's click would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

QStringList Entries(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Ways of closing the dialog.
enum class TClose { Uebernehmen, Abbrechen, CloseBox, Escape };

// The four paths reach the dialog differently: through its two buttons, as a close event from
// close(), or as Escape, which a QDialog takes as reject.
void CloseBy(TprjEinstellungen& dlg, TClose how)
{
    switch (how) {
    case TClose::Uebernehmen:
        QTest::mouseClick(dlg.buOK, Qt::LeftButton);
        break;
    case TClose::Abbrechen:
        QTest::mouseClick(dlg.buCancel, Qt::LeftButton);
        break;
    case TClose::CloseBox:
        dlg.close();
        break;
    case TClose::Escape:
        QTest::keyClick(&dlg, Qt::Key_Escape);
        break;
    }
}

// The CR inside the text breaks the message into two lines.
const QString kZeroMessage = QStringLiteral("Die maximale Platzbeschränkung\rdarf nicht 0 sein");

// A network whose workstation browses no file server.
class TNoServers : public INetworkBackend
{
public:
    // Every factory gives null, so nothing can be asked of this backend.
    std::unique_ptr<INWDir> CreateDir() override { return nullptr; }
    std::unique_ptr<INWVolAdm> CreateVolAdm() override { return nullptr; }
    std::unique_ptr<INWUsrGrp> CreateUsrGrp() override { return nullptr; }
    std::unique_ptr<INWSess> CreateSess() override { return nullptr; }
    std::unique_ptr<INWClient> CreateClient() override { return nullptr; }
};

} // namespace

// Registers TClose so QTest can carry it in a data column.
Q_DECLARE_METATYPE(TClose)

class TestSettingsDialog : public QObject
{
    Q_OBJECT
private slots:
    // SpaceLimit is kept in kilobytes and shown in megabytes: 10240 shows as 10. With a limit set,
    // chSpace is clear and the field enabled on white. Übernehmen stays disabled until something
    // changes, and three listed containers disable Add.
    void showsTheSettings()
    {
        MessageRecorder messages;
        TStarted s({{QStringLiteral("SpaceLimit"), QStringLiteral("10240")},
                    {QStringLiteral("Auswahl_3"), QStringLiteral("5a.Schueler.SCHULE")}});
        s.Open([](TprjEinstellungen& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Einstellungen"));
            QCOMPARE(d.edOUProjekte->text(), QStringLiteral("Projekte.SCHULE"));
            QCOMPARE(d.edProjektpfad->text(), QStringLiteral("\\\\SRV1\\DATA\\Projekte"));
            QCOMPARE(d.edOUOwner->text(), QStringLiteral("Lehrer.SCHULE"));
            QCOMPARE(Entries(d.liAuswahl),
                     (QStringList {QStringLiteral("Lehrer.SCHULE"), QStringLiteral("Schueler.SCHULE"),
                                   QStringLiteral("5a.Schueler.SCHULE")}));
            QVERIFY(!d.chShowInfo->isChecked());
            QVERIFY(!d.chSpace->isChecked());
            QCOMPARE(d.edSpace->text(), QStringLiteral("10"));
            QVERIFY(d.edSpace->isEnabled());
            QCOMPARE(d.edSpace->palette().color(QPalette::Base), QColor(Qt::white));
            QVERIFY(d.chflagDi->isChecked() && d.chflagRi->isChecked());
            QVERIFY(!d.buOK->isEnabled());
            // Three containers: no more can be added.
            QVERIFY(!d.buAdd->isEnabled());
            QVERIFY(!d.buRemove->isEnabled());
            QTest::mouseClick(d.buCancel, Qt::LeftButton);
        });
        // Cancelling without changes leaves the file byte for byte as written and shows no
        // message.
        QCOMPARE(s.FileText(), s.InitialFile);
        QVERIFY(messages.shown().isEmpty());
    }

    // Removing the first of three moves the others up; "Auswahl_3" leaves the file, and every
    // key the dialog does not edit stays exactly as it was.
    void removingTheFirstContainerMovesTheOthersUp()
    {
        MessageRecorder messages;
        TStarted s({{QStringLiteral("Auswahl_3"), QStringLiteral("5a.Schueler.SCHULE")}});
        s.Open([](TprjEinstellungen& d) {
            // The entry must be selected before Remove is enabled.
            ClickEntry(d.liAuswahl, 0);
            QVERIFY(d.buRemove->isEnabled());
            QTest::mouseClick(d.buRemove, Qt::LeftButton);
            QCOMPARE(Entries(d.liAuswahl),
                     (QStringList {QStringLiteral("Schueler.SCHULE"), QStringLiteral("5a.Schueler.SCHULE")}));
            QVERIFY(d.buAdd->isEnabled());
            // Removing clears the selection, so a second removal needs a new click on an entry.
            QVERIFY(d.liAuswahl->selectedItems().isEmpty());
            QVERIFY(d.buOK->isEnabled());
            QTest::mouseClick(d.buOK, Qt::LeftButton);
        });
        QCOMPARE(s.Key(QStringLiteral("Auswahl_1")), QStringLiteral("Schueler.SCHULE"));
        QCOMPARE(s.Key(QStringLiteral("Auswahl_2")), QStringLiteral("5a.Schueler.SCHULE"));
        // Auswahl_3 must be gone from the file, not written with an empty value.
        QVERIFY(!TMemIniFile(s.IniPath).ValueExists(QStringLiteral("Einstellungen"), QStringLiteral("Auswahl_3")));
        QCOMPARE(Settings().MemberOUs,
                 (QStringList {QStringLiteral("Schueler.SCHULE"), QStringLiteral("5a.Schueler.SCHULE"), QString()}));
        // Apart from the edited keys, every line, from the comment to the unknown key and the
        // second section, is unchanged and in place.
        QCOMPARE(TStarted::Untouched(s.FileText()), TStarted::Untouched(s.InitialFile));
        QCOMPARE(s.Key(QStringLiteral("OU")), QStringLiteral("Projekte.SCHULE"));
        QCOMPARE(s.Key(QStringLiteral("Pfad")), QStringLiteral("\\\\SRV1\\DATA\\Projekte"));
        QVERIFY(messages.shown().isEmpty());
    }

    void theLastContainerCannotBeRemoved()
    {
        MessageRecorder messages;
        // A non-null empty value keeps Auswahl_2= in the file, which reads as an empty second
        // slot, so the list holds one entry.
        TStarted s({{QStringLiteral("Auswahl_2"), QString(QLatin1String(""))}});
        s.Open([](TprjEinstellungen& d) {
            QCOMPARE(Entries(d.liAuswahl), QStringList {QStringLiteral("Lehrer.SCHULE")});
            ClickEntry(d.liAuswahl, 0);
            QVERIFY(!d.liAuswahl->selectedItems().isEmpty());
            // Even with the only entry selected, Remove stays disabled, so the list never goes
            // empty.
            QVERIFY(!d.buRemove->isEnabled());
            QTest::mouseClick(d.buCancel, Qt::LeftButton);
        });
    }

    void addingMemberContainers_data()
    {
        QTest::addColumn<QString>("picked"); // empty: the picker is cancelled
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("okEnabled");
        const QString lehrer = QStringLiteral("Lehrer.SCHULE");
        const QString schueler = QStringLiteral("Schueler.SCHULE");
        // Picked full names become dotted names in capitals: NDS:\\NETZ\SCHULE\Schueler\5a gives
        // 5A.SCHUELER.SCHULE, and the organisation alone gives SCHULE. A container already listed
        // in other letters is not added again, yet the pick still enables Übernehmen; only
        // cancelling leaves it disabled.
        QTest::newRow("new OU, in capitals")
            << QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Schueler\\5a")
            << QStringList {lehrer, schueler, QStringLiteral("5A.SCHUELER.SCHULE")} << true;
        QTest::newRow("the organisation") << QStringLiteral("NDS:\\\\NETZ\\SCHULE")
                                          << QStringList {lehrer, schueler, QStringLiteral("SCHULE")} << true;
        QTest::newRow("listed in other letters")
            << QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer") << QStringList {lehrer, schueler} << true;
        QTest::newRow("cancelled") << QString() << QStringList {lehrer, schueler} << false;
    }

    void addingMemberContainers()
    {
        QFETCH(QString, picked);
        QFETCH(QStringList, entries);
        QFETCH(bool, okEnabled);
        MessageRecorder messages;
        TStarted s;
        s.Open([&](TprjEinstellungen& d) {
            // Row 1 is selected first so the test can see that adding clears the selection and
            // disables Remove again.
            ClickEntry(d.liAuswahl, 1);
            QVERIFY(d.buRemove->isEnabled());
            if (picked.isEmpty())
                TouBrowser::SetNextAnswer([](TouBrowser&) { return static_cast<int>(QDialog::Rejected); });
            else
                TouBrowser::AnswerNext(picked);
            QTest::mouseClick(d.buAdd, Qt::LeftButton);
            QCOMPARE(Entries(d.liAuswahl), entries);
            QCOMPARE(d.buOK->isEnabled(), okEnabled);
            // Add stays enabled only while fewer than three containers are listed.
            QCOMPARE(d.buAdd->isEnabled(), entries.size() < 3);
            QVERIFY(!d.buRemove->isEnabled());
            QVERIFY(d.liAuswahl->selectedItems().isEmpty());
            QTest::mouseClick(d.buCancel, Qt::LeftButton);
        });
        QVERIFY(messages.shown().isEmpty());
    }

    // The projects' and owners' containers take an OU, never the organisation.
    void choosingContainers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("ou");
        QTest::addColumn<QString>("owner");
        // Each picker button is found by its object name. Picking the organisation for the
        // projects' container is refused, so both fields keep their loaded values.
        QTest::newRow("projects") << QStringLiteral("spOU") << QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Schueler\\5a")
                                  << QStringLiteral("5a.Schueler.SCHULE") << QStringLiteral("Lehrer.SCHULE");
        QTest::newRow("owners") << QStringLiteral("spOwner") << QStringLiteral("NDS:\\\\NETZ\\SCHULE\\DIENSTE")
                                << QStringLiteral("Projekte.SCHULE") << QStringLiteral("DIENSTE.SCHULE");
        QTest::newRow("organisation refused") << QStringLiteral("spOU") << QStringLiteral("NDS:\\\\NETZ\\SCHULE")
                                              << QStringLiteral("Projekte.SCHULE") << QStringLiteral("Lehrer.SCHULE");
    }

    void choosingContainers()
    {
        QFETCH(QString, button);
        QFETCH(QString, picked);
        QFETCH(QString, ou);
        QFETCH(QString, owner);
        MessageRecorder messages;
        TStarted s;
        s.Open([&](TprjEinstellungen& d) {
            TouBrowser::AnswerNext(picked);
            QTest::mouseClick(d.findChild<QToolButton*>(button), Qt::LeftButton);
            QCOMPARE(d.edOUProjekte->text(), ou);
            QCOMPARE(d.edOUOwner->text(), owner);
            QTest::mouseClick(d.buOK, Qt::LeftButton);
        });
        QCOMPARE(s.Key(QStringLiteral("OU")), ou);
        QCOMPARE(s.Key(QStringLiteral("Owner")), owner);
        // The stored full name, turned back into dotted form, must equal the file's value, and it
        // stays under the tree NETZ.
        QCOMPARE(TNDK::FullNameToDN(Settings().ProjectsOU), ou);
        QCOMPARE(TNDK::FullNameToDN(Settings().OwnerOU), owner);
        QVERIFY(Settings().ProjectsOU.startsWith(QStringLiteral("NDS:\\\\NETZ\\")));
    }

    void choosingTheProjectFolder_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        // Typed paths match in any letters and are stored in the letters the tree shows, so
        // \\srv1\data\projekte\chor becomes \\SRV1\DATA\Projekte\Chor. A volume is a valid choice;
        // a bare server or a cancelled browser leaves the loaded path.
        QTest::newRow("folder, any letters")
            << QStringLiteral("\\\\srv1\\data\\projekte\\chor") << QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Chor");
        QTest::newRow("a volume") << QStringLiteral("\\\\SRV1\\SYS") << QStringLiteral("\\\\SRV1\\SYS");
        QTest::newRow("a server is no folder")
            << QStringLiteral("\\\\SRV1") << QStringLiteral("\\\\SRV1\\DATA\\Projekte");
        QTest::newRow("cancelled") << QString() << QStringLiteral("\\\\SRV1\\DATA\\Projekte");
    }

    void choosingTheProjectFolder()
    {
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        MessageRecorder messages;
        TStarted s;
        s.Open([&](TprjEinstellungen& d) {
            TFolderBrowser::SetNextAnswer([&](TFolderBrowser& b) {
                // QCOMPARE and QVERIFY leave by a plain return, which this int-returning callback
                // cannot take, so the checks sit in a void lambda called at once; a failed check
                // ends only that lambda and the answer below still runs.
                [&] {
                    // The network's servers with their volumes, a server itself not selectable.
                    QCOMPARE(b.tvFolders->topLevelItemCount(), 1);
                    QTreeWidgetItem* server = b.tvFolders->topLevelItem(0);
                    QCOMPARE(server->text(0), QStringLiteral("SRV1"));
                    QCOMPARE(server->childCount(), 2);
                    QCOMPARE(server->child(0)->text(0), QStringLiteral("DATA"));
                    QCOMPARE(server->child(1)->text(0), QStringLiteral("SYS"));
                    QVERIFY(b.laTitle->text().contains(QStringLiteral("Basisverzeichnis\ndes Projekte aus")));
                    b.tvFolders->setCurrentItem(server);
                    QVERIFY(!b.OKBtn->isEnabled());
                }();
                // Accepted only when the path was found and the selection enables OK; a server
                // selected alone keeps OK disabled, so that row falls through to Rejected.
                if (!answer.isEmpty() && b.SelectPath(answer) && b.OKBtn->isEnabled()) {
                    b.OKBtn->click();
                    return static_cast<int>(QDialog::Accepted);
                }
                return static_cast<int>(QDialog::Rejected);
            });
            QTest::mouseClick(d.spFolder, Qt::LeftButton);
            QCOMPARE(d.edProjektpfad->text(), stored);
            QTest::mouseClick(d.buOK, Qt::LeftButton);
        });
        QCOMPARE(Settings().ProjectRoot, stored);
        QCOMPARE(s.Key(QStringLiteral("Pfad")), stored);
        QVERIFY(messages.shown().isEmpty());
    }

    void folderBrowserListsFoldersBelowAVolume()
    {
        TNetworkFixture net;
        // Built straight on the fixture's backend, without going through the settings dialog.
        TFolderBrowser b(*net.Backend, QStringLiteral("Titel"));
        QVERIFY(b.SelectPath(QStringLiteral("\\\\SRV1\\DATA\\Projekte")));
        QTreeWidgetItem* projekte = b.tvFolders->currentItem();
        // Expanding the item reads the folder's children; their names are compared in the order
        // the tree shows them.
        projekte->setExpanded(true);
        QStringList names;
        for (int i = 0; i < projekte->childCount(); ++i)
            names << projekte->child(i)->text(0);
        QCOMPARE(names, (QStringList {QStringLiteral("Chor"), QStringLiteral("Leer"), QStringLiteral("Versteckt")}));
        // SelectPath fails for a folder or a server that does not exist.
        QVERIFY(!b.SelectPath(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Fehlt")));
        QVERIFY(!b.SelectPath(QStringLiteral("\\\\SRV2\\DATA")));
        // An empty folder shows no expander once read.
        QVERIFY(b.SelectPath(QStringLiteral("\\\\SRV1\\DATA\\Projekte\\Leer")));
        // Expanding an empty folder reads nothing, after which the item drops its expander.
        b.tvFolders->currentItem()->setExpanded(true);
        QCOMPARE(b.tvFolders->currentItem()->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    }

    void folderBrowserWithoutServersGivesNothing()
    {
        TNoServers none;
        bool shown = false;
        // The answer would mark the browser as shown; with a backend that yields nothing,
        // BrowseForFolder returns an empty path without showing it. The unused answer is cleared
        // afterwards so it cannot answer a browser opened by a later test.
        TFolderBrowser::SetNextAnswer([&](TFolderBrowser&) {
            shown = true;
            return static_cast<int>(QDialog::Accepted);
        });
        QCOMPARE(BrowseForFolder(none, QStringLiteral("Titel")), QString());
        QVERIFY(!shown);
        TFolderBrowser::SetNextAnswer(nullptr);
    }

    // Clearing the box at 0 offers 200 MB; the file gets kilobytes.
    void spaceLimit_data()
    {
        QTest::addColumn<QString>("initial"); // SpaceLimit in the file
        QTest::addColumn<bool>("toggle"); // click chSpace
        QTest::addColumn<QString>("typed"); // typed after clearing the field; null: nothing typed
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("stored");
        // The file holds kilobytes and the field megabytes. Clearing the box at 0 offers 200,
        // stored as 204800. Typing keeps only digits: 1a,5 and a blank leave 15, stored as 15360.
        // Ticking the box over 10240 still shows 10 but stores 0. 0x800 reads as 2048, and typing
        // 3 stores 3072. The largest, 2097151, stores 2147482624, just under the int maximum
        // 2147483647.
        QTest::newRow("cleared at 0 gives 200")
            << QStringLiteral("0") << true << QString() << QStringLiteral("200") << 204800;
        QTest::newRow("typed digits only")
            << QStringLiteral("0") << true << QStringLiteral("1a,5 ") << QStringLiteral("15") << 15360;
        QTest::newRow("ticked again") << QStringLiteral("10240") << true << QString() << QStringLiteral("10") << 0;
        QTest::newRow("hexadecimal in the file")
            << QStringLiteral("0x800") << false << QStringLiteral("3") << QStringLiteral("3") << 3072;
        QTest::newRow("largest") << QStringLiteral("1024") << false << QStringLiteral("2097151")
                                 << QStringLiteral("2097151") << 2097151 * 1024;
    }

    void spaceLimit()
    {
        QFETCH(QString, initial);
        QFETCH(bool, toggle);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(int, stored);
        MessageRecorder messages;
        TStarted s({{QStringLiteral("SpaceLimit"), initial}});
        s.Open([&](TprjEinstellungen& d) {
            if (toggle)
                QTest::mouseClick(d.chSpace, Qt::LeftButton);
            // The field follows the box: disabled in the dialog's button colour while ticked,
            // enabled on white while clear.
            QCOMPARE(d.edSpace->isEnabled(), !d.chSpace->isChecked());
            QCOMPARE(d.edSpace->palette().color(QPalette::Base),
                     d.chSpace->isChecked() ? d.palette().color(QPalette::Button) : QColor(Qt::white));
            // A null typed means nothing is typed, so the field keeps what the dialog put there.
            if (!typed.isNull()) {
                d.edSpace->clear();
                QTest::keyClicks(d.edSpace, typed);
            }
            QCOMPARE(d.edSpace->text(), field);
            QTest::mouseClick(d.buOK, Qt::LeftButton);
        });
        // On failure the texts of all messages are printed, joined by bars.
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
        QCOMPARE(Settings().ConfiguredSpaceLimit, stored);
        // The file gets plain decimal kilobytes, even when the value was read as hex.
        QCOMPARE(s.Key(QStringLiteral("SpaceLimit")), QString::number(stored));
    }

    void zeroIsRefusedOnEveryWayOfClosing_data()
    {
        QTest::addColumn<TClose>("how");
        QTest::addColumn<QString>("zero");
        // Zero in any spelling is refused on all four ways of closing, cancelling included.
        QTest::newRow("Übernehmen, 0") << TClose::Uebernehmen << QStringLiteral("0");
        QTest::newRow("Übernehmen, 00") << TClose::Uebernehmen << QStringLiteral("00");
        QTest::newRow("Abbrechen, 00") << TClose::Abbrechen << QStringLiteral("00");
        QTest::newRow("close box, 0") << TClose::CloseBox << QStringLiteral("0");
        QTest::newRow("Escape, 0") << TClose::Escape << QStringLiteral("0");
    }

    void zeroIsRefusedOnEveryWayOfClosing()
    {
        QFETCH(TClose, how);
        QFETCH(QString, zero);
        MessageRecorder messages;
        TStarted s;
        s.Open([&](TprjEinstellungen& d) {
            // Clearing the box enables the field so a zero can be entered.
            QTest::mouseClick(d.chSpace, Qt::LeftButton);
            d.edSpace->setText(zero);
            // Focus goes elsewhere first, so the check below shows the refusal moving it into the
            // field.
            d.buOK->setFocus();
            CloseBy(d, how);
            // After the refusal the dialog stays open with one error message and focus in the
            // field.
            QVERIFY(d.isVisible());
            QCOMPARE(messages.texts(), QStringList {kZeroMessage});
            QCOMPARE(messages.shown().first().type, TMsgDlgType::Error);
            QCOMPARE(d.focusWidget(), static_cast<QWidget*>(d.edSpace));
            // Another number lets it close.
            d.edSpace->setText(QStringLiteral("7"));
            // A nonzero value lets the same way of closing succeed without a second message.
            CloseBy(d, how);
            QVERIFY(!d.isVisible());
        });
        QCOMPARE(messages.shown().size(), 1);
        // Only Übernehmen stores the 7 MB (7 × 1024 = 7168); the other ways store nothing and
        // leave 0.
        QCOMPARE(Settings().ConfiguredSpaceLimit, how == TClose::Uebernehmen ? 7168 : 0);
    }

    // Nothing is applied while the field holds no whole number of megabytes, also not the other
    // changes made in the dialog.
    void unusableSpaceIsRefusedBeforeAnythingChanges_data()
    {
        QTest::addColumn<QString>("text");
        // None of these is a whole number from 1 to 2097151: empty, letters, a decimal comma, a
        // sign, a leading blank, one above the largest, and a number too big for any integer type.
        // setText is used because typing would filter them down to digits.
        QTest::newRow("empty") << QString();
        QTest::newRow("pasted letters") << QStringLiteral("zwei");
        QTest::newRow("decimal fraction") << QStringLiteral("1,5");
        QTest::newRow("negative") << QStringLiteral("-5");
        QTest::newRow("blank before") << QStringLiteral(" 5");
        QTest::newRow("beyond the largest") << QStringLiteral("2097152");
        QTest::newRow("beyond any number") << QStringLiteral("99999999999999999999999");
    }

    void unusableSpaceIsRefusedBeforeAnythingChanges()
    {
        QFETCH(QString, text);
        MessageRecorder messages;
        TStarted s;
        s.Open([&](TprjEinstellungen& d) {
            // Two other changes come first, so the checks after the dialog show that they were
            // dropped along with the refused value.
            QTest::mouseClick(d.chShowInfo, Qt::LeftButton);
            QTest::mouseClick(d.chflagRi, Qt::LeftButton);
            QTest::mouseClick(d.chSpace, Qt::LeftButton);
            d.edSpace->setText(text);
            QTest::mouseClick(d.buOK, Qt::LeftButton);
            QVERIFY(d.isVisible());
            QCOMPARE(messages.texts(),
                     QStringList {QStringLiteral(
                         "Die maximale Platzbeschränkung\rmuss eine ganze Zahl von 1 bis 2097151 Megabyte sein")});
            QCOMPARE(d.focusWidget(), static_cast<QWidget*>(d.edSpace));
            // Cancelling is not refused: nothing would be stored.
            QTest::mouseClick(d.buCancel, Qt::LeftButton);
            QVERIFY(!d.isVisible());
        });
        // Nothing was applied: ShowInfo and the flags are as loaded, SettingsChanged stays false
        // and the file is unchanged.
        QVERIFY(!Settings().ShowInfo);
        QCOMPARE(Settings().FolderFlags, QStringLiteral("+DI +RI"));
        QCOMPARE(Settings().ConfiguredSpaceLimit, 0);
        QVERIFY(!Settings().SettingsChanged);
        QCOMPARE(s.FileText(), s.InitialFile);
    }

    void folderFlags_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<bool>("di");
        QTest::addColumn<bool>("ri");
        QTest::addColumn<QString>("clicks"); // "D", "R": boxes clicked; "I": the info box
        QTest::addColumn<QString>("stored");
        // Touching only the info box, or ticking and clearing a flag again, keeps +DI +RI as read.
        // Any other outcome is written as signed pairs with no blank, like +DI-RI; flags in small
        // letters read as both boxes clear and come out as -DI-RI. The info box click gives the
        // dialog a change so Übernehmen can be clicked.
        QTest::newRow("both left ticked")
            << QStringLiteral("+DI +RI") << true << true << QStringLiteral("I") << QStringLiteral("+DI +RI");
        QTest::newRow("rename inhibit cleared")
            << QStringLiteral("+DI +RI") << true << true << QStringLiteral("R") << QStringLiteral("+DI-RI");
        QTest::newRow("small letters") << QStringLiteral("+di +ri") << false << false << QStringLiteral("I")
                                       << QStringLiteral("-DI-RI");
        QTest::newRow("ticked and cleared")
            << QStringLiteral("+DI +RI") << true << true << QStringLiteral("DD") << QStringLiteral("+DI +RI");
        QTest::newRow("both ticked from off")
            << QStringLiteral("-DI -RI") << false << false << QStringLiteral("DR") << QStringLiteral("+DI+RI");
    }

    void folderFlags()
    {
        QFETCH(QString, initial);
        QFETCH(bool, di);
        QFETCH(bool, ri);
        QFETCH(QString, clicks);
        QFETCH(QString, stored);
        MessageRecorder messages;
        TStarted s({{QStringLiteral("Flags"), initial}});
        s.Open([&](TprjEinstellungen& d) {
            QCOMPARE(d.chflagDi->isChecked(), di);
            QCOMPARE(d.chflagRi->isChecked(), ri);
            // Clicks run in the order of the letters; any letter other than D or R clicks the info
            // box.
            for (const QChar c : clicks)
                QTest::mouseClick(c == QLatin1Char('D')       ? d.chflagDi
                                      : c == QLatin1Char('R') ? d.chflagRi
                                                              : d.chShowInfo,
                                  Qt::LeftButton);
            QTest::mouseClick(d.buOK, Qt::LeftButton);
        });
        QCOMPARE(Settings().FolderFlags, stored);
        QCOMPARE(s.Key(QStringLiteral("Flags")), stored);
    }

    // Without the W right on the program's folder everything is shown and nothing can change;
    // such a user can always close the dialog, even over a limit the field shows as 0.
    void userWithoutTheEditRight_data()
    {
        QTest::addColumn<QString>("spaceLimit");
        QTest::addColumn<QString>("field");
        // The field shows whole megabytes, so 512 KB shows as 0.
        QTest::newRow("no restriction") << QStringLiteral("0") << QStringLiteral("0");
        QTest::newRow("restriction") << QStringLiteral("20480") << QStringLiteral("20");
        QTest::newRow("below one megabyte") << QStringLiteral("512") << QStringLiteral("0");
    }

    void userWithoutTheEditRight()
    {
        QFETCH(QString, spaceLimit);
        QFETCH(QString, field);
        MessageRecorder messages;
        TStarted s({{QStringLiteral("SpaceLimit"), spaceLimit}}, QStringLiteral("lehrer1.Lehrer.SCHULE"));
        // The edit right is taken away after the window has started and before the dialog opens.
        Settings().CanEditSettings = false;
        s.Open([&](TprjEinstellungen& d) {
            QCOMPARE(d.edOUProjekte->text(), QStringLiteral("Projekte.SCHULE"));
            QCOMPARE(d.edSpace->text(), field);
            QCOMPARE(Entries(d.liAuswahl).size(), 2);
            // Every control that could change a value is disabled, Übernehmen included, and the
            // three name fields are read-only.
            for (QWidget* w : QList<QWidget*> {d.spOU, d.spFolder, d.spOwner, d.buAdd, d.buRemove, d.chShowInfo,
                                               d.chflagDi, d.chflagRi, d.edSpace, d.chSpace, d.buOK})
                QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
            QVERIFY(d.edOUProjekte->isReadOnly() && d.edProjektpfad->isReadOnly() && d.edOUOwner->isReadOnly());
            ClickEntry(d.liAuswahl, 0);
            QVERIFY(!d.buRemove->isEnabled());
            // The close box closes the dialog even with 0 in the field, where an editing user
            // would be refused.
            d.close();
            QVERIFY(!d.isVisible());
        });
        QVERIFY(messages.shown().isEmpty());
        // Nothing was marked changed and the file was not written.
        QVERIFY(!Settings().SettingsChanged);
        QCOMPARE(s.FileText(), s.InitialFile);
    }

    // Once something was saved, every later "Übernehmen" saves again; before that, closing without
    // a real change saves nothing.
    void savedOnEveryLaterUebernehmen()
    {
        MessageRecorder messages;
        TStarted s;
        // Ticking and clearing the info box enables Übernehmen without changing any value.
        auto tickAndClear = [](TprjEinstellungen& d) {
            QTest::mouseClick(d.chShowInfo, Qt::LeftButton);
            QTest::mouseClick(d.chShowInfo, Qt::LeftButton);
            QVERIFY(d.buOK->isEnabled());
            QTest::mouseClick(d.buOK, Qt::LeftButton);
        };
        // With the file deleted, any save would recreate it; it stays missing, so nothing was
        // saved.
        QFile::remove(s.IniPath);
        s.Open(tickAndClear);
        QVERIFY(!QFile::exists(s.IniPath));

        s.Open([](TprjEinstellungen& d) {
            QTest::mouseClick(d.chflagDi, Qt::LeftButton);
            QTest::mouseClick(d.buOK, Qt::LeftButton);
        });
        // A real change saves and marks the settings changed; the cleared flag is written as
        // -DI+RI.
        QVERIFY(Settings().SettingsChanged);
        QCOMPARE(s.Key(QStringLiteral("Flags")), QStringLiteral("-DI+RI"));

        // After that save, the same no-change close writes the file again, with the unedited
        // values such as OU as well as the flags.
        QFile::remove(s.IniPath);
        s.Open(tickAndClear);
        QCOMPARE(s.Key(QStringLiteral("Flags")), QStringLiteral("-DI+RI"));
        QCOMPARE(s.Key(QStringLiteral("OU")), QStringLiteral("Projekte.SCHULE"));
        QVERIFY(messages.shown().isEmpty());
    }

    void statisticsSwitchFollowsWithoutAScan()
    {
        MessageRecorder messages;
        TStarted s;
        // The menu check follows ShowInfo as soon as the dialog applies it.
        QVERIFY(!s.Window->meProjektInfo->isChecked());
        s.Open([](TprjEinstellungen& d) {
            QTest::mouseClick(d.chShowInfo, Qt::LeftButton);
            QTest::mouseClick(d.buOK, Qt::LeftButton);
        });
        QVERIFY(Settings().ShowInfo);
        QVERIFY(s.Window->meProjektInfo->isChecked());
        // Turning the statistics on starts no scan: the window's scan thread stays null.
        QCOMPARE(s.Window->ScanThread, nullptr);
        QCOMPARE(s.Key(QStringLiteral("ShowInfo")), QStringLiteral("true"));
    }

    // A file that cannot be written: the error is shown, the new values stay for this run.
    void failedSaveIsShownAndTheValuesStay()
    {
        MessageRecorder messages;
        TStarted s;
        // A plain file named keinOrdner is used as a folder in the INI path, so writing below it
        // fails.
        QFile blocker(s.Dir.filePath(QStringLiteral("keinOrdner")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Settings().IniFileName = blocker.fileName() + QStringLiteral("/Velmora.ini");
        s.Open([](TprjEinstellungen& d) {
            QTest::mouseClick(d.chShowInfo, Qt::LeftButton);
            QTest::mouseClick(d.buOK, Qt::LeftButton);
        });
        // The failed save shows one error message, while the values the dialog applied stay in the
        // settings and remain marked changed.
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().type, TMsgDlgType::Error);
        QVERIFY(Settings().ShowInfo);
        QVERIFY(Settings().SettingsChanged);
    }

    void aboutBox()
    {
        MessageRecorder messages;
        TStarted s;
        bool seen = false;
        // The zero timer fires while the box is open inside trigger(); any other modal widget is
        // closed and seen stays false, which fails the test. A failed check here leaves only this
        // lambda.
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* box = qobject_cast<TAboutBox*>(modal);
            if (!box) {
                if (modal)
                    modal->close();
                return;
            }
            seen = true;
            QVERIFY(box->isModal());
            QCOMPARE(box->ProductName->text(), QStringLiteral("Velmora"));
            QCOMPARE(box->Version->text(), QStringLiteral("Version 27.03.04"));
            QVERIFY(box->QtVersion->text().contains(QLatin1String(qVersion())));
            QVERIFY(box->Licence->text().contains(QStringLiteral("GPL-3.0-or-later")));
            QVERIFY(!box->ProgramIcon->pixmap().isNull());
            QTest::mouseClick(box->OKButton, Qt::LeftButton);
        });
        // The box is opened and closed within this call, so seen is already set when it is
        // checked.
        s.Window->meAbout->trigger();
        QVERIFY(seen);
        // Once OK is clicked, no modal widget is left.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

VELMORA_GUITEST_MAIN(TestSettingsDialog)
#include "test_settingsdialog.moc"
