// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace embedded {

// The kind of entry a clean-up expects under a name it made.
enum class TEntryKind { File, Folder };

// Removes folder/name, something this program made: a file, or a folder with everything in it
// (with emptyFoldersOnly, only its empty folders, deepest first; files keep the folders that hold
// them). Every step works relative to an open folder and never follows a symbolic link: a link is
// at most unlinked when found inside a folder being removed, its target never touched. An entry of
// another kind under name (a link, a file where a folder was made) is left alone. True when name
// is gone afterwards.
bool RemoveMadeEntry(const QString& folder, const QString& name, TEntryKind kind, bool emptyFoldersOnly = false);

} // namespace embedded
