// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/ndk_u.h"
#include "platform/core/Errors.h"
#include "tests/backends/Rig.h"
#include "tests/network/Fixture.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The school of the suite: the small school with more pupils in 5a (their names in mixed letter
// case, for the sort order) and a second project Theater owned by lehrer2.
inline QByteArray School()
{
    QByteArray school = SmallSchool();
    school.replace(
        R"({"name": "schueler1", "class": "User", "attributes": {"Surname": "Yilmaz", "Given Name": "Can"}})",
        R"({"name": "schueler1", "class": "User", "attributes": {"Surname": "Yilmaz", "Given Name": "Can"}},
          {"name": "zora", "class": "User", "attributes": {"Surname": "Zander"}},
          {"name": "Anton", "class": "User", "attributes": {"Surname": "Adler"}},
          {"name": "Bert", "class": "User", "attributes": {"Surname": "Brandt"}})");
    school.replace(R"("members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"]})",
                   R"("members": ["lehrer1.Lehrer.SCHULE", "schueler1.5a.Schueler.SCHULE"]},
        {"name": "Theater", "class": "Group", "attributes": {"Owner": "lehrer2.Lehrer.SCHULE"},
         "members": ["lehrer2.Lehrer.SCHULE", "Anton.5a.Schueler.SCHULE", "Bert.5a.Schueler.SCHULE"]})");
    return school;
}

inline const QString kAdminUser = QStringLiteral("ADMIN.DIENSTE.SCHULE");
inline const QString kTeacher = QStringLiteral("lehrer1.Lehrer.SCHULE");
inline const QString kOtherTeacher = QStringLiteral("lehrer2.Lehrer.SCHULE");
inline const QString kPupil = QStringLiteral("schueler1.5a.Schueler.SCHULE");

inline void PrintTo(const TBackendRow& row, std::ostream* os)
{
    *os << row.Name;
}

// One backend per row; each test opens a network on it from a description.
class BackendTest : public testing::TestWithParam<TBackendRow>
{
protected:
    void SetUp() override
    {
        if (!GetParam().Available())
            GTEST_SKIP() << GetParam().Name << ": the directory server is not installed";
    }

    TRig& Open(const QByteArray& description = School(), const TRigOptions& options = {})
    {
        Rig = GetParam().Make(description, options);
        return *Rig;
    }
    std::unique_ptr<TNDK> Session(const QString& user)
    {
        auto ndk = std::make_unique<TNDK>(Rig->Login(user));
        ndk->AddTrusteeDelayMs = 0;
        return ndk;
    }
    // The full name of a path below the organisation ("Projekte\\Chor").
    QString N(const QString& path) const
    {
        return Rig->Root() + QStringLiteral("\\SCHULE") + (path.isEmpty() ? QString() : QLatin1Char('\\') + path);
    }
    QString N(const char* path) const { return N(QString::fromUtf8(path)); }

    TRigPtr Rig;
};

// Names the rows "Embedded", "Ldap" and "Ad".
#define VELMORA_BACKEND_ROWS(Suite)                                                                                    \
    INSTANTIATE_TEST_SUITE_P(                                                                                          \
        Backends, Suite, testing::ValuesIn(BackendRows()),                                                             \
        [](const testing::TestParamInfo<TBackendRow>& info) { return std::string(info.param.Name); })

// The rows with a directory server of their own (none when only the embedded network is built).
#define VELMORA_SERVER_ROWS(Suite)                                                                                     \
    GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Suite);                                                              \
    INSTANTIATE_TEST_SUITE_P(                                                                                          \
        Backends, Suite, testing::ValuesIn(ServerRows()),                                                              \
        [](const testing::TestParamInfo<TBackendRow>& info) { return std::string(info.param.Name); })

inline QStringList Texts(const TNDSList& list)
{
    QStringList texts;
    for (const TNDSItem& item : list)
        texts.append(item.Text);
    return texts;
}

inline QStringList EntryNames(const TNDSList& list)
{
    QStringList names;
    for (const TNDSItem& item : list)
        names.append(item.Object.EntryName);
    return names;
}

// The text of the EVelmoraError a call throws; empty (and a failure) when it throws none.
inline QString Refusal(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EVelmoraError& e) {
        return e.message().isEmpty() ? QStringLiteral("(leere Meldung)") : e.message();
    }
    ADD_FAILURE() << "not refused";
    return QString();
}
