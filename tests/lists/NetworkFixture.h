// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"
#include "main/Catalogue.h"
#include "platform/network/embedded/EmbeddedNetwork.h"

#include <QTemporaryDir>
#include <memory>

// A school on the embedded network with `projects` project groups P000, P001, ... (each with the
// owner lehrer1 and membersPerProject further users) and the facade logged in as ADMIN.
struct TListsNetwork
{
    // Builds the network description as JSON text. Users s0 … s(n−1) go into class 5a after
    // schueler1, each prefixed with a comma. The groups P000 … are comma-separated from the second
    // one on, and each lists lehrer1 first, then every user.
    static QByteArray Description(int projects, int membersPerProject)
    {
        QByteArray users;
        for (int u = 0; u < membersPerProject; ++u)
            users += QByteArrayLiteral(R"(,{"name": "s)") + QByteArray::number(u)
                + QByteArrayLiteral(R"(", "class": "User", "attributes": {"Surname": "Schüler)") + QByteArray::number(u)
                + QByteArrayLiteral(R"(", "Given Name": "Kim"}})");
        QByteArray groups;
        for (int p = 0; p < projects; ++p) {
            QByteArray members = QByteArrayLiteral(R"("lehrer1.Lehrer.SCHULE")");
            for (int u = 0; u < membersPerProject; ++u)
                members += QByteArrayLiteral(R"(, "s)") + QByteArray::number(u)
                    + QByteArrayLiteral(R"(.5a.Schueler.SCHULE")");
            groups += (p ? "," : "") + QByteArrayLiteral(R"({"name": ")") + Name(p).toUtf8()
                + QByteArrayLiteral(
                          R"(", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"}, "members": [)")
                + members + QByteArrayLiteral("]}");
        }
        return QByteArrayLiteral(R"({"tree": "NETZ", "objects": [
  {"name": "SCHULE", "class": "Organization", "children": [
    {"name": "gast", "class": "User"},
    {"name": "DIENSTE", "class": "Organizational Unit", "children": [
      {"name": "ADMIN", "class": "User", "attributes": {"Surname": "Verwalter"}}]},
    {"name": "Lehrer", "class": "Organizational Unit", "children": [
      {"name": "lehrer1", "class": "User", "attributes": {"Surname": "Meier", "Given Name": "Anna"}},
      {"name": "lehrer2", "class": "User", "attributes": {"Surname": "Schulz", "Given Name": "Bernd"}}]},
    {"name": "Schueler", "class": "Organizational Unit", "children": [
      {"name": "5a", "class": "Organizational Unit", "children": [
        {"name": "schueler1", "class": "User", "attributes": {"Surname": "Yilmaz", "Given Name": "Can"}})")
            + users + QByteArrayLiteral(R"(]}]},
    {"name": "Projekte", "class": "Organizational Unit", "children": [)")
            + groups + QByteArrayLiteral(R"(]}]}],
  "servers": [{"name": "SRV1", "context": "SCHULE", "volumes": [{"name": "DATA"}]}]})");
    }

    // Pads the number to three digits, for example 7 becomes P007. From 1000 on, the name simply
    // gets longer.
    static QString Name(int p) { return QStringLiteral("P%1").arg(p, 3, 10, QLatin1Char('0')); }
    static QString Group(const QString& name) { return QStringLiteral("NDS:\\\\NETZ\\SCHULE\\Projekte\\") + name; }
    static QString User(const QString& path) { return QStringLiteral("NDS:\\\\NETZ\\SCHULE\\") + path; }

    TListsNetwork(int projects, int membersPerProject)
    {
        // Dir is declared before Backend and NDK, so it exists before Dir.path() is used here.
        // Members are destroyed in reverse order, so NDK goes first, then Backend, then the
        // folder.
        Backend = CreateEmbeddedNetwork(Dir.path(), Description(projects, membersPerProject),
                                        QStringLiteral("ADMIN.DIENSTE.SCHULE"));
        NDK = std::make_unique<TNDK>(Backend);
    }

    // A scanned catalogue entry for group P<index>.
    static TProjectPtr Project(const QString& name, const QString& owner, qint32 files, qint64 size)
    {
        // Created is a fixed value, and SetScanned marks the entry as scanned so that it counts as
        // a complete catalogue entry.
        auto p = std::make_shared<TProject>();
        p->Name = name;
        p->GroupFullName = Group(name);
        p->OwnerName = owner;
        p->Created = 45000;
        p->FileCount = files;
        p->TotalSize = size;
        p->SetScanned();
        return p;
    }

    QTemporaryDir Dir;
    std::shared_ptr<TEmbeddedBackend> Backend;
    std::unique_ptr<TNDK> NDK;
};
