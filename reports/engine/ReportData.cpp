#include "reports/engine/ReportData.h"

#include <stdexcept>

namespace ll {

RowList RowList::windowed(int size, int window, Fetch fetch, QVector<QVector<QVariant>> firstWindow)
{
    RowList list;
    list.m_windows = std::make_shared<Windows>();
    list.m_windows->size = std::max(0, size);
    list.m_windows->window = std::max(1, window);
    list.m_windows->fetch = std::move(fetch);
    if (!firstWindow.isEmpty()) {
        Window &w = list.m_windows->kept[0];
        w.first = 0;
        w.lastUse = ++list.m_windows->clock;
        const int n = std::min<int>(int(firstWindow.size()), std::min(list.m_windows->window, list.m_windows->size));
        w.rows.reserve(n);
        for (int i = 0; i < n; ++i)
            w.rows.push_back(ReportRow{std::move(firstWindow[i]), {}});
    }
    return list;
}

int RowList::size() const
{
    return m_windows ? m_windows->size : int(m_rows.size());
}

const ReportRow &RowList::at(int index) const
{
    if (!m_windows)
        return m_rows.at(index);
    Windows &w = *m_windows;
    Q_ASSERT(index >= 0 && index < w.size);
    const int first = index - index % w.window;
    Window *slot = nullptr;
    for (Window &kept : w.kept) {
        if (kept.first == first) {
            slot = &kept;
            break;
        }
    }
    if (!slot) {
        const int count = std::min(w.window, w.size - first);
        QVector<QVector<QVariant>> values = w.fetch(first, count);
        ++w.reads;
        slot = &w.kept[0];
        for (Window &kept : w.kept)
            if (kept.lastUse < slot->lastUse)
                slot = &kept;
        slot->first = first;
        slot->rows.clear();
        slot->rows.reserve(count);
        for (int i = 0; i < count; ++i) {
            // Rows deleted since the count was taken print as empty lines rather than
            // shifting the pages already laid out.
            slot->rows.push_back(ReportRow{i < values.size() ? std::move(values[i]) : QVector<QVariant>(), {}});
        }
    }
    slot->lastUse = ++w.clock;
    return slot->rows.at(index - first);
}

ReportRow &RowList::operator[](int index)
{
    return held()[index];
}

QVector<ReportRow> &RowList::held()
{
    if (m_windows)
        throw std::logic_error("rows read from the database a window at a time cannot be changed");
    return m_rows;
}

int RowList::rowsHeld() const
{
    if (!m_windows)
        return int(m_rows.size());
    int rows = 0;
    for (const Window &kept : m_windows->kept)
        rows += kept.first >= 0 ? int(kept.rows.size()) : 0;
    return rows;
}

int RowList::reads() const
{
    return m_windows ? m_windows->reads : 0;
}

} // namespace ll
