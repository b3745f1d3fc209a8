#include "ui/rules/IldaLoader.h"

#include "platform/Log.h"

CIldaLoader::~CIldaLoader() { Stop(); }

void CIldaLoader::Start(CIldaFileReader& reader, BatchSink onBatch, ErrorSink onError)
{
    Stop();
    m_cancel = false;
    m_finished = false;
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
            try {
                if (onError) onError(e.what());
            } catch (...) {
            }
        } catch (...) {
            reader.Close();
            LogError("Reading an ILDA file failed.");
        }
        m_finished = true;
    });
}

void CIldaLoader::Stop()
{
    if (!m_thread.joinable()) return;
    m_cancel = true;
    m_thread.join();
}
