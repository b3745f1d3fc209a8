/*
 * Loads the library by name and fills the function table that the manager and the drivers call
 * through.
 */
#include "output/lumax/LumaxLibrary.h"

#include "output/VendorLibrary.h"

LumaxLibrary::LumaxLibrary(std::string_view name) : m_name(name), m_library(DynamicLibrary::Load(name))
{
    // The order of the && chain decides what survives a missing name: without Lumax_SetTTL the
    // frame functions still work, but the DMX slots after it stay null.
    LumaxFunctions& f = m_functions;
    const DynamicLibrary& l = m_library;
    (void)(BindName(l, "Lumax_GetApiVersion", f.Lumax_GetApiVersion) &&
           BindName(l, "Lumax_GetPhysicalDevices", f.Lumax_GetPhysicalDevices) && BindName(l, "Lumax_OpenDevice", f.Lumax_OpenDevice) &&
           BindName(l, "Lumax_CloseDevice", f.Lumax_CloseDevice) && BindName(l, "Lumax_GetDeviceInfo", f.Lumax_GetDeviceInfo) &&
           BindName(l, "Lumax_SendFrame", f.Lumax_SendFrame) && BindName(l, "Lumax_WaitForBuffer", f.Lumax_WaitForBuffer) &&
           BindName(l, "Lumax_StopFrame", f.Lumax_StopFrame) && BindName(l, "Lumax_SetTTL", f.Lumax_SetTTL) &&
           BindName(l, "Lumax_SetDmxMode", f.Lumax_SetDmxMode) && BindName(l, "Lumax_SendDmx", f.Lumax_SendDmx) &&
           BindName(l, "Lumax_ReceiveDmx", f.Lumax_ReceiveDmx));
}
