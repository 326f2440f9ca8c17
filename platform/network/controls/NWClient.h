// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <utility>

// The client library: path parsing, temporary directory handles and effective rights. Unlike the
// controls it never throws for a refused request: each call returns 0 on success or a non-zero
// return code, which TNDK shows to the user. Outputs are written only on success unless a call
// says otherwise. Paths may arrive upper-cased (EffectiveRights upper-cases them, as the
// original did on a case-insensitive system): match names without regard to letter case,
// local paths included.
//
// Threads: main thread only.

using TNWConnHandle = quint32;
using TNWDirHandle = quint8;

// Effective rights bits as NWGetEffectiveRights reports them.
enum TNWRightsBit : quint16 {
    NWRightRead = 0x01,
    NWRightWrite = 0x02,
    NWRightCreate = 0x08,
    NWRightErase = 0x10,
    NWRightAccessControl = 0x20,
    NWRightFileScan = 0x40,
    NWRightModify = 0x80,
    NWRightSupervisor = 0x100,
};

// The bits of rights letters "SRWCEMFA" (either case; other characters are not rights).
inline quint16 RightsFromLetters(const QString& letters)
{
    constexpr std::pair<char, quint16> kLetters[]
        = {{'S', NWRightSupervisor}, {'R', NWRightRead},   {'W', NWRightWrite},    {'C', NWRightCreate},
           {'E', NWRightErase},      {'M', NWRightModify}, {'F', NWRightFileScan}, {'A', NWRightAccessControl}};
    quint16 bits = 0;
    for (const auto& [letter, bit] : kLetters)
        if (letters.contains(QLatin1Char(letter), Qt::CaseInsensitive))
            bits |= bit;
    return bits;
}

// Return codes of the client library (NetWare's own values) that every file server gives alike.
inline constexpr int kInvalidConnection = 0x8801;
inline constexpr int kNoConnectionToServer = 0x880F;
inline constexpr int kVolumeDoesNotExist = 0x8998;
inline constexpr int kBadDirectoryHandle = 0x899B;
inline constexpr int kInvalidPath = 0x899C;
inline constexpr int kNoMoreDirectoryHandles = 0x899D;

class INWClient
{
public:
    virtual ~INWClient() = default;

    // Splits a path into server, connection, volume and the path inside the volume. Takes a
    // volume path "VOLUMEOBJECT:folders" (volume object = server + "_" + volume; the volume output
    // is then the volume object name, e.g. "SRV1_DATA") as well as a UNC path or any other path
    // the backend can place (then volume is what NWAllocTemporaryDirectoryHandle accepts).
    virtual int NWParsePath(const QString& path, QString& server, TNWConnHandle& connection, QString& volume,
                            QString& dirPath)
        = 0;

    // A handle for the path relative to dirHandle (0: path names a volume). Rights mask omitted.
    virtual int NWAllocTemporaryDirectoryHandle(TNWConnHandle connection, TNWDirHandle dirHandle, const QString& path,
                                                TNWDirHandle& newDirHandle)
        = 0;

    // The logged-in user's effective rights (TNWRightsBit) on path below dirHandle. May write
    // rights also when it returns a code: TNDK ignores 35240 (0x89A8) and uses what was written.
    virtual int NWGetEffectiveRights(TNWConnHandle connection, TNWDirHandle dirHandle, const QString& path,
                                     quint16& rights)
        = 0;

    // Releases a handle from NWAllocTemporaryDirectoryHandle.
    virtual int NWDeallocateDirectoryHandle(TNWConnHandle connection, TNWDirHandle dirHandle) = 0;
};
