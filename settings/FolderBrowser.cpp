// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/FolderBrowser.h"

#include "platform/core/Errors.h"
#include "platform/gui/Application.h"
#include "platform/gui/DesignScale.h"
#include "platform/gui/HourGlass.h"
#include "platform/gui/NextAnswer.h"
#include "platform/network/controls/NetworkBackend.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

namespace {

// Data roles on column 0: UncRole holds the path of volume and folder nodes only, ServerRole marks
// a server node, and LoadedRole marks a node whose children are already filled in.
enum Role { UncRole = Qt::UserRole, ServerRole, LoadedRole };

// The shell's limit for a folder path it hands back.
constexpr qsizetype kMaxPath = 260;

// Returns the first child whose text matches name regardless of letter case, searching the
// top-level items when parent is null; null when none matches.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& name)
{
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = parent ? parent->child(i) : tree->topLevelItem(i);
        if (child->text(0).compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

} // namespace

TFolderBrowser::TFolderBrowser(INetworkBackend& network, const QString& title, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_network(network)
{
    setObjectName(QStringLiteral("FolderBrowser"));
    setWindowTitle(QStringLiteral("Ordner suchen"));
    setFixedSize(320, 360);

    laTitle = new QLabel(this);
    laTitle->setObjectName(QStringLiteral("laTitle"));
    laTitle->setGeometry(12, 8, 296, 36);
    laTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QString shown = title;
    // QLabel breaks lines at line feeds, so a title of "Ordner\rwählen" shows as two lines.
    laTitle->setText(shown.replace(QLatin1Char('\r'), QLatin1Char('\n')));

    tvFolders = new QTreeWidget(this);
    tvFolders->setObjectName(QStringLiteral("tvFolders"));
    tvFolders->setGeometry(12, 48, 296, 264);
    tvFolders->setHeaderHidden(true);
    tvFolders->setColumnCount(1);
    tvFolders->setSelectionMode(QAbstractItemView::SingleSelection);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(152, 324, 75, 25);
    OKBtn->setDefault(true);
    // Stays disabled until the current node has a path, which CurrentChanged checks.
    OKBtn->setEnabled(false);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(233, 324, 75, 25);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A node's folders are read on its first expansion.
    connect(tvFolders, &QTreeWidget::itemExpanded, this, Guard(this, &TFolderBrowser::LoadFolders));
    connect(tvFolders, &QTreeWidget::currentItemChanged, this, Guard(this, &TFolderBrowser::CurrentChanged));

    FillServers();
    ScaleDesignGeometry(this);
}

TFolderBrowser::~TFolderBrowser() = default;

void TFolderBrowser::FillServers()
{
    const QIcon serverIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    const QIcon volumeIcon = style()->standardIcon(QStyle::SP_DriveNetIcon);
    for (const TFileServer& server : m_network.FileServers()) {
        auto* serverNode = new QTreeWidgetItem(tvFolders, QStringList {server.Name});
        serverNode->setIcon(0, serverIcon);
        serverNode->setData(0, ServerRole, true);
        // A server's volumes are all added here, so it counts as loaded and expanding it reads
        // nothing.
        serverNode->setData(0, LoadedRole, true);
        for (const QString& volume : server.Volumes) {
            auto* volumeNode = new QTreeWidgetItem(serverNode, QStringList {volume});
            volumeNode->setIcon(0, volumeIcon);
            // Server "FS1" with volume "DATA" gives "\\FS1\DATA".
            volumeNode->setData(0, UncRole, QStringLiteral("\\\\") + server.Name + QLatin1Char('\\') + volume);
            // The indicator lets a volume be expanded before anything below it is known.
            volumeNode->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
    }
}

void TFolderBrowser::LoadFolders(QTreeWidgetItem* node)
{
    // Each node is listed at most once.
    if (node->data(0, LoadedRole).toBool())
        return;
    THourGlass wait;
    const QString unc = node->data(0, UncRole).toString();
    QStringList names;
    try {
        // Only ERefusedError is caught; any other error leaves before LoadedRole is set, so the
        // next expansion tries again.
        for (const TFolderItem& item : m_network.ListFolder(unc))
            // Hidden folders stay hidden, as the shell's browser shows them by default.
            if (item.IsFolder && !item.Name.startsWith(QLatin1Char('.')))
                names.append(item.Name);
    } catch (const ERefusedError&) {
        // A folder the user may not list shows nothing below it.
    }
    // Sorted regardless of case: "beta", "Alpha" and "gamma" come out as Alpha, beta, gamma.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const QString& name : names) {
        auto* child = new QTreeWidgetItem(node, QStringList {name});
        child->setIcon(0, folderIcon);
        // Each child's path extends its parent's: "\\FS1\DATA" and "Projekte" give
        // "\\FS1\DATA\Projekte".
        child->setData(0, UncRole, unc + QLatin1Char('\\') + name);
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // Set even after a refusal, so a refused folder is not asked for again.
    node->setData(0, LoadedRole, true);
    // With no folders, including after a refusal, the expand indicator is removed.
    if (names.isEmpty())
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void TFolderBrowser::CurrentChanged()
{
    // Path is empty for a server node or no current node, so OK is enabled only on a volume or
    // folder.
    OKBtn->setEnabled(!Path().isEmpty());
}

QString TFolderBrowser::Path() const
{
    const QTreeWidgetItem* node = tvFolders->currentItem();
    return node ? node->data(0, UncRole).toString() : QString();
}

bool TFolderBrowser::SelectPath(const QString& unc)
{
    QString path = unc;
    // Forward slashes are accepted: "//FS1/DATA/x" becomes "\\FS1\DATA\x".
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!path.startsWith(QLatin1String("\\\\")))
        return false;
    const QStringList parts = path.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // At least a server and a volume are needed: "\\FS1" alone is rejected, because a server
    // cannot be chosen.
    if (parts.size() < 2)
        return false;
    QTreeWidgetItem* node = nullptr;
    // The first part is matched among the top-level servers; each later part is matched only after
    // its parent has been loaded and expanded. For "\\fs1\data\p" this finds FS1, then DATA, reads
    // DATA's folders and then finds P.
    for (const QString& part : parts) {
        if (node) {
            LoadFolders(node);
            node->setExpanded(true);
        }
        node = ChildNamed(node, tvFolders, part);
        if (!node)
            return false;
    }
    tvFolders->setCurrentItem(node);
    return true;
}

int TFolderBrowser::exec()
{
    TNextAnswer<TFolderBrowser>::Schedule(*this);
    return QDialog::exec();
}

void TFolderBrowser::SetNextAnswer(TAnswer answer)
{
    TNextAnswer<TFolderBrowser>::Set(std::move(answer));
}

void TFolderBrowser::AnswerNext(const QString& unc)
{
    SetNextAnswer([unc](TFolderBrowser& dlg) {
        // Choosing goes through the buttons as a user would, so accept or reject runs. A path that
        // cannot be shown, or a server node that leaves OK disabled, ends in Cancel.
        if (!unc.isEmpty() && dlg.SelectPath(unc) && dlg.OKBtn->isEnabled()) {
            dlg.OKBtn->click();
            return static_cast<int>(QDialog::Accepted);
        }
        dlg.CancelBtn->click();
        return static_cast<int>(QDialog::Rejected);
    });
}

QString BrowseForFolder(INetworkBackend& network, const QString& title)
{
    // The network is the root of the browser; without a file server there is nothing to root it at.
    if (network.FileServers().isEmpty())
        return QString();
    // An open modal dialog is preferred as owner, so the browser stacks above it; with neither a
    // modal widget nor an active window, the owner is null.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    TFolderBrowser browser(network, title, owner);
    if (browser.exec() != QDialog::Accepted)
        return QString();
    const QString path = browser.Path();
    // A path longer than 260 characters is given back as the empty text, the same as a cancel.
    return path.size() <= kMaxPath ? path : QString();
}
