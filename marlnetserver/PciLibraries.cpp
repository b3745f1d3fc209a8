/*
 * Fills a table of function pointers from each of the two PCI libraries. A loader whose library is
 * missing returns early with every entry null; otherwise it binds the shared names, then those
 * whose presence or signature depends on the library.
 */
#include "marlnetserver/PciLibraries.h"

namespace marl {

namespace {

// F is deduced from the table field, so the field's declaration decides the signature; nothing
// checks it against the library.
template <typename F>
void Bind(const DynamicLibrary& library, F& entry, const char* name)
{
    entry = library.Function<F>(name);
}

void BindCommon(const DynamicLibrary& l, PciEntries& e)
{
    Bind(l, e.MaOpenDevices, "MaOpenDevices");
    Bind(l, e.MaStopShow, "MaStopShow");
    Bind(l, e.MaCloseDevices, "MaCloseDevices");
    Bind(l, e.MaSetShowCadr, "MaSetShowCadr");
    Bind(l, e.Ma_InitChanal, "Ma_InitChanal");
    Bind(l, e.Ma_SetIntCh, "Ma_SetIntCh");
    Bind(l, e.GetVersionID, "GetVersionID");
    Bind(l, e.Ma_SetShuter, "Ma_SetShuter");
    Bind(l, e.Ma_GetIntDMX, "Ma_GetIntDMX");
    Bind(l, e.Ma_SetDMXBuf, "Ma_SetDMXBuf");
    Bind(l, e.Ma_InitDMX512, "Ma_InitDMX512");
    Bind(l, e.MaGetTTL, "MaGetTTL");
    Bind(l, e.MaSetTTL, "MaSetTTL");
}

}  // namespace

PciLibrary LoadDeviceLaser()
{
    PciLibrary pci;
    pci.library = DynamicLibrary::Load("DeviceLaser");
    if (!pci.library.IsLoaded()) return pci;
    BindCommon(pci.library, pci.entries);
    Bind(pci.library, pci.entries.Ma_EnableDMX, "Ma_EnableDMX");
    return pci;
}

PciLibrary LoadThreeInOneLaser()
{
    PciLibrary pci;
    pci.library = DynamicLibrary::Load("3IN1Laser");
    if (!pci.library.IsLoaded()) return pci;
    BindCommon(pci.library, pci.entries);
    // Ma_EnableDMX stays null in this table, since the same export has another signature here.
    Bind(pci.library, pci.entries.EnableDmx3, "Ma_EnableDMX");
    Bind(pci.library, pci.entries.Ma_Set_Delay, "Ma_Set_Delay");
    return pci;
}

}  // namespace marl
