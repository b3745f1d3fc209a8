/*
 * Loads one plug-in file, binds its functions and registers with it for the id that later calls
 * pass along. Construction gives a complete table or throws. After Close the table is empty and
 * its functions must not be called.
 */
#include "output/mld/MldLibrary.h"

#include <array>

#include "output/VendorLibrary.h"

MldLibrary::MldLibrary(const std::filesystem::path& file) : m_library(DynamicLibrary::LoadFile(file))
{
    MldFunctions& f = m_functions;
    const DynamicLibrary& l = m_library;
    const bool bound = BindName(l, "MLDevicePresent", f.MLDevicePresent) && BindName(l, "MLHalt", f.MLHalt) &&
                       BindName(l, "MLGetName", f.MLGetName) && BindName(l, "MLNumDevices", f.MLNumDevices) &&
                       BindName(l, "MLInitDevice", f.MLInitDevice) && BindName(l, "MLInitShow", f.MLInitShow) &&
                       BindName(l, "MLHaltShow", f.MLHaltShow) && BindName(l, "MLDraw", f.MLDraw) &&
                       BindName(l, "MLParams", f.MLParams) && BindName(l, "MLRegisterDriver", f.MLRegisterDriver);
    if (!bound) throw std::runtime_error("Unable to load MLD.");
    const std::array<uint8_t, 10> info{};
    m_id = f.MLRegisterDriver(info.data());
}

std::wstring MldLibrary::Name() const
{
    if (!m_functions.MLGetName) return {};
    // One byte more than the plug-in may fill, so the text always ends.
    std::array<char, 65> buffer{};
    m_functions.MLGetName(buffer.data());
    buffer.back() = 0;
    std::wstring name;
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 233, also where
    // char is signed.
    for (const char* c = buffer.data(); *c; ++c) name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    return name;
}

void MldLibrary::Close()
{
    if (!m_library.IsLoaded()) return;
    // Exceptions are swallowed so that a failing halt cannot keep the plug-in from being unloaded.
    try {
        m_functions.MLHalt();
    } catch (...) {
    }
    try {
        m_functions.MLHalt();
    } catch (...) {
    }
    // Emptied before the unload, so no slot points into code that is gone.
    m_functions = {};
    m_library.Unload();
}
