// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/Catalogue.h"

#include "platform/core/Errors.h"

#include <algorithm>

int TProjectList::Count() const
{
    QMutexLocker lock(&m_lock);
    return static_cast<int>(m_items.size());
}

TProjectPtr TProjectList::At(int index) const
{
    QMutexLocker lock(&m_lock);
    if (index < 0 || index >= m_items.size())
        throw ERangeError();
    return m_items.at(index);
}

int TProjectList::IndexOf(const QString& name) const
{
    QMutexLocker lock(&m_lock);
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TProjectPtr TProjectList::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : At(i);
}

int TProjectList::Add(TProjectPtr project)
{
    QMutexLocker lock(&m_lock);
    const auto pos = std::upper_bound(m_items.begin(), m_items.end(), project, [](const TProjectPtr& a, const TProjectPtr& b) {
        return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
    });
    const int index = static_cast<int>(pos - m_items.begin());
    m_items.insert(index, std::move(project));
    return index;
}

void TProjectList::Delete(int index)
{
    QMutexLocker lock(&m_lock);
    if (index < 0 || index >= m_items.size())
        throw ERangeError();
    m_items.removeAt(index);
}

void TProjectList::Clear()
{
    QMutexLocker lock(&m_lock);
    m_items.clear();
}

QList<TProjectPtr> TProjectList::Snapshot() const
{
    QMutexLocker lock(&m_lock);
    return m_items;
}

bool TProjectList::AllScanned() const
{
    QMutexLocker lock(&m_lock);
    return std::all_of(m_items.begin(), m_items.end(), [](const TProjectPtr& p) { return p->IsScanned(); });
}
