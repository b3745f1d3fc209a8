// The fakes of the controller maker's PCI libraries (libDeviceLaser.so, lib3IN1Laser.so): the
// number of cards MaOpenDevices answers, fixed answers for the queries, and a log of every
// call with its arguments ("MaStopShow(4)"). Tests link them and reach their state through
// FakeDeviceLaser() and FakeThreeInOne(). All members under mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct MarlFakePci {
    std::mutex mutex;
    int devices = 0;
    int16_t version = 0x0105;
    uint8_t ready = 1;
    int16_t ttl = 0;
    std::vector<std::string> calls;

    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        devices = 0;
        version = 0x0105;
        ready = 1;
        ttl = 0;
        calls.clear();
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

__attribute__((visibility("default"))) MarlFakePci& FakeDeviceLaser();
__attribute__((visibility("default"))) MarlFakePci& FakeThreeInOne();
