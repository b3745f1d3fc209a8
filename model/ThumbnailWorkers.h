// A small pool of worker threads that render the timeline strips of elements: no thread per
// element. Each request is a job with its own cancel flag; an element cancels its job and
// waits for it (cancel-then-wait) before it changes or goes, so a worker never outlives the
// element it renders and never destroys it (the job does not own the element). Any thread may
// submit or cancel; the workers start on first use and stop with the pool.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CTimedElement;
class IStripListener;

struct ThumbnailJob {
    CTimedElement* element = nullptr;  // not owned: the element waits for its job before it goes
    std::atomic<bool> cancel{false};
    uint64_t panelId = 0;                      // where the finished strip is announced
    std::shared_ptr<IStripListener> listener;  // none: nobody is told

    // Guarded by the pool's mutex.
    enum class State { Queued, Running, Done } state = State::Queued;
    std::thread::id runner;
};

class ThumbnailWorkers {
public:
    explicit ThumbnailWorkers(int maxThreads);
    // Stops and joins the workers; jobs still queued end without rendering.
    ~ThumbnailWorkers();
    ThumbnailWorkers(const ThumbnailWorkers&) = delete;
    ThumbnailWorkers& operator=(const ThumbnailWorkers&) = delete;

    // The program's pool (two workers). Elements keep a reference, so it outlives them.
    static std::shared_ptr<ThumbnailWorkers> Shared();

    void Submit(std::shared_ptr<ThumbnailJob> job);
    // Sets the job's cancel flag, takes it off the queue, and waits while a worker renders it.
    // On the job's own worker it only sets the flag.
    void CancelAndWait(ThumbnailJob& job);
    // Waits until no job is queued or running (tests and benchmarks).
    void WaitIdle();
    // Threads started so far.
    int ThreadCount();

private:
    void Run();

    const int m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // a job was queued, or stop
    std::condition_variable m_done;  // a job ended
    std::deque<std::shared_ptr<ThumbnailJob>> m_queue;
    std::vector<std::thread> m_threads;
    int m_running = 0;
    bool m_stop = false;
};
