#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// One background thread that runs submitted jobs one after another, in submission order. The
// destructor drops the jobs that have not started and waits for the running one.
class SerialWorker {
public:
    // `label` names the thread (cut to the 15 bytes Linux keeps).
    explicit SerialWorker(std::string label);
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    const std::string& label() const { return m_label; }
    void submit(std::function<void()> job);
    // Blocks until every job submitted so far has run.
    void waitUntilIdle();

private:
    void run();

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_busy = false;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};
