#include "foundation/FileDamage.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

FileDamageReports& FileDamageReports::shared()
{
    // Never released: readers on worker threads may report until the process ends. It belongs to
    // the main thread even when a worker reports first.
    static FileDamageReports* reports = [] {
        auto* r = new FileDamageReports;
        if (QCoreApplication* app = QCoreApplication::instance()) r->moveToThread(app->thread());
        return r;
    }();
    return *reports;
}

void FileDamageReports::report(const FileDamage& damage)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_seen.contains(damage)) return;
        m_seen.append(damage);
        m_waiting.append(damage);
    }
    // Heard from the event loop, never inside the reader, which may hold a lock of its own.
    QMetaObject::invokeMethod(this, &FileDamageReports::reported, Qt::QueuedConnection);
}

QList<FileDamage> FileDamageReports::take()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_waiting, {});
}
