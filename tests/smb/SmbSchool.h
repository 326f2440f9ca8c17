// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/Process.h"
#include "tests/support/QStringPrint.h"
#include "tests/support/SambaDc.h"

#include <QByteArray>
#include <QString>
#include <ostream>

// The school of the SMB tests: two teachers, a pupil, the project group Chor of lehrer1 with
// lehrer1 and schueler1 as members (lehrer2 is no member); teachers make groups in Projekte.
inline const QByteArray kSmbSchool = R"({"tree": "NETZ", "objects": [
  {"name": "SCHULE", "class": "Organization", "children": [
    {"name": "Lehrer", "class": "Organizational Unit", "children": [
      {"name": "lehrer1", "class": "User", "attributes": {"Surname": "Meier"}},
      {"name": "lehrer2", "class": "User", "attributes": {"Surname": "Schulz"}}]},
    {"name": "Schueler", "class": "Organizational Unit", "children": [
      {"name": "schueler1", "class": "User", "attributes": {"Surname": "Yılmaz"}}]},
    {"name": "Projekte", "class": "Organizational Unit", "entryTrustees": {"Lehrer.SCHULE": "C"}, "children": [
      {"name": "Chor", "class": "Group", "attributes": {"Owner": "lehrer1.Lehrer.SCHULE"},
       "members": ["lehrer1.Lehrer.SCHULE", "schueler1.Schueler.SCHULE"]}]}]}]})";

// smbclient on the DC's share as a seeded user with her own password: whether every command
// succeeded.
inline bool SmbclientAs(const TSambaDc& dc, const QString& user, const QString& commands)
{
    const TToolResult r = dc.Smbclient(user, TSambaDc::Password(), commands);
    return r.Exit == 0 && !(r.Out + r.Err).contains("NT_STATUS_");
}
