// The background reader of the ILDA browser: after the first batch of a file has been read on the
// UI thread, it reads the rest of the file in batches of up to 100 frames on a thread of its own
// and hands each batch on as soon as it is read. A read error ends the thread; the batches
// already handed on stay with the receiver. Start, Stop and Running belong to the owner's thread;
// the sinks are called on the loader thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/IldaFile.h"

class CIldaLoader {
public:
    using BatchSink = std::function<void(std::vector<LaserFrame> frames)>;
    using ErrorSink = std::function<void(const std::string& reason)>;

    CIldaLoader() = default;
    ~CIldaLoader();
    CIldaLoader(const CIldaLoader&) = delete;
    CIldaLoader& operator=(const CIldaLoader&) = delete;

    // Reads the rest of reader until its end or a Stop, then closes it. The reader belongs to the
    // loader thread until Stop returns or the thread has ended (Running false after Stop).
    void Start(CIldaFileReader& reader, BatchSink onBatch, ErrorSink onError);
    // Tells the thread to stop after the batch it is reading and waits for it.
    void Stop();
    // Tells the thread to stop after the batch it is reading, without waiting; Stop joins it.
    void RequestStop() { m_cancel = true; }
    bool Running() const { return m_thread.joinable(); }
    // The thread has ended by itself (end of file or error) and only waits to be joined.
    bool Finished() const;
    // Waits at most limit for Finished; true when it came.
    bool WaitFinished(std::chrono::milliseconds limit) const;

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};  // set by RequestStop, read by the loader thread
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended;
    bool m_finished = false;  // set by the loader thread as its last step, under m_mutex
};
