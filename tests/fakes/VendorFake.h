// The state of a fake vendor library (tests/fakes/vendor.cmake): every call logged with its
// arguments and a copy of the buffers it was given, and answers the test scripts per name (a
// queue of next answers, then a standing answer, else 0). Each fake library exports its own
// instance as "FakeVendorState"; a test reaches it by loading the same library (OpenFake), so
// it sees the instance the driver under test loaded. All members under the mutex.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"

struct VendorCall {
    std::string name;
    std::vector<int64_t> args;  // scalar arguments in order (pointers left out)
    std::vector<uint8_t> data;  // a copy of the buffer the call was given, when it has one
};

class VendorFake {
public:
    // Logs a call and returns its answer.
    int64_t Call(std::string name, std::vector<int64_t> args = {}, const void* data = nullptr, size_t size = 0)
    {
        std::lock_guard lock(m_mutex);
        VendorCall call{name, std::move(args), {}};
        if (data && size) call.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        m_calls.push_back(std::move(call));
        return AnswerLocked(name);
    }
    // The answer for key without logging (output values such as "Lumax_WaitForBuffer.free").
    int64_t Answer(const std::string& key)
    {
        std::lock_guard lock(m_mutex);
        return AnswerLocked(key);
    }
    std::string Text(const std::string& key)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_texts.find(key);
        return it == m_texts.end() ? std::string() : it->second;
    }

    void SetAnswer(const std::string& key, int64_t value)
    {
        std::lock_guard lock(m_mutex);
        m_answers[key] = value;
    }
    void QueueAnswers(const std::string& key, std::vector<int64_t> values)
    {
        std::lock_guard lock(m_mutex);
        auto& queue = m_queued[key];
        queue.insert(queue.end(), values.begin(), values.end());
    }
    void SetText(const std::string& key, std::string text)
    {
        std::lock_guard lock(m_mutex);
        m_texts[key] = std::move(text);
    }

    std::vector<VendorCall> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Calls as "Name(a,b,...)", pointers left out.
    std::vector<std::string> Trace()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const VendorCall& c : m_calls) {
            std::string line = c.name + "(";
            for (size_t i = 0; i < c.args.size(); ++i) line += (i ? "," : "") + std::to_string(c.args[i]);
            out.push_back(line + ")");
        }
        return out;
    }
    std::vector<VendorCall> CallsOf(const std::string& name)
    {
        std::vector<VendorCall> out;
        for (VendorCall& c : Calls())
            if (c.name == name) out.push_back(std::move(c));
        return out;
    }
    void ClearCalls()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
        m_answers.clear();
        m_queued.clear();
        m_texts.clear();
    }

private:
    int64_t AnswerLocked(const std::string& key)
    {
        auto queued = m_queued.find(key);
        if (queued != m_queued.end() && !queued->second.empty()) {
            const int64_t value = queued->second.front();
            queued->second.pop_front();
            return value;
        }
        auto it = m_answers.find(key);
        return it == m_answers.end() ? 0 : it->second;
    }

    std::mutex m_mutex;
    std::vector<VendorCall> m_calls;
    std::map<std::string, int64_t> m_answers;
    std::map<std::string, std::deque<int64_t>> m_queued;
    std::map<std::string, std::string> m_texts;
};


// A fake library loaded by the test as the driver loads it, with its state; the library stays
// loaded (and its state alive) while this object lives.
struct LoadedFake {
    DynamicLibrary library;
    VendorFake* state = nullptr;
    VendorFake* operator->() const { return state; }
    VendorFake& operator*() const { return *state; }
};

inline LoadedFake LoadFake(DynamicLibrary library)
{
    LoadedFake fake{std::move(library), nullptr};
    if (auto get = fake.library.Function<VendorFake* (*)()>("FakeVendorState")) fake.state = get();
    return fake;
}

#define VENDOR_FAKE_EXPORT extern "C" __attribute__((visibility("default")))
