// One device object per opened controller, held by the device table. TOutputObject mirrors
// the per-device exports; each subclass carries the operations to one way of reaching a
// controller, adds the shutter, TTL and DMX caches, the locks, and turns every failure into a
// fixed answer (no operation throws). dev is the export's full device byte, bits 6 and 7
// included. Calls for one device come from one thread at a time; network and serial devices
// serialise across devices on the shared network-and-serial lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "marlnetserver/PciLibraries.h"

namespace marl {

// Declared but not included: the classes below hold these transports by reference, which needs no
// full type.
class UsbTransport;
class NetTransport;
class Net2Transport;
class LightTransport;

// Sizes the DMX cache below, one byte for each channel of a DMX512 universe.
constexpr int32_t kDmxChannels = 512;

// Until SetName runs, version is -1 and named is false. The flag separates a device that was never
// named from one given an empty name.
struct NameRecord {
    std::string name;
    int16_t version = -1;
    bool named = false;
};

// Copying is disabled, so the caches and the name of an opened controller live in one object and
// cannot drift apart.
class TOutputObject {
public:
    // Virtual so that deleting through a TOutputObject pointer runs the subclass destructor.
    virtual ~TOutputObject() = default;
    TOutputObject(const TOutputObject&) = delete;
    TOutputObject& operator=(const TOutputObject&) = delete;

    // Replaces the whole record and marks it named, even for an empty name. It takes no lock, and
    // GetName hands out a reference to the live record, so use from several threads must be
    // serialised outside.
    void SetName(const std::string& name, int16_t version) { m_name = {name, version, true}; }
    const NameRecord& GetName() const { return m_name; }
    const std::string& KindText() const { return m_kindText; }
    void SetKindText(std::string text) { m_kindText = std::move(text); }

    virtual uint8_t StopShow(uint8_t dev) = 0;
    // count is in points, not bytes. In the register protocol a point takes 8 bytes, or 16 after
    // InitChanal was given flag 0x08, so points must hold count times that size.
    virtual uint8_t SetShowCadr(uint8_t dev, const uint8_t* points, int32_t count, int32_t period, uint8_t flags) = 0;
    virtual void InitChanal(uint8_t dev, int32_t flags) = 0;
    // A query despite its name: the register protocol answers it by reading a status port and
    // writes nothing.
    virtual uint8_t SetIntCh(uint8_t dev) = 0;
    virtual int16_t GetVersionID(uint8_t dev) = 0;
    virtual void SetShuter(uint8_t dev, int32_t value) = 0;
    virtual uint8_t GetIntDMX(uint8_t dev) = 0;
    // data is not const, and the transport classes also have a DoGetDMXBuf hook that fills a
    // buffer, so pass writable memory of at least count bytes.
    virtual int32_t SetDMXBuf(uint8_t dev, uint8_t* data, int32_t count) = 0;
    // The three values travel differently: libDeviceLaser.so takes all of them, lib3IN1Laser.so
    // takes a and c, and the transport hook DoEnableDMX has room for two.
    virtual void EnableDMX(uint8_t dev, uint8_t a, uint8_t b, uint8_t c) = 0;
    // Does nothing unless overridden; of the classes below, TUsbOutputLocal does so.
    virtual void UpdateKind(int) {}
    virtual void InitDMX512(uint8_t dev, int32_t a, int32_t b, int32_t c, int32_t d) = 0;
    virtual int16_t GetTTL(uint8_t dev) = 0;
    virtual void SetTTL(uint8_t dev, uint16_t value) = 0;
    virtual uint8_t Set_Delay(uint8_t dev, uint8_t a, uint8_t b) = 0;

protected:
    TOutputObject() = default;
    // True when data differs from the DMX cache (a count of 0 or less counts as equal).
    bool DmxDiffers(const uint8_t* data, int32_t count) const;
    void StoreDmx(const uint8_t* data, int32_t count);

    // Starts as zeros, so until something is stored DmxDiffers compares new data with an all-zero
    // buffer.
    std::array<uint8_t, kDmxChannels> m_dmxCache{};
    // Like the shutter cache, this starts at 0 whatever state the controller is really in.
    int16_t m_ttlCache = 0;
    int32_t m_shutterCache = 0;

private:
    NameRecord m_name;
    std::string m_kindText;
};

// PCI cards through libDeviceLaser.so; the library's index is (dev x 2) & 6.
class TOutputLocal final : public TOutputObject {
public:
    // Both arguments are kept as references, so the entry table and the mutex must outlive this
    // object.
    TOutputLocal(const PciEntries& entries, std::mutex& pciLock) : m_entries(entries), m_pciLock(pciLock) {}

    // Worked index: dev 3 gives 6, and so does dev 0xC3, because the mask keeps just what came
    // from bits 0 and 1 of dev. Bits 6 and 7 therefore never reach the library.
    uint8_t StopShow(uint8_t dev) override;
    uint8_t SetShowCadr(uint8_t dev, const uint8_t* points, int32_t count, int32_t period, uint8_t flags) override;
    void InitChanal(uint8_t dev, int32_t flags) override;
    uint8_t SetIntCh(uint8_t dev) override;
    int16_t GetVersionID(uint8_t dev) override;
    void SetShuter(uint8_t dev, int32_t value) override;
    uint8_t GetIntDMX(uint8_t dev) override;
    int32_t SetDMXBuf(uint8_t dev, uint8_t* data, int32_t count) override;
    void EnableDMX(uint8_t dev, uint8_t a, uint8_t b, uint8_t c) override;
    void InitDMX512(uint8_t dev, int32_t a, int32_t b, int32_t c, int32_t d) override;
    int16_t GetTTL(uint8_t dev) override;
    void SetTTL(uint8_t dev, uint16_t value) override;
    uint8_t Set_Delay(uint8_t dev, uint8_t a, uint8_t b) override;

private:
    const PciEntries& m_entries;
    // Passed in and not owned, so several cards can share one mutex around the library.
    std::mutex& m_pciLock;
};

// 3-in-1 controllers in PCI mode through lib3IN1Laser.so, by local index.
class TOutput3iN1Local final : public TOutputObject {
public:
    // The index is fixed here, so unlike TOutputLocal nothing has to be derived from dev. No mutex
    // is passed in either; the entry table must outlive the object.
    TOutput3iN1Local(const PciEntries& entries, uint8_t localIndex) : m_entries(entries), m_localIndex(localIndex) {}

    uint8_t StopShow(uint8_t dev) override;
    uint8_t SetShowCadr(uint8_t dev, const uint8_t* points, int32_t count, int32_t period, uint8_t flags) override;
    void InitChanal(uint8_t dev, int32_t flags) override;
    uint8_t SetIntCh(uint8_t dev) override;
    int16_t GetVersionID(uint8_t dev) override;
    void SetShuter(uint8_t dev, int32_t value) override;
    uint8_t GetIntDMX(uint8_t dev) override;
    int32_t SetDMXBuf(uint8_t dev, uint8_t* data, int32_t count) override;
    // The library entry for this is EnableDmx3, which has no parameter for b.
    void EnableDMX(uint8_t dev, uint8_t a, uint8_t b, uint8_t c) override;
    void InitDMX512(uint8_t dev, int32_t a, int32_t b, int32_t c, int32_t d) override;
    int16_t GetTTL(uint8_t dev) override;
    void SetTTL(uint8_t dev, uint16_t value) override;
    uint8_t Set_Delay(uint8_t dev, uint8_t a, uint8_t b) override;

private:
    const PciEntries& m_entries;
    uint8_t m_localIndex;
};

// Shared by the USB, network and Light USB classes: the cache rules, the optional lock and the
// failure answers around transport hooks that throw.
class TTransportOutput : public TOutputObject {
public:
    // The public operations are implemented once here and reach the controller through the Do
    // hooks, so a new transport supplies hooks and leaves these alone. A hook may throw; these
    // methods may not.
    uint8_t StopShow(uint8_t dev) override;
    uint8_t SetShowCadr(uint8_t dev, const uint8_t* points, int32_t count, int32_t period, uint8_t flags) override;
    void InitChanal(uint8_t dev, int32_t flags) override;
    uint8_t SetIntCh(uint8_t dev) override;
    int16_t GetVersionID(uint8_t dev) override;
    void SetShuter(uint8_t dev, int32_t value) override;
    uint8_t GetIntDMX(uint8_t dev) override;
    int32_t SetDMXBuf(uint8_t dev, uint8_t* data, int32_t count) override;
    void EnableDMX(uint8_t dev, uint8_t a, uint8_t b, uint8_t c) override;
    void InitDMX512(uint8_t dev, int32_t a, int32_t b, int32_t c, int32_t d) override;
    int16_t GetTTL(uint8_t dev) override;
    void SetTTL(uint8_t dev, uint16_t value) override;
    uint8_t Set_Delay(uint8_t dev, uint8_t a, uint8_t b) override;

protected:
    // lock may be null, which means no locking across devices. When given, it is not owned and
    // must outlive the object.
    TTransportOutput(uint8_t localIndex, std::mutex* lock) : m_localIndex(localIndex), m_lock(lock) {}

    // The pure hooks are what a transport must supply. The others have defaults, so a controller
    // without shutter, DMX, TTL input or delay simply leaves them out.
    virtual void DoStopShow() = 0;
    virtual uint8_t DoSetShowCadr(const uint8_t* points, int32_t count, int32_t period, uint8_t flags) = 0;
    virtual void DoInitChanal(int32_t flags) = 0;
    virtual bool DoSetIntCh() = 0;
    virtual int16_t DoGetVersionID() = 0;
    virtual void DoSetShuter(int32_t) {}
    // False means no DMX input is reported for a transport that does not override this.
    virtual bool DoGetIntDMX() { return false; }
    virtual void DoSetDMXBuf(const uint8_t*, size_t) {}
    virtual void DoGetDMXBuf(uint8_t*, size_t) {}
    virtual void DoEnableDMX(int32_t, int32_t) {}
    // The first argument selects the register: in the register protocol 0 writes register 4 and
    // anything else register 5.
    virtual void DoInitDMX512(int, int32_t, int32_t, int32_t, int32_t) {}
    // As a 16-bit pattern -1 has all bits set, so a real reading of 0xFFFF looks the same as this
    // default.
    virtual int16_t DoGetTTL() { return -1; }
    virtual void DoSetTTL(uint16_t value) = 0;
    virtual uint8_t DoSetDelay(uint8_t, uint8_t) { return 0; }

    // Fixed for the object's lifetime. The hooks have no dev parameter, so this is how they know
    // their controller.
    const uint8_t m_localIndex;

private:
    // The lock is returned by value, so it is held for as long as the caller keeps the result and
    // is released on an exception too. m_lock can be null and must be tested first.
    std::unique_lock<std::mutex> Lock();

    std::mutex* m_lock;  // the network-and-serial lock, or none (USB)
};

// The one transport class that gives the base no mutex, so frames to one USB controller are not
// held up by traffic to another device on the shared lock.
class TUsbOutputLocal final : public TTransportOutput {
public:
    TUsbOutputLocal(UsbTransport& usb, uint8_t localIndex) : TTransportOutput(localIndex, nullptr), m_usb(usb) {}
    void UpdateKind(int index) override;

private:
    void DoStopShow() override;
    uint8_t DoSetShowCadr(const uint8_t* points, int32_t count, int32_t period, uint8_t flags) override;
    void DoInitChanal(int32_t flags) override;
    bool DoSetIntCh() override;
    int16_t DoGetVersionID() override;
    void DoSetShuter(int32_t value) override;
    bool DoGetIntDMX() override;
    void DoSetDMXBuf(const uint8_t* data, size_t length) override;
    void DoGetDMXBuf(uint8_t* data, size_t length) override;
    void DoEnableDMX(int32_t a, int32_t b) override;
    void DoInitDMX512(int selector, int32_t a, int32_t b, int32_t c, int32_t d) override;
    int16_t DoGetTTL() override;
    void DoSetTTL(uint16_t value) override;
    uint8_t DoSetDelay(uint8_t a, uint8_t b) override;

    UsbTransport& m_usb;
    // Atomic because no mutex covers this class. It has to be cleared on every way out of a send,
    // a throwing one included, or all later frames would be dropped.
    std::atomic<bool> m_busy{false};  // a frame is being sent; one arriving meanwhile is dropped
};

// Overrides every optional hook, so a network controller of this kind offers shutter, DMX, TTL
// input and delay as the USB one does.
class TOutputNet final : public TTransportOutput {
public:
    // The address is copied or moved into the object, while the transport and the mutex stay
    // references and must outlive it.
    TOutputNet(NetTransport& net, std::mutex& lock, std::string address, uint8_t localIndex)
        : TTransportOutput(localIndex, &lock), m_net(net), m_address(std::move(address))
    {
    }

private:
    int Slot();
    void DoStopShow() override;
    uint8_t DoSetShowCadr(const uint8_t* points, int32_t count, int32_t period, uint8_t flags) override;
    void DoInitChanal(int32_t flags) override;
    bool DoSetIntCh() override;
    int16_t DoGetVersionID() override;
    void DoSetShuter(int32_t value) override;
    bool DoGetIntDMX() override;
    void DoSetDMXBuf(const uint8_t* data, size_t length) override;
    void DoGetDMXBuf(uint8_t* data, size_t length) override;
    void DoEnableDMX(int32_t a, int32_t b) override;
    void DoInitDMX512(int selector, int32_t a, int32_t b, int32_t c, int32_t d) override;
    int16_t DoGetTTL() override;
    void DoSetTTL(uint16_t value) override;
    uint8_t DoSetDelay(uint8_t a, uint8_t b) override;

    NetTransport& m_net;
    const std::string m_address;
};

// Supplies just the mandatory hooks. Shutter and DMX output calls therefore end in the empty
// defaults, the TTL hook answers -1 and the delay hook 0.
class TOutputNet2 final : public TTransportOutput {
public:
    TOutputNet2(Net2Transport& net2, std::mutex& lock, std::string address, uint8_t localIndex)
        : TTransportOutput(localIndex, &lock), m_net2(net2), m_address(std::move(address))
    {
    }

private:
    void DoStopShow() override;
    uint8_t DoSetShowCadr(const uint8_t* points, int32_t count, int32_t period, uint8_t flags) override;
    void DoInitChanal(int32_t flags) override;
    bool DoSetIntCh() override;
    int16_t DoGetVersionID() override;
    void DoSetTTL(uint16_t value) override;

    Net2Transport& m_net2;
    const std::string m_address;
};

// Supplies the same mandatory hooks as TOutputNet2, but has no address: the local index alone
// picks the controller. It shares its mutex with the network classes.
class TOutputLightUSB final : public TTransportOutput {
public:
    TOutputLightUSB(LightTransport& light, std::mutex& lock, uint8_t localIndex)
        : TTransportOutput(localIndex, &lock), m_light(light)
    {
    }

private:
    void DoStopShow() override;
    uint8_t DoSetShowCadr(const uint8_t* points, int32_t count, int32_t period, uint8_t flags) override;
    void DoInitChanal(int32_t flags) override;
    bool DoSetIntCh() override;
    int16_t DoGetVersionID() override;
    void DoSetTTL(uint16_t value) override;

    LightTransport& m_light;
};

}  // namespace marl
