/*
 * Runs one reader thread at a time, which passes batches to a sink until the end, an error or a
 * cancel. Every way out closes the reader before m_finished is set and waiters are woken. The
 * thread object stays joinable after that, until Stop joins it.
 */
#include "ui/rules/IldaLoader.h"

#include "platform/Log.h"

CIldaLoader::~CIldaLoader() { Stop(); }

void CIldaLoader::Start(CIldaFileReader& reader, BatchSink onBatch, ErrorSink onError)
{
    // Joining comes before clearing m_cancel, or the old thread could miss its cancel; assigning
    // to a joinable std::thread would also end the program.
    Stop();
    m_cancel = false;
    {
        std::lock_guard lock(m_mutex);
        m_finished = false;
    }
    m_thread = std::thread([this, &reader, onBatch = std::move(onBatch), onError = std::move(onError)] {
        try {
            while (!m_cancel.load() && !reader.AtEnd()) {
                std::vector<LaserFrame> batch = reader.ReadFrames();
                if (!batch.empty()) onBatch(std::move(batch));
            }
            reader.Close();
        } catch (const std::exception& e) {
            reader.Close();
            LogError(std::string("Reading an ILDA file failed: ") + e.what());
            // An exception that left the thread function would call std::terminate, so one from
            // the sink is swallowed.
            try {
                if (onError) onError(e.what());
            } catch (...) {
            }
        } catch (...) {
            reader.Close();
            LogError("Reading an ILDA file failed.");
        }
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_ended.notify_all();
    });
}

bool CIldaLoader::Finished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool CIldaLoader::WaitFinished(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_ended.wait_for(lock, limit, [this] { return m_finished; });
}

void CIldaLoader::Stop()
{
    if (!m_thread.joinable()) return;
    RequestStop();
    m_thread.join();
}
