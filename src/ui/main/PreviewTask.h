#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Runs `work` on the global thread pool and hands its result to `apply` on the main thread, but
// only while `owner` exists: the watcher is the owner's child, so a view that went away gets
// nothing, and the work itself still runs to its end.
namespace PreviewTask {

template <typename Work, typename Apply>
void run(QObject* owner, Work work, Apply apply)
{
    using Result = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, apply = std::move(apply)]() {
        apply(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

}  // namespace PreviewTask
