// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

class INetworkBackend;

// Opens the network the client configuration names: the configuration file beside the program
// in programDir, or the one an environment variable names. Called once by the program's start-up,
// whose result it hands to TNDK. Throws EVelmoraError naming the file when the configuration is
// missing or unusable. Implemented by the configured backend's library.
std::shared_ptr<INetworkBackend> OpenNetwork(const QString& programDir);
