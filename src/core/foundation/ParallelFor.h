#pragma once

#include <QtGlobal>

#include <functional>

class QThreadPool;

// Runs body(0) … body(count - 1) on the calling thread and on whatever threads of `pool` are or
// become free while it runs, and returns when all have run. The caller always takes part, so it
// never waits on a pool that is full (QtConcurrent's blocking maps do, and deadlock when called
// from the pool's own threads). Each index runs once; the order is not fixed.
void parallelFor(QThreadPool& pool, qsizetype count, const std::function<void(qsizetype)>& body);

// body(0) … body(count - 1) for independent items: with parallelFor on the global pool while
// independent work runs in parallel (the pool shortcut), else in order on the calling thread.
void forEachIndependent(qsizetype count, const std::function<void(qsizetype)>& body);
