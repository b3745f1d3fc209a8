/*
 * Keeps one kit session per library name in a map of weak references, which the holders share
 * through their own strong ones. Making a session loads the library, binds its names, counts the
 * cards and checks each, and the state stays at the step that did not succeed. One mutex covers
 * lookup, creation and release.
 */
#include "output/easylase/EasyLaseLibrary.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "output/VendorLibrary.h"

struct EasyLaseLibrary::Session {
    explicit Session(std::string_view libraryName);
    ~Session();

    std::string name;
    DynamicLibrary library;
    EasyLaseFunctions functions;
    EasyLaseState state = EasyLaseState::Loading;
    // Still -1 means the kit was never asked for its cards, which the destructor relies on.
    int32_t cardCount = -1;
};

namespace {

std::mutex g_sessionsMutex;
// Weak references let a session end with its last holder; the expired entry stays and is refilled
// by the next one.
std::map<std::string, std::weak_ptr<EasyLaseLibrary::Session>>& Sessions()
{
    static std::map<std::string, std::weak_ptr<EasyLaseLibrary::Session>> sessions;
    return sessions;
}

}  // namespace

EasyLaseLibrary::Session::Session(std::string_view libraryName) : name(libraryName)
{
    library = DynamicLibrary::Load(libraryName);
    if (!library.IsLoaded()) return;
    state = EasyLaseState::Resolving;
    EasyLaseFunctions& f = functions;
    const DynamicLibrary& l = library;
    const bool bound = BindName(l, "EasyLaseGetCardNum", f.EasyLaseGetCardNum) && BindName(l, "EasyLaseClose", f.EasyLaseClose) &&
                       BindName(l, "EasyLaseGetStatus", f.EasyLaseGetStatus) &&
                       BindName(l, "EasyLaseWriteFrame", f.EasyLaseWriteFrame) &&
                       BindName(l, "EasyLaseWriteFrameNR", f.EasyLaseWriteFrameNR) && BindName(l, "EasyLaseStop", f.EasyLaseStop) &&
                       BindName(l, "EasyLaseWriteDMX", f.EasyLaseWriteDMX) && BindName(l, "EasyLaseGetDMX", f.EasyLaseGetDMX) &&
                       BindName(l, "EasyLaseDMXOut", f.EasyLaseDMXOut) && BindName(l, "EasyLaseDMXIn", f.EasyLaseDMXIn) &&
                       BindName(l, "EasyLaseWriteTTL", f.EasyLaseWriteTTL) &&
                       BindName(l, "EasyLaseGetLastError", f.EasyLaseGetLastError) &&
                       BindName(l, "EasyLaseGetDebugInfo", f.EasyLaseGetDebugInfo);
    if (!bound) return;
    state = EasyLaseState::Counting;
    // A negative answer becomes 0, which keeps it apart from the -1 of a kit never counted, so the
    // kit is still closed.
    cardCount = std::max(f.EasyLaseGetCardNum(), 0);
    if (cardCount == 0) return;
    state = EasyLaseState::Checking;
    for (int32_t card = 0; card < cardCount; ++card) {
        f.EasyLaseStop(&card);
        // One card that is not ready ends the check in the Checking state, and Ready() is then
        // false for the holders of every card.
        if (f.EasyLaseGetStatus(&card) != 1) return;
    }
    state = EasyLaseState::Ready;
}

EasyLaseLibrary::Session::~Session()
{
    // Runs before the members are destroyed, so the library is still loaded during the call.
    if (cardCount != -1 && functions.EasyLaseClose) functions.EasyLaseClose();
}

EasyLaseLibrary::EasyLaseLibrary(std::string_view name)
{
    std::lock_guard lock(g_sessionsMutex);
    // A new name gets an empty entry here, whose lock() gives null just as an expired one does.
    std::weak_ptr<Session>& slot = Sessions()[std::string(name)];
    m_session = slot.lock();
    if (!m_session) {
        m_session = std::make_shared<Session>(name);
        slot = m_session;
    }
}

EasyLaseLibrary::~EasyLaseLibrary()
{
    std::lock_guard lock(g_sessionsMutex);
    // Released by hand while the mutex is held: left to the member's own destructor, the kit could
    // be closed after the unlock, while another holder was already loading it again.
    m_session.reset();
}

const std::string& EasyLaseLibrary::Name() const { return m_session->name; }
const EasyLaseFunctions& EasyLaseLibrary::Functions() const { return m_session->functions; }
EasyLaseState EasyLaseLibrary::State() const { return m_session->state; }
int32_t EasyLaseLibrary::CardCount() const { return m_session->cardCount; }
