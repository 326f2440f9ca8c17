// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/ProjectRules.h"

#include "directory/ndk_u.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"
#include "settings/Settings.h"

#include <algorithm>

namespace {
// Rounds up to whole megabytes in 64-bit arithmetic, so a kb near the int maximum cannot overflow,
// then caps the result at MaxSpaceMegabytes. For example, 1025 KB gives (1025 + 1023) / 1024 = 2
// MB, and exactly 1024 KB gives 1 MB.
int MegabytesRoundedUp(int kb)
{
    return static_cast<int>(std::min<qint64>((static_cast<qint64>(kb) + 1023) / 1024, MaxSpaceMegabytes));
}

// Compares raw UTF-16 code units, so only ASCII digits, ASCII letters and "_" pass. Umlauts and
// other letters that Unicode would count as letters are rejected.
bool IsNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_';
}
// The group is shown in dotted form, followed by the directory's own message.
QString AdminGroupFault(const QString& group, const EVelmoraError& e)
{
    return QStringLiteral("Die Administratorengruppe %1 (Einstellung \"Admins\") kann nicht gelesen werden: %2")
        .arg(TNDK::FullNameToDN(group), e.message());
}

} // namespace

// A name must be non-empty, no longer than MaxProjectNameLength, and made only of IsNameChar
// characters.
bool IsValidProjectName(const QString& name)
{
    return !name.isEmpty() && name.size() <= MaxProjectNameLength && std::all_of(name.begin(), name.end(), IsNameChar);
}

QString InvalidProjectNameText()
{
    return QStringLiteral("Der Projektname darf nur aus den Buchstaben A-Z und a-z, den Ziffern 0-9 und \"_\" "
                          "bestehen und muss 1 bis 20 Zeichen lang sein.");
}

// The key filter for typing. A blank becomes "_", backspace passes through so the field can still
// be edited, and a null QChar tells the caller to swallow the key.
QChar ProjectNameKey(QChar typed)
{
    if (typed == QLatin1Char(' '))
        return QLatin1Char('_');
    if (typed == QLatin1Char('\b') || IsNameChar(typed))
        return typed;
    return QChar();
}

// Builds a preview of the name the filter would produce. Dropped characters are collected once
// each, in the order first seen, starting with droppedKeys. For example, field "a b!" gives
// "Projektname wird: a_b (weggelassen: „!“; Leerzeichen werden zu „_“)". An empty field with no
// dropped keys returns an empty string.
QString ProjectNamePreviewText(const QString& field, const QString& droppedKeys, bool blankReplaced)
{
    QString name;
    QString dropped;
    const auto drop = [&dropped](QChar c) {
        if (!dropped.contains(c))
            dropped += c;
    };
    for (const QChar c : droppedKeys)
        drop(c);
    // A pasted name bypasses the key filter; the preview shows what the filter would have made of it.
    for (const QChar c : field) {
        const QChar passed = ProjectNameKey(c);
        // A backspace passes ProjectNameKey but is not a name character, so one found inside
        // pasted text is dropped, not kept.
        if (passed.isNull() || c == QLatin1Char('\b'))
            drop(c);
        else
            name += passed;
        blankReplaced = blankReplaced || c == QLatin1Char(' ');
    }
    if (name.isEmpty() && dropped.isEmpty())
        return {};
    QString text = QStringLiteral("Projektname wird: %1").arg(name.isEmpty() ? QStringLiteral("(leer)") : name);
    QStringList notes;
    if (!dropped.isEmpty()) {
        QStringList quoted;
        for (const QChar c : dropped)
            quoted << QStringLiteral("„%1“").arg(c);
        notes << QStringLiteral("weggelassen: ") + quoted.join(QStringLiteral(", "));
    }
    if (blankReplaced)
        notes << QStringLiteral("Leerzeichen werden zu „_“");
    if (!notes.isEmpty())
        text += QStringLiteral(" (") + notes.join(QStringLiteral("; ")) + QLatin1Char(')');
    return text;
}

QString ProjectDescription(const QDate& today, const QString& loginShortName)
{
    // Midnight: the date alone, as the system writes a date-time without time of day.
    return QStringLiteral("angelegt am ") + DateToStr(ToTDateTime(QDateTime(today, QTime(0, 0))))
        + QStringLiteral(" von ") + loginShortName + QStringLiteral(" mit ") + Defaults::ProgramName;
}

// Lines are separated by "\r". megabytes appears only when noRestriction is false.
QString CreateProjectQuestion(const QString& name, const QString& owner, bool noRestriction, int megabytes)
{
    const QString space = noRestriction ? QStringLiteral("keine Platzbeschränkung")
                                        : QStringLiteral("Platzbeschränkung : %1 MB").arg(megabytes);
    return QStringLiteral("Projektname: ") + name + QLatin1Char('\r') + QStringLiteral("Eigentümer : ") + owner
        + QLatin1Char('\r') + space + QLatin1Char('\r') + QLatin1Char('\r')
        + QStringLiteral("Soll das Projekt erstellt werden?");
}

// Returns 0 for "no restriction", matching CreateProject's spaceKB convention, and also when
// megabytes is zero or negative. Values above MaxSpaceMegabytes throw instead of being multiplied;
// for example, 5 MB gives 5120 KB.
int SpaceLimitKB(bool noRestriction, int megabytes)
{
    if (noRestriction || megabytes <= 0)
        return 0;
    if (megabytes > MaxSpaceMegabytes)
        throw EIntOverflow();
    return megabytes * 1024;
}

// With no configured limit, the default-constructed controls are returned unchanged. Otherwise the
// restriction starts at the configured limit, truncated to whole MB. A user who cannot edit
// settings cannot untick it and cannot exceed that limit. A configured limit below 1024 KB yields
// Maximum 0 and Minimum 0.
TSpaceControls NewProjectSpace(bool canEditSettings, int configuredKB)
{
    TSpaceControls c;
    if (configuredKB <= 0)
        return c;
    c.NoRestriction = false;
    c.Megabytes = configuredKB / 1024;
    if (!canEditSettings) {
        c.BoxEnabled = false;
        c.Bounded = true;
        c.Maximum = c.Megabytes;
        c.Minimum = std::min(1, c.Maximum);
    }
    return c;
}

// An existing limit is shown rounded up and stays selectable even above the configured limit. For
// example, limitKB 3000 with configuredKB 2048 gives Megabytes 3 and Maximum max(3, 2) = 3. A user
// who can edit settings keeps these values but loses every bound.
TSpaceControls ChangeProjectSpace(bool canEditSettings, int configuredKB, int limitKB)
{
    TSpaceControls c;
    if (limitKB != 0) {
        c.NoRestriction = false;
        c.Megabytes = MegabytesRoundedUp(limitKB);
        c.BoxEnabled = false;
        c.Bounded = true;
        c.Maximum = std::max(c.Megabytes, configuredKB / 1024);
        c.Minimum = std::min(1, c.Maximum);
    } else if (configuredKB > 0) {
        // An unrestricted project may get a restriction up to the configured limit.
        c.Bounded = true;
        c.Maximum = configuredKB / 1024;
    }
    if (canEditSettings) {
        c.BoxEnabled = true;
        c.Bounded = false;
        c.Maximum = 0;
        c.Minimum = 0;
    }
    return c;
}

QString ManageRefusedText(const QString& projectRoot)
{
    return QStringLiteral("Ihnen fehlt das Recht \"A\" (Zugriffskontrolle) auf ") + projectRoot + QLatin1Char('\r')
        + QStringLiteral("Projekte anlegen, ändern und löschen können Sie deshalb nicht.");
}

QString FolderExistsText(const QString& folder)
{
    return QStringLiteral("Der Projektordner ") + folder + QStringLiteral(" existiert bereits.") + QLatin1Char('\r')
        + QStringLiteral("Ein Projekt wird nur in einem neuen Ordner angelegt; wählen Sie einen anderen Namen.");
}

// The first two lines are always the error and a blank line. FinishInterruptedProjects relies on
// this when it drops them with mid(2). A blank line separates the two sections only when both are
// present.
QString CreateUndoneText(const QString& error, const QString& name, const QStringList& undone,
                         const QStringList& notUndone)
{
    QStringList lines = {error, QString()};
    if (!undone.isEmpty())
        lines << QStringLiteral("Vom Projekt ") + name + QStringLiteral(" wurde wieder entfernt:") << undone;
    if (!notUndone.isEmpty()) {
        if (!undone.isEmpty())
            lines << QString();
        lines << QStringLiteral("Nicht rückgängig gemacht werden konnte:") << notUndone;
    }
    return lines.join(QLatin1Char('\r'));
}

// The fallback rule when no admin group is configured. The login name, uppercased so case is
// ignored, grants the first flag when it contains DIENSTE and the second when it contains ADMIN.
TAdministration AdministrationByName(const QString& loginName)
{
    const QString login = loginName.toUpper();
    return {login.contains(QLatin1String("DIENSTE")), login.contains(QLatin1String("ADMIN"))};
}

TAdministration AdministrationByMembership(bool member)
{
    return {member, member};
}

// A configured admin group replaces the name rule for both flags: membership grants both, and
// non-membership clears both. A failure to list the group keeps its kind, refusal or not, while
// its text gains the group name.
void SetAdministration(TNDK& ndk)
{
    TSettings& s = Settings();
    TAdministration a = AdministrationByName(s.LoginName);
    if (!s.AdminGroup.isEmpty()) {
        TNDSList members;
        try {
            ndk.ListGroupMembers(s.AdminGroup, members);
        } catch (const EVelmoraError& e) {
            if (e.Refusal())
                throw ERefusedError(AdminGroupFault(s.AdminGroup, e));
            throw EVelmoraError(AdminGroupFault(s.AdminGroup, e));
        }
        a = AdministrationByMembership(std::any_of(members.cbegin(), members.cend(), [&](const TNDSItem& m) {
            return m.Object.EntryName.compare(s.LoginName, Qt::CaseInsensitive) == 0;
        }));
    }
    s.SeeAllProjects = a.SeesAll;
    s.AdministersProjects = a.Administers;
}

// Either C or A on the project root is enough.
bool MayManageProjects(const QString& rootRights)
{
    return rootRights.contains(QLatin1Char('C')) || rootRights.contains(QLatin1Char('A'));
}

// When the directory gives no answer (nullopt), only the root rights decide.
bool MayManageProjects(const QString& rootRights, std::optional<bool> directoryAllows)
{
    return MayManageProjects(rootRights) && directoryAllows.value_or(true);
}

// The comparison is case-sensitive, unlike IsProjectOwner. Administrators may always delete.
bool MayDeleteProject(const QString& loginName, const QString& owner, bool administrator)
{
    return loginName == owner || administrator;
}

// With an empty owner list, only an administrator may delete.
bool MayDeleteProject(const QString& loginName, const QStringList& owners, bool administrator)
{
    return administrator || std::any_of(owners.begin(), owners.end(), [&](const QString& owner) {
               return MayDeleteProject(loginName, owner, false);
           });
}

// The chained arg calls fill %1, %2, then %3 and %4 together; %4 appears twice, so the new owner
// is named twice.
QString HandOverQuestion(const QString& project, const QStringList& owners, const QString& newOwner, bool keepsProject)
{
    QString text = owners.size() > 1
        ? QStringLiteral("Das Projekt %1 hat %2 Eigentümer: %3.\r%4 ersetzt sie alle; danach ist %4 der einzige "
                         "Eigentümer.")
              .arg(project)
              .arg(owners.size())
              .arg(owners.join(QStringLiteral(", ")), newOwner)
        : QStringLiteral("Das Projekt %1 wird an %2 übergeben.").arg(project, newOwner);
    if (!keepsProject)
        text += QStringLiteral("\rSie können das Projekt danach nicht mehr ändern.");
    return text + QStringLiteral("\rWollen Sie fortfahren?");
}

// Asks in exactly the cases where HandOverQuestion adds more than the plain hand-over sentence.
bool AsksBeforeHandOver(const QStringList& owners, bool keepsProject)
{
    return owners.size() > 1 || !keepsProject;
}

QString DeleteRefusedText()
{
    return QStringLiteral("Löschen verweigert !\rSie können nur eigene Projekte löschen;");
}

// Every file counts, whatever its name, and so does every folder whose name does not start with
// ".". For example, file "a", folder ".x" and folder "sub" give 2. Callers treat any non-zero
// count as a folder that must not be deleted.
int BlockingFolderEntries(const QList<TFolderItem>& entries)
{
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const TFolderItem& item) {
        return !item.IsFolder || !item.Name.startsWith(QLatin1Char('.'));
    }));
}

QString FolderNotEmptyText(const QString& folder, const QString& name)
{
    return QStringLiteral("Im Projektordner ") + folder + QLatin1Char('\r')
        + QStringLiteral("befinden sich noch Dateien bzw. Unterverzeichnisse.") + QLatin1Char('\r')
        + QStringLiteral("Das Projekt ") + name + QStringLiteral(" kann nicht gelöscht werden.") + QLatin1Char('\r')
        + QLatin1Char('\r') + QStringLiteral("Löschen Sie zunächst alle Dateien und Unterverzeichnisse")
        + QLatin1Char('\r') + QStringLiteral("im Projektordner.");
}

QString DeleteProjectQuestion(const QString& name)
{
    return QStringLiteral("Soll das Projekt ") + name + QStringLiteral(" wirklich gelöscht werden?");
}
