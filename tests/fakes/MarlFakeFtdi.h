// The fake FTDI D2XX library (libftd2xx.so) of the tests: a list of FTDI devices, each a MARL
// register emulator behind D2XX's read/write/queue calls, a log of the calls made, and
// statuses to fail chosen calls with. Tests link it and reach its state through FakeFtdi();
// the library under test finds the same loaded copy by name. All members under mutex.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/MarlControllerEmulator.h"

struct MarlFakeFtdiDevice {
    std::string description;
    MarlRegisterEmulator emulator;
    std::deque<uint8_t> rx;  // answers not read yet
    bool open = false;
    bool silent = false;  // never answers
    std::vector<uint8_t> written;
};

struct MarlFakeFtdi {
    std::mutex mutex;
    std::vector<std::unique_ptr<MarlFakeFtdiDevice>> devices;
    std::vector<std::string> calls;          // "FT_SetBaudRate 921600", ...
    std::map<std::string, uint32_t> fail;    // function name -> status it answers

    void Reset();
    // Adds a device whose register 10 (ports 40-43) reads register10; answers its index.
    int Add(const std::string& description, uint32_t register10 = 0);
    std::vector<uint8_t> Written(int device);
    std::vector<std::string> Calls();
};

__attribute__((visibility("default"))) MarlFakeFtdi& FakeFtdi();
