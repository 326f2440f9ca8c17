// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QtGlobal>

// The locale every test runs under, whatever the machine is set to.
inline void UseGermanLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// The system set to another language for the object's lifetime (environment and Qt's default
// locale); German again afterwards.
class TForeignLocale
{
public:
    explicit TForeignLocale(const QString& name)
        : m_lang(qgetenv("LANG"))
        , m_all(qgetenv("LC_ALL"))
    {
        qputenv("LANG", name.toLatin1());
        qputenv("LC_ALL", name.toLatin1());
        QLocale::setDefault(QLocale(name));
    }
    ~TForeignLocale()
    {
        qputenv("LANG", m_lang);
        qputenv("LC_ALL", m_all);
        UseGermanLocale();
    }
    TForeignLocale(const TForeignLocale&) = delete;
    TForeignLocale& operator=(const TForeignLocale&) = delete;

private:
    QByteArray m_lang;
    QByteArray m_all;
};

// Folder of the checked-in test data (tests/data).
QString TestDataDir();
