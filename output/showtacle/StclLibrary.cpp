/*
 * Loads the kit and binds its names; the chain stops at the first failure and leaves m_bound
 * false, so Functions() gives null even if earlier pointers were set.
 */
#include "output/showtacle/StclLibrary.h"

#include "output/VendorLibrary.h"

StclLibrary::StclLibrary(std::string_view name) : m_library(DynamicLibrary::Load(name))
{
    StclFunctions& f = m_functions;
    const DynamicLibrary& l = m_library;
    m_bound = BindName(l, "OpenDll", f.OpenDll) && BindName(l, "CreateDeviceList", f.CreateDeviceList) &&
              BindName(l, "GetDeviceInfo", f.GetDeviceInfo) && BindName(l, "GetDeviceIdentifier", f.GetDeviceIdentifier) &&
              BindName(l, "SendFrame", f.SendFrame) && BindName(l, "SendBlank", f.SendBlank) && BindName(l, "CloseDll", f.CloseDll);
}
