// SPDX-License-Identifier: GPL-3.0-or-later
// The program speaks German whatever locale the desktop runs in: Qt's own buttons, numbers and
// dates. Each row starts this test again as a child under the row's environment, because the
// locale is read once when the application starts.
#include "platform/core/DateTime.h"
#include "platform/gui/Application.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLibraryInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// One line the parent compares: Qt's Cancel and Yes, a number, a date, and the texts of a file
// that cannot be opened, a broken description and a full disk.
int Probe(int argc, char** argv)
{
    TApplication app(argc, argv);
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    const QString line = box.button(QDialogButtonBox::Cancel)->text() + QLatin1Char('|')
        + box.button(QDialogButtonBox::Yes)->text() + QLatin1Char('|') + QLocale().toString(1234567.5, 'f', 1)
        + QLatin1Char('|') + DateToStr(ToTDateTime(QDateTime(QDate(2025, 9, 8), QTime(10, 15))));
    // What the libraries say when a file or a description is faulty.
    QFile missing(QStringLiteral("/nonexistent/velmora.ini"));
    missing.open(QIODevice::ReadOnly);
    QJsonParseError json;
    QJsonDocument::fromJson("{\"a\": ", &json);
    const QString details = QLatin1Char('|') + missing.errorString() + QLatin1Char('|') + json.errorString()
        + QLatin1Char('|') + qt_error_string(ENOSPC);
    std::fputs((line + details).toUtf8().constData(), stdout);
    return 0;
}

} // namespace

class TestGerman : public QObject
{
    Q_OBJECT
private slots:
    void whateverTheLocale_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("C") << QStringLiteral("C");
        QTest::newRow("POSIX") << QStringLiteral("POSIX");
        QTest::newRow("English") << QStringLiteral("en_US.UTF-8");
        QTest::newRow("German") << QStringLiteral("de_DE.UTF-8");
    }

    void whateverTheLocale()
    {
        QFETCH(QString, lang);
        QVERIFY2(
            QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")),
            "Qt's German texts are missing: install qt6-translations-l10n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME", "LANGUAGE"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("LANG"), lang);
        env.insert(QStringLiteral("LC_ALL"), lang);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList fields = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('|'));
        QCOMPARE(fields.size(), 7);
        QCOMPARE(fields[0], QStringLiteral("Abbrechen"));
        QCOMPARE(fields[1], QStringLiteral("&Ja"));
        QCOMPARE(fields[2], QStringLiteral("1.234.567,5"));
        QCOMPARE(fields[3], QStringLiteral("08.09.2025"));
        QCOMPARE(fields[4], QStringLiteral("Die Datei oder das Verzeichnis konnte nicht gefunden werden"));
        QCOMPARE(fields[5], QStringLiteral("Nicht abgeschlossenes Objekt"));
        QCOMPARE(fields[6], QStringLiteral("Kein freier Speicherplatz auf dem Gerät vorhanden"));
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0)
        return Probe(argc, argv);
    QCoreApplication app(argc, argv);
    TestGerman tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "test_german.moc"
