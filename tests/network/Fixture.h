// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "platform/network/embedded/EmbeddedStore.h"
#include "tests/support/QStringPrint.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

// A small school: tree NETZ, organisation SCHULE, one server SRV1 with volumes DATA and SYS.
// DIENSTE administers the directory, teachers may create groups in Projekte; of the teachers only
// lehrer1 may create folders in \\SRV1\DATA\Projekte.
inline QByteArray SmallSchool()
{
    // The exact text {"path": "Projekte/Leer" is what FolderOutsideVolume in the first-start test
    // replaces, so editing that entry breaks that case. The contents "Do Re Mi" are 8 characters,
    // which the folder listing expects as noten.txt=8. SRV1's volumes DATA and SYS appear on disk
    // as SRV1_DATA and SRV1_SYS.
    return R"({
  "tree": "NETZ",
  "objects": [
    {"name": "SCHULE", "class": "Organization", "entryTrustees": {"DIENSTE.SCHULE": "S"}, "children": [
      {"name": "DIENSTE", "class": "Organizational Unit", "children": [
        {"name": "ADMIN", "class": "User", "attributes": {"Surname": "Verwalter"}}]},
      {"name": "Lehrer", "class": "Organizational Unit", "children": [
        {"name": "lehrer1", "class": "User", "attributes": {"Surname": "Meier", "Given Name": "Anna"}},
        {"name": "lehrer2", "class": "User", "attributes": {"Surname": "Schulz", "Given Name": "Bernd"}}]},
      {"name": "Schueler", "class": "Organizational Unit", "children": [
        {"name": "5a", "class": "Organizational Unit", "children": [
          {"name": "schueler1", "class": "User", "attributes": {"Surname": "Yilmaz", "Given Name": "Can"}}]}]},
      {"name": "Projekte", "class": "Organizational Unit", "entryTrustees": {"Lehrer.SCHULE": "C"}, "children": [
        {"name": "Chor", "class": "Group",
         "attributes": {"Owner": "lehrer1.Lehrer.SCHULE", "Description": "Angelegt 01.09.2025"},
         "members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"]}]}]}],
  "servers": [
    {"name": "SRV1", "context": "SCHULE", "volumes": [
      {"name": "DATA", "folders": [
        {"path": "", "trustees": {"ADMIN.DIENSTE.SCHULE": "S"}},
        {"path": "Projekte", "trustees": {"Lehrer.SCHULE": "RFA", "lehrer1.Lehrer.SCHULE": "C",
                                          "Schueler.SCHULE": "RF"}},
        {"path": "Projekte/Chor", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-09-01T10:30:00",
         "flags": "+DI +RI", "spaceLimit": 2048,
         "trustees": {"Chor.Projekte.SCHULE": "RWECMF"}, "files": {"noten.txt": "Do Re Mi"}},
        {"path": "Projekte/Leer", "trustees": {"Lehrer.SCHULE": "R"}},
        {"path": "Projekte/Versteckt", "files": {".hidden": "x"}}]},
      {"name": "SYS"}]}]
})";
}

// A network in a temporary folder, with a facade logged in as one user.
struct TNetworkFixture
{
    // Dir is declared before Backend and NDK, so the temporary folder already exists when this
    // body runs.
    explicit TNetworkFixture(const QString& user = QStringLiteral("ADMIN.DIENSTE.SCHULE"),
                             const QByteArray& description = SmallSchool())
    {
        // The network is created inside Dir. LoginAs reopens it there as network.sqlite and
        // volumes, so it depends on the names this call creates.
        Backend = CreateEmbeddedNetwork(Dir.path(), description, user);
        // The facade shares the backend with the Backend member. Tests can therefore also call the
        // backend directly or map paths through Local.
        NDK = std::make_unique<TNDK>(Backend);
        // Every facade this fixture hands out gets AddTrusteeDelayMs set to zero, here and in
        // LoginAs alike.
        NDK->AddTrusteeDelayMs = 0;
    }
    // Another session on the same network.
    std::unique_ptr<TNDK> LoginAs(const QString& user)
    {
        // This builds a separate store and backend instead of reusing Backend, so the new session
        // carries its own user while reading the same database file and volume folder.
        auto store = std::make_shared<embedded::TEmbeddedStore>(Dir.filePath(QStringLiteral("network.sqlite")),
                                                                Dir.filePath(QStringLiteral("volumes")), QByteArray());
        auto ndk = std::make_unique<TNDK>(std::make_shared<TEmbeddedBackend>(store, user));
        ndk->AddTrusteeDelayMs = 0;
        return ndk;
    }
    // Maps a UNC path such as \\SRV1\DATA\Projekte\Chor to its folder on disk. FolderAccess uses
    // it to plant files directly, bypassing the backend.
    QString Local(const QString& unc) const { return Backend->LocalPath(unc); }

    // Members are destroyed in reverse order of declaration. NDK and Backend therefore go first,
    // and the temporary folder is removed last.
    QTemporaryDir Dir;
    std::shared_ptr<TEmbeddedBackend> Backend;
    std::unique_ptr<TNDK> NDK;
};

// These paths follow the seed's tree: NETZ, then SCHULE, then each organizational unit down to the
// object. For example, schueler1 sits under 5a inside Schueler.
inline const QString kRoot = QStringLiteral("NDS:\\\\NETZ\\SCHULE");
inline const QString kProjects = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte");
inline const QString kChor = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte\\Chor");
inline const QString kLehrer1 = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Lehrer\\lehrer1");
inline const QString kSchueler1 = QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Schueler\\5a\\schueler1");
