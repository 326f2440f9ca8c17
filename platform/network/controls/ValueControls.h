// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/network/controls/NWDir.h"
#include "platform/network/controls/NWSess.h"

#include <QString>
#include <utility>

// Controls that only hand out a value read when they were made; every backend uses these.

class TNWClassDescriptionValue : public INWClassDescription
{
public:
    explicit TNWClassDescriptionValue(QString name)
        : m_name(std::move(name))
    {
    }
    QString ClassName() const override { return m_name; }

private:
    QString m_name;
};

class TNWTreeLoginValue : public INWTreeLogin
{
public:
    explicit TNWTreeLoginValue(QString name)
        : m_name(std::move(name))
    {
    }
    QString LoginName() override { return m_name; }

private:
    QString m_name;
};
