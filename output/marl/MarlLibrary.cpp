/*
 * Binds the controller library and counts the holders of its device session. The count lives in a
 * process-wide map keyed by library name, so separate objects with the same name share one
 * session. Each OpenSession that returns more than 0 needs one CloseSession.
 */
#include "output/marl/MarlLibrary.h"

#include <map>
#include <mutex>

#include "output/VendorLibrary.h"

namespace {

// The device session of each library file: how many families hold it and what it found.
struct MarlSession {
    int holders = 0;
    int devices = 0;
};

// Held through the library's open and close calls too, so nobody joins a session that is half
// opened or closing.
std::mutex g_marlSessionMutex;
std::map<std::string, MarlSession>& MarlSessions()
{
    static std::map<std::string, MarlSession> sessions;
    return sessions;
}

}  // namespace

MarlLibrary::MarlLibrary(std::string_view name) : m_name(name), m_library(DynamicLibrary::Load(name))
{
    // A missing Ma_SetIntCh also leaves MaSetShowCadr null, and the driver then refuses every
    // frame.
    MarlFunctions& f = m_functions;
    const DynamicLibrary& l = m_library;
    (void)(BindName(l, "MaOpenDevices", f.MaOpenDevices) && BindName(l, "MaCloseDevices", f.MaCloseDevices) &&
           BindName(l, "GetVersionID", f.GetVersionID) && BindName(l, "Ma_InitChanal", f.Ma_InitChanal) &&
           BindName(l, "Ma_SetShuter", f.Ma_SetShuter) && BindName(l, "Ma_SetIntCh", f.Ma_SetIntCh) &&
           BindName(l, "MaSetShowCadr", f.MaSetShowCadr) && BindName(l, "MaStopShow", f.MaStopShow) &&
           BindName(l, "MaSetTTL", f.MaSetTTL) && BindName(l, "Ma_EnableDMX", f.Ma_EnableDMX) &&
           BindName(l, "Ma_SetDMXBuf", f.Ma_SetDMXBuf));
}

int MarlLibrary::OpenSession()
{
    if (!m_functions.MaOpenDevices) return 0;
    std::lock_guard lock(g_marlSessionMutex);
    MarlSession& session = MarlSessions()[m_name];
    if (session.holders == 0) {
        const int found = m_functions.MaOpenDevices();
        // 255 is the library's failure answer.
        if (found == 0 || found == 255) return 0;
        session.devices = found;
    }
    ++session.holders;
    return session.devices;
}

void MarlLibrary::CloseSession()
{
    std::lock_guard lock(g_marlSessionMutex);
    MarlSession& session = MarlSessions()[m_name];
    // With two holders the first call goes from 2 to 1 and returns; the second reaches 0 and
    // closes the devices. Testing for 0 first keeps an unmatched call from making the count
    // negative.
    if (session.holders == 0 || --session.holders > 0) return;
    session.devices = 0;
    if (m_functions.MaCloseDevices) m_functions.MaCloseDevices();
}
