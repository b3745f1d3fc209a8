// The manager of the "Minilumax" family: the controllers liblumax.so reports. Used under the
// registry lock.
#pragma once

#include <memory>
#include <string>

#include "output/DeviceDriverManager.h"
#include "output/lumax/LumaxLibrary.h"

class CLumaxDriverManager : public CDeviceDriverManager {
public:
    explicit CLumaxDriverManager(std::string_view libraryName = kLumaxLibraryName) : m_library(libraryName) {}
    ~CLumaxDriverManager() override { drivers.clear(); }

    void Enumerate() override;

protected:
    std::unique_ptr<CDeviceDriver> CreateDriver(const CDeviceController& entry, int32_t instanceNumber) override;

private:
    LumaxLibrary m_library;
};

// Factory of the built-in family table.
std::unique_ptr<CDeviceDriverManager> CreateLumaxDriverManager(const std::wstring& familyName);
