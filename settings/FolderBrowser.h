// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class INetworkBackend;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The folder browser over the network: its file servers, their volumes and the folders below.
// A volume or a folder may be chosen, a server may not; the result is the UNC path
// "\\SERVER\VOLUME\folders". Folders are read the first time their parent is opened.
class TFolderBrowser : public QDialog
{
    Q_OBJECT
public:
    // title: lines separated by carriage returns, shown above the tree.
    TFolderBrowser(INetworkBackend& network, const QString& title, QWidget* owner = nullptr);
    ~TFolderBrowser() override;

    QLabel* laTitle = nullptr;
    QTreeWidget* tvFolders = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The UNC path of the current node; empty for a server or no node.
    QString Path() const;
    // Opens the nodes down to a UNC path (parts matched without regard to letter case) and makes
    // it the current one; false when the tree does not show it.
    bool SelectPath(const QString& unc);

    // Runs the dialog; the next answer (tests) is given once it is shown.
    int exec() override;

    // For tests: the next browser that runs calls answer once it is shown and closes with the
    // result answer returns. One-shot.
    using TAnswer = std::function<int(TFolderBrowser&)>;
    static void SetNextAnswer(TAnswer answer);
    // Shorthand: choose that UNC path and press OK, or Cancel when it is empty or not shown.
    static void AnswerNext(const QString& unc);

private:
    void FillServers();
    void LoadFolders(QTreeWidgetItem* node);
    void CurrentChanged();

    INetworkBackend& m_network;
};

// The folder browser rooted at the network's file servers: the chosen folder's UNC path, or the
// empty text when the user cancels, when the network offers no file server to browse, or when
// the path is longer than 260 characters. Owned by the active window.
QString BrowseForFolder(INetworkBackend& network, const QString& title);
