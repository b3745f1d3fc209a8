// The built libMarlNetServer.so loaded with dlopen and bound by name, as the Marl driver
// family does; unloaded (and its devices closed) when the object goes.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "marlnetserver/MarlNetServer.h"

// Loads the built server library at run time and offers its exports as members that are called
// like functions. The constructor opens the library and fills in every pointer, throwing if the
// library or one name is missing, so a finished object has no null entry. The destructor closes
// the devices and then unloads the library, after which no pointer copied from here may be called.
struct MarlLibraryApi {
    void* handle = nullptr;
    // Each pointer takes its type from the header's declaration, so a changed signature there
    // carries over. The leading :: is needed because the member has the same name as the function.
    decltype(&::MaOpenDevices) MaOpenDevices = nullptr;
    decltype(&::MaCloseDevices) MaCloseDevices = nullptr;
    decltype(&::MaStopShow) MaStopShow = nullptr;
    decltype(&::MaSetShowCadr) MaSetShowCadr = nullptr;
    decltype(&::Ma_InitChanal) Ma_InitChanal = nullptr;
    decltype(&::Ma_SetIntCh) Ma_SetIntCh = nullptr;
    decltype(&::GetVersionID) GetVersionID = nullptr;
    decltype(&::Ma_SetShuter) Ma_SetShuter = nullptr;
    decltype(&::Ma_GetIntDMX) Ma_GetIntDMX = nullptr;
    decltype(&::Ma_SetDMXBuf) Ma_SetDMXBuf = nullptr;
    decltype(&::Ma_EnableDMX) Ma_EnableDMX = nullptr;
    decltype(&::Ma_InitDMX512) Ma_InitDMX512 = nullptr;
    decltype(&::MaGetTTL) MaGetTTL = nullptr;
    decltype(&::MaSetTTL) MaSetTTL = nullptr;
    decltype(&::Ma_Set_Delay) Ma_Set_Delay = nullptr;
    decltype(&::MA_GetDevDesc) MA_GetDevDesc = nullptr;
    decltype(&::GetErrorMessages) GetErrorMessages = nullptr;
    decltype(&::SetCallBackFunc) SetCallBackFunc = nullptr;
    decltype(&::SetMessageParams) SetMessageParams = nullptr;
    decltype(&::GetListSupportedDevice) GetListSupportedDevice = nullptr;
    decltype(&::StartServer) StartServer = nullptr;
    decltype(&::UpdateServer) UpdateServer = nullptr;
    decltype(&::LoadDeviceConfig) LoadDeviceConfig = nullptr;
    decltype(&::SaveDeviceConfig) SaveDeviceConfig = nullptr;
    decltype(&::FreeRecource) FreeRecource = nullptr;
    decltype(&::GroupeEdForm) GroupeEdForm = nullptr;

    MarlLibraryApi()
    {
        // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps
        // the library's symbols from serving other libraries.
        handle = ::dlopen(MARLNETSERVER_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(std::string("library not loaded: ") + ::dlerror());
// Uses the name twice, as member and as text: MARL_BIND(MaGetTTL) becomes Bind(MaGetTTL,
// "MaGetTTL").
#define MARL_BIND(name) Bind(name, #name)
        MARL_BIND(MaOpenDevices);
        MARL_BIND(MaCloseDevices);
        MARL_BIND(MaStopShow);
        MARL_BIND(MaSetShowCadr);
        MARL_BIND(Ma_InitChanal);
        MARL_BIND(Ma_SetIntCh);
        MARL_BIND(GetVersionID);
        MARL_BIND(Ma_SetShuter);
        MARL_BIND(Ma_GetIntDMX);
        MARL_BIND(Ma_SetDMXBuf);
        MARL_BIND(Ma_EnableDMX);
        MARL_BIND(Ma_InitDMX512);
        MARL_BIND(MaGetTTL);
        MARL_BIND(MaSetTTL);
        MARL_BIND(Ma_Set_Delay);
        MARL_BIND(MA_GetDevDesc);
        MARL_BIND(GetErrorMessages);
        MARL_BIND(SetCallBackFunc);
        MARL_BIND(SetMessageParams);
        MARL_BIND(GetListSupportedDevice);
        MARL_BIND(StartServer);
        MARL_BIND(UpdateServer);
        MARL_BIND(LoadDeviceConfig);
        MARL_BIND(SaveDeviceConfig);
        MARL_BIND(FreeRecource);
        MARL_BIND(GroupeEdForm);
#undef MARL_BIND
    }
    ~MarlLibraryApi()
    {
        // Must come before dlclose, which may unmap the code this pointer leads to.
        if (MaCloseDevices) MaCloseDevices();
        if (handle) ::dlclose(handle);
    }
    // A copy would close the same handle a second time.
    MarlLibraryApi(const MarlLibraryApi&) = delete;
    MarlLibraryApi& operator=(const MarlLibraryApi&) = delete;

    std::string Desc(uint8_t dev) const
    {
        // Filled beforehand so that a call that writes nothing returns "junk" and cannot pass for
        // an empty description.
        char text[64] = "junk";
        MA_GetDevDesc(text, sizeof text, dev);
        return text;
    }

private:
    template <typename F>
    void Bind(F& f, const char* name)
    {
        // dlsym returns an untyped address; F is deduced from the member, so the cast gives it
        // that member's signature.
        f = reinterpret_cast<F>(::dlsym(handle, name));
        if (!f) throw std::runtime_error(std::string("missing export ") + name);
    }
};
