// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// A generated school network in the description format of the demo, for measuring how the
// program grows with the number of projects. Tree "SCHULNETZ", organisation SCHULE with DIENSTE
// (ADMIN, PROJEKTDIENST), Lehrer (kTeachers teachers), Schueler (kClasses classes holding kPupils
// pupils in all) and Projekte with `projects` groups "Projekt_00001"..., each owned by a teacher
// and holding 10 to 30 members (the owner and pupils). Server SRV1 with SYS and DATA; every
// project has its folder below DATA:Projekte with the owner, a date, "+DI +RI", a space limit,
// the group's trustee assignment and a few small files. The grants are those of the demo.
// The same count always gives the same network.
namespace scale {

constexpr int kTeachers = 150;
constexpr int kClasses = 60;
constexpr int kPupils = 2000;

QByteArray GenerateSchool(int projects);

// The INI file that runs the program on a generated school (statistics on).
QByteArray SchoolIni();

// The user every project is visible to.
inline QString AdminUser()
{
    return QStringLiteral("ADMIN.DIENSTE.SCHULE");
}

} // namespace scale
