// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "main/FProjekt.h"
#include "platform/network/embedded/EmbeddedNetwork.h"
#include "settings/Settings.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

// A school with four projects: Chor and kunst owned by lehrer1, Theater by lehrer2, Ohne without
// an Owner attribute (its folder belongs to lehrer2). The services container manages the projects'
// groups. Class 5a holds three pupils, one of them
// (Schueler3) with a capital letter; 6b is empty.
inline QByteArray CatalogueSchool()
{
    return R"({
  "tree": "NETZ",
  "objects": [
    {"name": "SCHULE", "class": "Organization", "children": [
      {"name": "DIENSTE", "class": "Organizational Unit", "children": [
        {"name": "ADMIN", "class": "User"},
        {"name": "hausmeister", "class": "User"}]},
      {"name": "Lehrer", "class": "Organizational Unit", "children": [
        {"name": "lehrer1", "class": "User"},
        {"name": "lehrer2", "class": "User"},
        {"name": "sysadmin", "class": "User"}]},
      {"name": "Schueler", "class": "Organizational Unit", "children": [
        {"name": "5a", "class": "Organizational Unit", "children": [
          {"name": "schueler1", "class": "User"},
          {"name": "schueler2", "class": "User"},
          {"name": "Schueler3", "class": "User"}]},
        {"name": "6b", "class": "Organizational Unit"}]},
      {"name": "Projekte", "class": "Organizational Unit", "entryTrustees": {"DIENSTE.SCHULE": "S"}, "children": [
        {"name": "Theater", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"},
         "members": ["lehrer2.Lehrer.SCHULE"]},
        {"name": "kunst", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"},
         "members": ["lehrer1.Lehrer.SCHULE"]},
        {"name": "Ohne", "class": "Group"},
        {"name": "Chor", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"},
         "members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"]}]}]}],
  "servers": [
    {"name": "SRV1", "context": "SCHULE", "volumes": [
      {"name": "DATA", "folders": [
        {"path": "", "trustees": {"ADMIN.DIENSTE.SCHULE": "S"}},
        {"path": "Projekte", "trustees": {"Lehrer.SCHULE": "RFA", "DIENSTE.SCHULE": "RFA"}},
        {"path": "Projekte/Chor", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-09-01T10:30:00",
         "spaceLimit": 2048, "files": {"noten.txt": "Do Re Mi"}},
        {"path": "Projekte/kunst", "owner": "lehrer1.Lehrer.SCHULE", "created": "2025-11-20"},
        {"path": "Projekte/Theater", "owner": "lehrer2.Lehrer.SCHULE", "created": "2025-10-05"},
        {"path": "Projekte/Ohne", "owner": "lehrer2.Lehrer.SCHULE", "created": "2024-02-29"}]}]}]
})";
}

inline const QString kTreeRoot = QStringLiteral("NDS:\\\\NETZ");
inline QString FullName(const QString& path)
{
    return kTreeRoot + QStringLiteral("\\SCHULE\\") + path;
}

// The main window started as one user on a fresh copy of a network, with an INI file beside the
// program. memberOUs fills "Auswahl_1".."Auswahl_3" (the rest stay empty); showInfo is "ShowInfo".
struct TWindowFixture
{
    explicit TWindowFixture(const QString& user, const QStringList& memberOUs = {QStringLiteral("Schueler.SCHULE")},
                            const QByteArray& network = CatalogueSchool(), bool showInfo = false)
    {
        ResetSettings();
        QString ini = QStringLiteral("[Einstellungen]\r\nTree=NETZ\r\nOU=Projekte.SCHULE\r\nOwner=Lehrer.SCHULE\r\n"
                                     "Pfad=\\\\SRV1\\DATA\\Projekte\r\nSpaceLimit=102400\r\n")
            + (showInfo ? QStringLiteral("ShowInfo=true\r\n") : QStringLiteral("ShowInfo=false\r\n"));
        // All three keys: a missing one takes a built-in default.
        for (int i = 0; i < 3; ++i)
            ini += QStringLiteral("Auswahl_%1=%2\r\n").arg(i + 1).arg(memberOUs.value(i));
        QFile file(Dir.filePath(QStringLiteral("Velmora.ini")));
        if (file.open(QIODevice::WriteOnly))
            file.write(ini.toUtf8());
        file.close();
        Network = CreateEmbeddedNetwork(Dir.filePath(QStringLiteral("net")), network, user);
        Window = std::make_unique<TFProjekt>(Network, QStringList(), Dir.path());
    }
    ~TWindowFixture()
    {
        Window.reset();
        ResetSettings();
    }

    QTemporaryDir Dir;
    std::shared_ptr<TEmbeddedBackend> Network;
    std::unique_ptr<TFProjekt> Window;
};
