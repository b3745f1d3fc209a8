// The EasyLase kit (libqvlaser.so): its 13 names bound in order, and one kit session per
// process, shared by the manager and every driver: the first holder loads the kit, counts the
// cards and checks that each is ready; the last one closes the kit. So opening or releasing one
// card never stops another. Created and destroyed under the registry lock; calls from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

inline constexpr std::string_view kEasyLaseLibraryName = "qvlaser";

struct EasyLaseFunctions {
    using CardNumFn = int32_t (*)();
    using CloseFn = int32_t (*)();
    using CardFn = int32_t (*)(const int32_t* card);
    using WriteFrameFn = int32_t (*)(const int32_t* card, const uint8_t* points, int32_t bytes, uint16_t speed);
    using WriteFrameNrFn = int32_t (*)(const int32_t* card, const uint8_t* points, int32_t bytes, uint16_t speed, uint16_t repeat);
    using WriteDmxFn = int32_t (*)(const int32_t* card, const uint8_t* data);
    using GetDmxFn = int32_t (*)(const int32_t* card, uint8_t* data);
    using DmxOutFn = int32_t (*)(const int32_t* card, const uint8_t* data, uint16_t baseAddress, uint16_t count);
    using DmxInFn = int32_t (*)(const int32_t* card, uint8_t* data, uint16_t baseAddress, uint16_t count);
    using WriteTtlFn = int32_t (*)(const int32_t* card, uint16_t ttl);
    using DebugInfoFn = int32_t (*)(const int32_t* card, void* data, uint16_t size);

    CardNumFn EasyLaseGetCardNum = nullptr;
    CloseFn EasyLaseClose = nullptr;
    CardFn EasyLaseGetStatus = nullptr;  // 1 ready, 0 failed, anything else busy
    WriteFrameFn EasyLaseWriteFrame = nullptr;
    WriteFrameNrFn EasyLaseWriteFrameNR = nullptr;  // bound, never called
    CardFn EasyLaseStop = nullptr;
    WriteDmxFn EasyLaseWriteDMX = nullptr;  // bound, never called
    GetDmxFn EasyLaseGetDMX = nullptr;      // bound, never called
    DmxOutFn EasyLaseDMXOut = nullptr;
    DmxInFn EasyLaseDMXIn = nullptr;  // bound, never called
    WriteTtlFn EasyLaseWriteTTL = nullptr;
    CardFn EasyLaseGetLastError = nullptr;    // bound, never called
    DebugInfoFn EasyLaseGetDebugInfo = nullptr;  // bound, never called
};

// How far loading the kit came.
enum class EasyLaseState {
    Loading = 1,   // the library file is missing
    Resolving = 2, // a name is missing
    Counting = 3,  // no card
    Checking = 4,  // a card did not report ready
    Ready = 5,
};

// One hold on the process-wide kit session of a library.
class EasyLaseLibrary {
public:
    explicit EasyLaseLibrary(std::string_view name = kEasyLaseLibraryName);
    ~EasyLaseLibrary();
    EasyLaseLibrary(const EasyLaseLibrary&) = delete;
    EasyLaseLibrary& operator=(const EasyLaseLibrary&) = delete;

    const std::string& Name() const;
    const EasyLaseFunctions& Functions() const;
    EasyLaseState State() const;
    bool Ready() const { return State() == EasyLaseState::Ready; }
    // -1 until counted, then the number of cards.
    int32_t CardCount() const;

    struct Session;

private:
    std::shared_ptr<Session> m_session;
};
