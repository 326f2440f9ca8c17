// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <string_view>

// One entry of a folder as a file server reports it. A plain value.
struct TFolderItem
{
    QString Name;
    // A symbolic link is never a folder, whatever it points to: it is reported as itself.
    bool IsFolder = false;
    qint64 Size = 0; // bytes; 0 for a folder
    qint64 ModifiedMs = 0; // last modification, milliseconds since 1970-01-01 UTC
};

// One entry as a tree walk meets it. Name is the server's spelling in UTF-8, valid during the
// visitor's call only; nothing is decoded or copied per entry, so that a walk of many small files
// costs one listing per folder and no more.
struct TWalkItem
{
    std::string_view Name;
    bool IsFolder = false; // as TFolderItem
    qint64 Size = 0; // files only
    qint64 ModifiedMs = 0; // files only; folders 0 (not read)
    int Depth = 0; // 0 for the entries of the walked folder itself
};

// Called for every entry below the walked folder, "." and ".." excepted. For a folder it returns
// whether the walk goes into it; for other entries the result is ignored.
using TWalkVisitor = std::function<bool(const TWalkItem& item)>;
// Asked before each listing and before each folder is entered; true ends the walk.
using TWalkStop = std::function<bool()>;

// The same readers on a local folder, for file servers whose volumes lie on this machine. shownAs
// is the path the messages name (the network path the caller asked for). A path is followed as a
// share follows it, through a link at its end; below it, links are entries of their own.
// The entry a local path names (a link at the end by what it points to, a link that points
// nowhere as itself); nullopt when there is none.
std::optional<TFolderItem> LocalFolderItem(const QString& localPath);
// The entries of a local folder in the order the file system lists them. Throws ERefusedError
// naming shownAs when it is no folder or cannot be listed.
QList<TFolderItem> ListLocalFolder(const QString& localPath, const QString& shownAs);
// Walks a local folder depth first with one getdents64 listing per folder and one statx per
// non-folder entry, relative to the open folder and never following a link. Folders that cannot be
// listed, and entries that vanish meanwhile, are passed over. True when the walk reached its end,
// false when stop ended it. Throws ERefusedError naming shownAs when the folder cannot be opened.
bool WalkLocalTree(const QString& localPath, const QString& shownAs, const TWalkVisitor& visit, const TWalkStop& stop);
