/*
 * Gives every kind of controller the same set of calls and turns exceptions in them into plain
 * return values. PCI and 3-in-1 devices forward to entries of the maker's libraries, where a null
 * entry means the call is skipped. Transport-backed devices take their lock in the public method
 * and then run a Do method, which each kind fills in with register or packet operations. Shutter
 * and TTL values are remembered per device, and DMX data by the transport-backed ones, so that an
 * unchanged value is not sent again.
 */
#include "marlnetserver/OutputObjects.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "marlnetserver/LightTransport.h"
#include "marlnetserver/Net2Transport.h"
#include "marlnetserver/NetTransport.h"
#include "marlnetserver/UsbTransport.h"

namespace marl {

namespace {

// DMX counts beyond one universe are cut to it; negative counts are nothing.
int32_t DmxCount(int32_t count) { return std::clamp(count, 0, kDmxChannels); }

// Runs f; any exception gives the failure answer.
template <typename R, typename F>
R Guard(R failure, F&& f)
{
    // A lock taken inside f is released while the exception unwinds, before the failure value is
    // returned.
    try {
        return f();
    } catch (...) {
        return failure;
    }
}

template <typename F>
void GuardVoid(F&& f)
{
    // The statements of f after the throwing one are skipped. The setters rely on this: they
    // update their cache last, so a failed send leaves the old value there.
    try {
        f();
    } catch (...) {
    }
}

}  // namespace

// Only the first count bytes are compared, so a short block equal to the start of the cache counts
// as unchanged. Null data or a count of 0 or less is never a difference.
bool TOutputObject::DmxDiffers(const uint8_t* data, int32_t count) const
{
    if (count <= 0 || !data) return false;
    return std::memcmp(m_dmxCache.data(), data, static_cast<size_t>(DmxCount(count))) != 0;
}

void TOutputObject::StoreDmx(const uint8_t* data, int32_t count)
{
    // Bytes beyond count keep their earlier values. data is not tested here, so the caller must
    // have ruled out null.
    std::memcpy(m_dmxCache.data(), data, static_cast<size_t>(DmxCount(count)));
}

// ---- PCI cards ----

namespace {
// The card number doubled: cards 0 to 3 give 0, 2, 4 and 6. Most methods refuse dev above 3 first,
// as the mask would fold it onto another card.
uint8_t PciIndex(uint8_t dev) { return static_cast<uint8_t>((dev * 2) & 6); }
// Bit 6 of dev moves to bit 0, the card number to bits 1 and 2, and bit 7 to bit 3. For dev 0xC2
// that is 1 | 4 | 8 = 13. The DMX methods using this code take dev above 3 because its upper bits
// carry meaning.
uint8_t PciDmxCode(uint8_t dev) { return static_cast<uint8_t>(((dev >> 6) & 1) | ((dev * 2) & 6) | ((dev >> 4) & 8)); }
}  // namespace

// Answers 255 for a card number above 3 or an exception and 0 when the library lacks the entry;
// otherwise the library's own answer is passed on.
uint8_t TOutputLocal::StopShow(uint8_t dev)
{
    if (dev > 3) return 255;
    if (!m_entries.MaStopShow) return 0;
    return Guard<uint8_t>(255, [&] { return m_entries.MaStopShow(PciIndex(dev)); });
}

uint8_t TOutputLocal::SetShowCadr(uint8_t dev, const uint8_t* points, int32_t count, int32_t period, uint8_t flags)
{
    if (dev > 3) return 255;
    if (!m_entries.MaSetShowCadr) return 0;
    // Null points are refused here, while count and period go to the library as they are.
    if (!points) return 255;
    return Guard<uint8_t>(255, [&] { return m_entries.MaSetShowCadr(PciIndex(dev), points, count, period, flags); });
}

void TOutputLocal::InitChanal(uint8_t dev, int32_t flags)
{
    if (dev > 3 || !m_entries.Ma_InitChanal) return;
    GuardVoid([&] { m_entries.Ma_InitChanal(PciIndex(dev), flags); });
}

uint8_t TOutputLocal::SetIntCh(uint8_t dev)
{
    return Guard<uint8_t>(0, [&]() -> uint8_t {
        // The lock is shared by the PCI cards and held during the sleep, so queries run one after
        // another: four cards asked at the same moment need at least 4 ms in all. The other
        // methods of this class do not take it.
        std::lock_guard<std::mutex> lock(m_pciLock);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (dev > 3) return 255;
        if (!m_entries.Ma_SetIntCh) return 0;
        return m_entries.Ma_SetIntCh(PciIndex(dev));
    });
}

int16_t TOutputLocal::GetVersionID(uint8_t dev)
{
    if (!m_entries.GetVersionID) return -1;
    // This entry gets dev unchanged, where the others get PciIndex(dev): card 2 is 2 here and 4
    // there.
    return Guard<int16_t>(-1, [&] { return m_entries.GetVersionID(dev); });
}

void TOutputLocal::SetShuter(uint8_t dev, int32_t value)
{
    // A value equal to the last one the library took is not sent again.
    if (dev > 3 || !m_entries.Ma_SetShuter || value == m_shutterCache) return;
    GuardVoid([&] {
        m_entries.Ma_SetShuter(PciIndex(dev), value);
        // Stored after the call, so that an exception leaves the old value and the same request is
        // tried again.
        m_shutterCache = value;
    });
}

uint8_t TOutputLocal::GetIntDMX(uint8_t dev)
{
    if (dev > 3) return 255;
    if (!m_entries.Ma_GetIntDMX) return 0;
    return Guard<uint8_t>(0, [&] { return m_entries.Ma_GetIntDMX(PciIndex(dev)); });
}

int32_t TOutputLocal::SetDMXBuf(uint8_t dev, uint8_t* data, int32_t count)
{
    if (!m_entries.Ma_SetDMXBuf || !data) return 0;
    return Guard<int32_t>(0, [&] { return m_entries.Ma_SetDMXBuf(PciDmxCode(dev), data, DmxCount(count)); });
}

void TOutputLocal::EnableDMX(uint8_t dev, uint8_t a, uint8_t b, uint8_t c)
{
    if (dev > 3 || !m_entries.Ma_EnableDMX) return;
    GuardVoid([&] { m_entries.Ma_EnableDMX(PciIndex(dev), a, b, c); });
}

void TOutputLocal::InitDMX512(uint8_t dev, int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (!m_entries.Ma_InitDMX512) return;
    GuardVoid([&] { m_entries.Ma_InitDMX512(PciDmxCode(dev), a, b, c, d); });
}

int16_t TOutputLocal::GetTTL(uint8_t dev)
{
    if (dev > 3) return 255;
    if (!m_entries.MaGetTTL) return 0;
    return Guard<int16_t>(0, [&] {
        // The value read replaces the one SetTTL compares with: after 5 has been read, setting 5
        // sends nothing.
        m_ttlCache = m_entries.MaGetTTL(PciIndex(dev));
        return m_ttlCache;
    });
}

void TOutputLocal::SetTTL(uint8_t dev, uint16_t value)
{
    // The cache is signed. Without the cast, 0xFFFF would be compared as 65535 with a stored -1
    // and be sent again each time.
    if (dev > 3 || !m_entries.MaSetTTL || value == static_cast<uint16_t>(m_ttlCache)) return;
    GuardVoid([&] {
        m_entries.MaSetTTL(PciIndex(dev), value);
        m_ttlCache = static_cast<int16_t>(value);
    });
}

// Nothing is forwarded for this kind; the answer is a constant 0.
uint8_t TOutputLocal::Set_Delay(uint8_t, uint8_t, uint8_t) { return 0; }

// ---- 3-in-1 controllers in PCI mode ----

uint8_t TOutput3iN1Local::StopShow(uint8_t)
{
    // The dev argument is ignored throughout this class except for bit 7 in two DMX calls.
    // m_localIndex is the number within the library, which differs from the table slot as soon as
    // other kinds were placed before.
    if (!m_entries.MaStopShow) return 0;
    return Guard<uint8_t>(255, [&] { return m_entries.MaStopShow(m_localIndex); });
}

uint8_t TOutput3iN1Local::SetShowCadr(uint8_t, const uint8_t* points, int32_t count, int32_t period, uint8_t flags)
{
    if (!m_entries.MaSetShowCadr) return 0;
    if (!points) return 255;
    return Guard<uint8_t>(255, [&] { return m_entries.MaSetShowCadr(m_localIndex, points, count, period, flags); });
}

void TOutput3iN1Local::InitChanal(uint8_t, int32_t flags)
{
    if (m_entries.Ma_InitChanal) GuardVoid([&] { m_entries.Ma_InitChanal(m_localIndex, flags); });
}

uint8_t TOutput3iN1Local::SetIntCh(uint8_t)
{
    if (!m_entries.Ma_SetIntCh) return 0;
    return Guard<uint8_t>(0, [&] { return m_entries.Ma_SetIntCh(m_localIndex); });
}

int16_t TOutput3iN1Local::GetVersionID(uint8_t)
{
    if (!m_entries.GetVersionID) return -1;
    return Guard<int16_t>(-1, [&] { return m_entries.GetVersionID(m_localIndex); });
}

void TOutput3iN1Local::SetShuter(uint8_t, int32_t value)
{
    if (!m_entries.Ma_SetShuter || value == m_shutterCache) return;
    GuardVoid([&] {
        m_entries.Ma_SetShuter(m_localIndex, value);
        m_shutterCache = value;
    });
}

uint8_t TOutput3iN1Local::GetIntDMX(uint8_t)
{
    if (!m_entries.Ma_GetIntDMX) return 0;
    return Guard<uint8_t>(0, [&] { return m_entries.Ma_GetIntDMX(m_localIndex); });
}

int32_t TOutput3iN1Local::SetDMXBuf(uint8_t dev, uint8_t* data, int32_t count)
{
    if (!m_entries.Ma_SetDMXBuf || !data) return 0;
    // Keeps bit 7 of dev and replaces the rest by the local number: dev 0x85 on local index 1
    // gives 0x81.
    const uint8_t code = static_cast<uint8_t>((dev & 0x80) | m_localIndex);
    return Guard<int32_t>(0, [&] { return m_entries.Ma_SetDMXBuf(code, data, DmxCount(count)); });
}

void TOutput3iN1Local::EnableDMX(uint8_t, uint8_t a, uint8_t, uint8_t c)
{
    // This entry takes two values, so the middle one of the three is dropped.
    if (m_entries.EnableDmx3) GuardVoid([&] { m_entries.EnableDmx3(m_localIndex, a, c); });
}

void TOutput3iN1Local::InitDMX512(uint8_t dev, int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (!m_entries.Ma_InitDMX512) return;
    const uint8_t code = static_cast<uint8_t>((dev & 0x80) | m_localIndex);
    GuardVoid([&] { m_entries.Ma_InitDMX512(code, a, b, c, d); });
}

int16_t TOutput3iN1Local::GetTTL(uint8_t)
{
    if (!m_entries.MaGetTTL) return 0;
    return Guard<int16_t>(0, [&] {
        // Also refreshes the value SetTTL compares with; if the call throws, the cache stays as it
        // was and the answer is 0.
        m_ttlCache = m_entries.MaGetTTL(m_localIndex);
        return m_ttlCache;
    });
}

void TOutput3iN1Local::SetTTL(uint8_t, uint16_t value)
{
    if (!m_entries.MaSetTTL || value == static_cast<uint16_t>(m_ttlCache)) return;
    GuardVoid([&] {
        m_entries.MaSetTTL(m_localIndex, value);
        m_ttlCache = static_cast<int16_t>(value);
    });
}

uint8_t TOutput3iN1Local::Set_Delay(uint8_t, uint8_t a, uint8_t b)
{
    if (!m_entries.Ma_Set_Delay) return 0;
    return Guard<uint8_t>(0, [&] { return m_entries.Ma_Set_Delay(m_localIndex, a, b); });
}

// ---- transport-backed devices ----

std::unique_lock<std::mutex> TTransportOutput::Lock()
{
    // A device without a lock gets an empty unique_lock that holds nothing, so its calls may
    // overlap.
    return m_lock ? std::unique_lock<std::mutex>(*m_lock) : std::unique_lock<std::mutex>();
}

uint8_t TTransportOutput::StopShow(uint8_t)
{
    return Guard<uint8_t>(255, [&]() -> uint8_t {
        // Taken inside the guard because locking itself can throw, and held until the lambda
        // returns, so that a request and its answer are not split by another device on the same
        // lock.
        auto lock = Lock();
        DoStopShow();
        return 0;
    });
}

uint8_t TTransportOutput::SetShowCadr(uint8_t, const uint8_t* points, int32_t count, int32_t period, uint8_t flags)
{
    // Tested before the lock is taken, so an unusable frame does not wait for a running exchange.
    if (!points || count <= 0) return 255;
    return Guard<uint8_t>(255, [&] {
        auto lock = Lock();
        return DoSetShowCadr(points, count, period, flags);
    });
}

void TTransportOutput::InitChanal(uint8_t, int32_t flags)
{
    GuardVoid([&] {
        auto lock = Lock();
        DoInitChanal(flags);
    });
}

uint8_t TTransportOutput::SetIntCh(uint8_t)
{
    return Guard<uint8_t>(0, [&]() -> uint8_t {
        auto lock = Lock();
        // A failed exchange gives 0 as well, the same answer as a plain no.
        return DoSetIntCh() ? 1 : 0;
    });
}

int16_t TTransportOutput::GetVersionID(uint8_t)
{
    return Guard<int16_t>(-1, [&] {
        auto lock = Lock();
        return DoGetVersionID();
    });
}

void TTransportOutput::SetShuter(uint8_t, int32_t value)
{
    GuardVoid([&] {
        auto lock = Lock();
        // The comparison is made under the lock, because another thread may be changing the cached
        // value.
        if (value == m_shutterCache) return;
        DoSetShuter(value);
        m_shutterCache = value;
    });
}

uint8_t TTransportOutput::GetIntDMX(uint8_t)
{
    return Guard<uint8_t>(0, [&]() -> uint8_t {
        auto lock = Lock();
        return DoGetIntDMX() ? 1 : 0;
    });
}

int32_t TTransportOutput::SetDMXBuf(uint8_t dev, uint8_t* data, int32_t count)
{
    // A negative count becomes 0 and ends the call on the next line; a count above kDmxChannels is
    // cut to it.
    const int32_t length = DmxCount(count);
    if (!data || length == 0) return 0;
    GuardVoid([&] {
        auto lock = Lock();
        // Bit 7 of dev picks the direction: set, the controller's data is read into the caller's
        // buffer; clear, the buffer is sent. The result is 0 either way, even after a failure.
        if (dev & 0x80) {
            DoGetDMXBuf(data, static_cast<size_t>(length));
            return;
        }
        // Reads leave the cache alone, so this compares with the data last sent and not with data
        // last read.
        if (!DmxDiffers(data, length)) return;
        DoSetDMXBuf(data, static_cast<size_t>(length));
        // Only what the controller took: a failed send is tried again with the same data.
        StoreDmx(data, length);
    });
    return 0;
}

void TTransportOutput::EnableDMX(uint8_t, uint8_t a, uint8_t, uint8_t c)
{
    GuardVoid([&] {
        auto lock = Lock();
        // The middle argument is dropped, as for the 3-in-1 controllers.
        DoEnableDMX(a, c);
    });
}

void TTransportOutput::InitDMX512(uint8_t dev, int32_t a, int32_t b, int32_t c, int32_t d)
{
    GuardVoid([&] {
        auto lock = Lock();
        // Bit 7 of dev becomes the selector, so 0x85 gives 1 and 0x05 gives 0.
        DoInitDMX512((dev & 0x80) ? 1 : 0, a, b, c, d);
    });
}

int16_t TTransportOutput::GetTTL(uint8_t)
{
    return Guard<int16_t>(0, [&] {
        auto lock = Lock();
        // If the read throws, the assignment does not happen: the cache keeps its value and the
        // caller gets 0.
        m_ttlCache = DoGetTTL();
        return m_ttlCache;
    });
}

void TTransportOutput::SetTTL(uint8_t, uint16_t value)
{
    GuardVoid([&] {
        auto lock = Lock();
        // The cast makes both sides unsigned, so values from 0x8000 up also match their cached
        // copy.
        if (value == static_cast<uint16_t>(m_ttlCache)) return;
        DoSetTTL(value);
        m_ttlCache = static_cast<int16_t>(value);
    });
}

uint8_t TTransportOutput::Set_Delay(uint8_t, uint8_t a, uint8_t b)
{
    return Guard<uint8_t>(0, [&] {
        auto lock = Lock();
        return DoSetDelay(a, b);
    });
}

// ---- USB ----

void TUsbOutputLocal::UpdateKind(int index) { SetKindText(m_usb.GetDevDesc(index)); }
// The register sequences live in the reg functions, which get a transport and a slot. USB and
// first-generation network devices share them this way and differ only in the link.
void TUsbOutputLocal::DoStopShow() { reg::StopShow(m_usb, m_localIndex); }

uint8_t TUsbOutputLocal::DoSetShowCadr(const uint8_t* points, int32_t count, int32_t period, uint8_t flags)
{
    // compare_exchange_strong overwrites its first argument when it fails, so the expected value
    // has to be a variable.
    bool idle = false;
    // A frame arriving while another is being sent to this controller is dropped, not queued.
    if (!m_busy.compare_exchange_strong(idle, true)) return 255;
    // Clears the flag on every way out, exceptions included; otherwise one failed send would make
    // this device drop all later frames. It is created only after the flag was won, so a dropped
    // frame cannot clear the flag of the one still being sent.
    struct Release {
        std::atomic<bool>& busy;
        ~Release() { busy = false; }
    } release{m_busy};
    return reg::SetShowCadr(m_usb, m_localIndex, points, count, period, flags);
}

void TUsbOutputLocal::DoInitChanal(int32_t flags) { reg::InitChanal(m_usb, m_localIndex, flags); }
bool TUsbOutputLocal::DoSetIntCh() { return reg::SetIntCh(m_usb, m_localIndex); }
int16_t TUsbOutputLocal::DoGetVersionID() { return reg::GetVersionID(m_usb, m_localIndex); }
void TUsbOutputLocal::DoSetShuter(int32_t value) { reg::SetShuter(m_usb, m_localIndex, value); }
bool TUsbOutputLocal::DoGetIntDMX() { return reg::GetIntDMX(m_usb, m_localIndex); }
void TUsbOutputLocal::DoSetDMXBuf(const uint8_t* data, size_t length) { reg::SetDMXBuf(m_usb, m_localIndex, data, length); }
void TUsbOutputLocal::DoGetDMXBuf(uint8_t* data, size_t length) { reg::GetDMXBuf(m_usb, m_localIndex, data, length); }
void TUsbOutputLocal::DoEnableDMX(int32_t a, int32_t b) { reg::EnableDMX(m_usb, m_localIndex, a, b); }
void TUsbOutputLocal::DoInitDMX512(int selector, int32_t a, int32_t b, int32_t c, int32_t d)
{
    reg::InitDMX512(m_usb, m_localIndex, selector, a, b, c, d);
}
int16_t TUsbOutputLocal::DoGetTTL() { return reg::GetTTL(m_usb, m_localIndex); }
void TUsbOutputLocal::DoSetTTL(uint16_t value) { reg::SetTTL(m_usb, m_localIndex, value); }
uint8_t TUsbOutputLocal::DoSetDelay(uint8_t a, uint8_t b) { return reg::SetDelay(m_usb, m_localIndex, a, b); }

// ---- network, first generation ----

int TOutputNet::Slot()
{
    // The transport looks up the address by slot, so it is set again before each operation. New Do
    // methods must therefore pass Slot() and not m_localIndex.
    m_net.UseAddress(m_localIndex, m_address);
    return m_localIndex;
}

void TOutputNet::DoStopShow() { reg::StopShow(m_net, Slot()); }
uint8_t TOutputNet::DoSetShowCadr(const uint8_t* points, int32_t count, int32_t period, uint8_t flags)
{
    return reg::SetShowCadr(m_net, Slot(), points, count, period, flags);
}
void TOutputNet::DoInitChanal(int32_t flags) { reg::InitChanal(m_net, Slot(), flags); }
bool TOutputNet::DoSetIntCh() { return reg::SetIntCh(m_net, Slot()); }
int16_t TOutputNet::DoGetVersionID() { return reg::GetVersionID(m_net, Slot()); }
void TOutputNet::DoSetShuter(int32_t value) { reg::SetShuter(m_net, Slot(), value); }
bool TOutputNet::DoGetIntDMX() { return reg::GetIntDMX(m_net, Slot()); }
void TOutputNet::DoSetDMXBuf(const uint8_t* data, size_t length) { reg::SetDMXBuf(m_net, Slot(), data, length); }
void TOutputNet::DoGetDMXBuf(uint8_t* data, size_t length) { reg::GetDMXBuf(m_net, Slot(), data, length); }
void TOutputNet::DoEnableDMX(int32_t a, int32_t b) { reg::EnableDMX(m_net, Slot(), a, b); }
void TOutputNet::DoInitDMX512(int selector, int32_t a, int32_t b, int32_t c, int32_t d)
{
    reg::InitDMX512(m_net, Slot(), selector, a, b, c, d);
}
int16_t TOutputNet::DoGetTTL() { return reg::GetTTL(m_net, Slot()); }
void TOutputNet::DoSetTTL(uint16_t value) { reg::SetTTL(m_net, Slot(), value); }
uint8_t TOutputNet::DoSetDelay(uint8_t a, uint8_t b) { return reg::SetDelay(m_net, Slot(), a, b); }

// ---- network, second generation ----

void TOutputNet2::DoStopShow() { m_net2.StopShow(m_localIndex, m_address); }
uint8_t TOutputNet2::DoSetShowCadr(const uint8_t* points, int32_t count, int32_t period, uint8_t flags)
{
    m_net2.SetShowCadr(m_localIndex, m_address, points, count, period, flags);
    // Reached only when each packet was answered; a failure throws and becomes 255 in
    // TTransportOutput::SetShowCadr.
    return 0;
}
// No address is passed because this call only changes the transport's own state.
void TOutputNet2::DoInitChanal(int32_t flags) { m_net2.InitChanal(m_localIndex, flags); }
bool TOutputNet2::DoSetIntCh() { return m_net2.SetIntCh(m_localIndex, m_address); }
int16_t TOutputNet2::DoGetVersionID() { return m_net2.GetVersionID(m_localIndex, m_address); }
void TOutputNet2::DoSetTTL(uint16_t value) { m_net2.SetTTL(m_localIndex, m_address, value); }

// ---- Light USB ----

void TOutputLightUSB::DoStopShow() { m_light.StopShow(m_localIndex); }
uint8_t TOutputLightUSB::DoSetShowCadr(const uint8_t* points, int32_t count, int32_t period, uint8_t flags)
{
    // As with the second-generation network devices, failure is reported by an exception and not
    // by a result.
    m_light.SetShowCadr(m_localIndex, points, count, period, flags);
    return 0;
}
// The index alone identifies the controller here, since its port was chosen when the transport
// opened its devices.
void TOutputLightUSB::DoInitChanal(int32_t flags) { m_light.InitChanal(m_localIndex, flags); }
bool TOutputLightUSB::DoSetIntCh() { return m_light.SetIntCh(m_localIndex); }
int16_t TOutputLightUSB::DoGetVersionID() { return m_light.GetVersionID(m_localIndex); }
void TOutputLightUSB::DoSetTTL(uint16_t value) { m_light.SetTTL(m_localIndex, value); }

}  // namespace marl
