// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The configuration folder of an installed program, found from the program's folder (for a
// Debian layout /usr/bin -> /etc/velmora), so that an installation unpacked below another root
// finds its own files.
QString InstalledConfigDir(const QString& programDir);

// A configuration file the command line or the environment does not name: beside the program
// (a build tree, a copied program folder), else in InstalledConfigDir when it is there. When
// neither holds it, the name beside the program, so that messages keep naming that place.
QString ConfigFileFor(const QString& programDir, const QString& name);
