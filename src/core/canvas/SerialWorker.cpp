/*
 * Feeds a queue to one thread, with a single mutex guarding the queue and both flags. Jobs run
 * outside that mutex, so a job may itself submit more.
 */
#include "canvas/SerialWorker.h"

#include <pthread.h>

SerialWorker::SerialWorker(std::string label) : m_label(std::move(label)), m_thread([this] { run(); }) {}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_idle.notify_all();
    m_thread.join();
}

void SerialWorker::submit(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        // Once stopping, new jobs are dropped silently.
        if (m_stopping) return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialWorker::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    // Also returns when the worker is stopping, with jobs possibly dropped.
    m_idle.wait(lock, [this] { return m_stopping || (m_jobs.empty() && !m_busy); });
}

void SerialWorker::run()
{
    pthread_setname_np(pthread_self(), m_label.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        job();
        // Destroys the job's captures before the worker counts as idle, so waiters find them
        // released.
        job = nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
    }
}
