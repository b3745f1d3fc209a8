/*
 * Renders thumbnail jobs on a few threads that are started as jobs arrive. A job passes from
 * Submit through the queue to a thread in Run, which calls the element's RunThumbnailJob with the
 * mutex released and then marks the job Done. CancelAndWait either takes a job off the queue or
 * sleeps until Run has marked it. One mutex covers the queue, the thread list, the running count
 * and the state and runner of a job; the cancel flag is atomic because it is set without that
 * mutex.
 */
#include "model/ThumbnailWorkers.h"

#include <algorithm>
#include <exception>
#include <string>

#include "model/TimedElement.h"
#include "platform/Log.h"

ThumbnailWorkers::ThumbnailWorkers(int maxThreads) : m_maxThreads(std::max(1, maxThreads)) {}

ThumbnailWorkers::~ThumbnailWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        for (auto& job : m_queue) job->state = ThumbnailJob::State::Done;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_done.notify_all();
    for (std::thread& thread : m_threads) {
        // The last reference may go on a worker (an element released there at exit).
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else if (thread.joinable())
            thread.join();
    }
}

std::shared_ptr<ThumbnailWorkers> ThumbnailWorkers::Shared()
{
    static const std::shared_ptr<ThumbnailWorkers> pool = std::make_shared<ThumbnailWorkers>(2);
    return pool;
}

void ThumbnailWorkers::Submit(std::shared_ptr<ThumbnailJob> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) {
            job->state = ThumbnailJob::State::Done;
            return;
        }
        job->state = ThumbnailJob::State::Queued;
        m_queue.push_back(std::move(job));
        // Threads not rendering, weighed against the queue with the new job in it: a second job
        // queued before the first thread has taken the first one gives 1 < 2, so another thread
        // starts if m_maxThreads allows.
        const int idle = static_cast<int>(m_threads.size()) - m_running;
        if (idle < static_cast<int>(m_queue.size()) && static_cast<int>(m_threads.size()) < m_maxThreads)
            m_threads.emplace_back([this] { Run(); });
    }
    m_wake.notify_one();
}

void ThumbnailWorkers::CancelAndWait(ThumbnailJob& job)
{
    job.cancel.store(true, std::memory_order_relaxed);
    std::unique_lock lock(m_mutex);
    if (job.state == ThumbnailJob::State::Queued) {
        // The caller needs its own reference to the job: erasing the queue's could otherwise end
        // it before its state is written.
        std::erase_if(m_queue, [&](const std::shared_ptr<ThumbnailJob>& queued) { return queued.get() == &job; });
        job.state = ThumbnailJob::State::Done;
        return;
    }
    if (job.state == ThumbnailJob::State::Running && job.runner == std::this_thread::get_id()) return;
    m_done.wait(lock, [&] { return job.state == ThumbnailJob::State::Done; });
}

void ThumbnailWorkers::WaitIdle()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_queue.empty() && m_running == 0; });
}

int ThumbnailWorkers::ThreadCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_threads.size());
}

void ThumbnailWorkers::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_stop) return;
        std::shared_ptr<ThumbnailJob> job = std::move(m_queue.front());
        m_queue.pop_front();
        job->state = ThumbnailJob::State::Running;
        job->runner = std::this_thread::get_id();
        ++m_running;
        lock.unlock();
        try {
            job->element->RunThumbnailJob(*job);
        } catch (const std::exception& e) {
            LogError(std::string("Thumbnail rendering failed: ") + e.what());
        } catch (...) {
            LogError("Thumbnail rendering failed.");
        }
        lock.lock();
        // Reached after a failed rendering too, so a thread in CancelAndWait is released either
        // way.
        job->state = ThumbnailJob::State::Done;
        --m_running;
        m_done.notify_all();
    }
}
