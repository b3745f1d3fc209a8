/*
 * Wraps libusb in a session object that lists and opens devices, and a device object that owns one
 * open handle. Libusb's result codes are returned unconverted, and time limits and buffer sizes
 * are clamped to what its calls accept. A device must be destroyed before its session exits, since
 * the handle belongs to the session's context. Below the classes sit the replaceable factory,
 * guarded by a mutex, and the helpers that decode string descriptors.
 */
#include "platform/Usb.h"

#include <libusb.h>

#include <algorithm>
#include <climits>
#include <mutex>

// Codes go to callers without translation, so a constant that differed from libusb's would
// misreport errors; the build stops instead.
static_assert(UsbError::Io == LIBUSB_ERROR_IO && UsbError::InvalidParam == LIBUSB_ERROR_INVALID_PARAM &&
              UsbError::Access == LIBUSB_ERROR_ACCESS && UsbError::NoDevice == LIBUSB_ERROR_NO_DEVICE &&
              UsbError::NotFound == LIBUSB_ERROR_NOT_FOUND && UsbError::Busy == LIBUSB_ERROR_BUSY &&
              UsbError::Timeout == LIBUSB_ERROR_TIMEOUT && UsbError::Overflow == LIBUSB_ERROR_OVERFLOW &&
              UsbError::Pipe == LIBUSB_ERROR_PIPE && UsbError::Interrupted == LIBUSB_ERROR_INTERRUPTED &&
              UsbError::NoMem == LIBUSB_ERROR_NO_MEM && UsbError::NotSupported == LIBUSB_ERROR_NOT_SUPPORTED &&
              UsbError::Other == LIBUSB_ERROR_OTHER);

namespace {

constexpr int kStringDescriptorType = 3;
constexpr uint8_t kGetInterfaceRequestType = 0x81;  // in, standard, to an interface
constexpr auto kDescriptorLimit = std::chrono::milliseconds(100);

// Libusb takes a timeout of 0 as no limit at all, so zero and negative limits become 1 ms; 250
// stays 250.
unsigned int Millis(std::chrono::milliseconds limit)
{
    return static_cast<unsigned int>(std::clamp<int64_t>(limit.count(), 1, INT_MAX));
}

// Libusb counts bytes in an int; a longer span is cut to INT_MAX and transferred tells how much
// moved.
int Length(std::span<uint8_t> data) { return static_cast<int>(std::min<size_t>(data.size(), INT_MAX)); }

// Owns the handle and keeps one bit in m_claimed per claimed interface, so that the destructor
// knows what to release.
class LibUsbDevice : public IUsbDevice {
public:
    explicit LibUsbDevice(libusb_device_handle* handle) : m_handle(handle)
    {
        // A device some kernel driver holds is taken over while claimed and given back after.
        libusb_set_auto_detach_kernel_driver(m_handle, 1);
    }
    ~LibUsbDevice() override
    {
        // Releasing comes before closing because it needs the open handle, and it is what hands
        // the interface back to a detached kernel driver.
        for (int i = 0; i < 32; ++i)
            if (m_claimed & (1u << i)) libusb_release_interface(m_handle, i);
        libusb_close(m_handle);
    }

    int ClaimInterface(int interfaceNumber) override
    {
        const int r = libusb_claim_interface(m_handle, interfaceNumber);
        // Only a successful claim is recorded. The range check keeps the shift inside the 32-bit
        // mask: interface 2 sets bit value 4.
        if (r == 0 && interfaceNumber >= 0 && interfaceNumber < 32) m_claimed |= 1u << interfaceNumber;
        return r;
    }
    int ReleaseInterface(int interfaceNumber) override
    {
        // The bit is cleared whatever the release returns, so the destructor does not release the
        // interface a second time.
        if (interfaceNumber >= 0 && interfaceNumber < 32) m_claimed &= ~(1u << interfaceNumber);
        return libusb_release_interface(m_handle, interfaceNumber);
    }
    int SetAlternateSetting(int interfaceNumber, int alternateSetting) override
    {
        return libusb_set_interface_alt_setting(m_handle, interfaceNumber, alternateSetting);
    }
    int InterruptTransfer(uint8_t endpoint, std::span<uint8_t> data, int& transferred, std::chrono::milliseconds limit) override
    {
        // Gives the caller a defined count even when libusb fails before it moves anything.
        transferred = 0;
        return libusb_interrupt_transfer(m_handle, endpoint, data.data(), Length(data), &transferred, Millis(limit));
    }
    int BulkTransfer(uint8_t endpoint, std::span<uint8_t> data, int& transferred, std::chrono::milliseconds limit) override
    {
        transferred = 0;
        return libusb_bulk_transfer(m_handle, endpoint, data.data(), Length(data), &transferred, Millis(limit));
    }
    int ControlTransfer(const UsbSetup& setup, std::span<uint8_t> data, std::chrono::milliseconds limit) override
    {
        // The setup packet's length field has 16 bits, so a span of 70000 bytes is offered as
        // 65535.
        const uint16_t length = static_cast<uint16_t>(std::min<size_t>(data.size(), UINT16_MAX));
        return libusb_control_transfer(m_handle, setup.requestType, setup.request, setup.value, setup.index, data.data(),
                                       length, Millis(limit));
    }
    int GetStringDescriptor(uint8_t index, std::span<uint8_t> out) override
    {
        // String 0 lists the languages; the first one is the device's own.
        uint8_t languages[255];
        const int n = libusb_get_string_descriptor(m_handle, 0, 0, languages, sizeof languages);
        if (n < 0) return n;
        // Two header bytes and one 16-bit language id make 4 bytes the least that is usable.
        if (n < 4 || languages[1] != kStringDescriptorType) return UsbError::Io;
        // Little-endian: the bytes 0x09, 0x04 give 0x0409.
        const uint16_t language = static_cast<uint16_t>(languages[2] | languages[3] << 8);
        // A descriptor states its own length in one byte, so it cannot exceed 255.
        const int length = static_cast<int>(std::min<size_t>(out.size(), 255));
        return libusb_get_string_descriptor(m_handle, index, language, out.data(), length);
    }
    // Asks the device which alternate setting is active, then collects the endpoints of the one
    // descriptor entry that matches both the interface and that setting. A configuration that
    // cannot be read also gives an empty list.
    std::vector<uint8_t> ActiveEndpoints(int interfaceNumber) override
    {
        std::vector<uint8_t> endpoints;
        if (interfaceNumber < 0 || interfaceNumber > 255) return endpoints;
        // GET_INTERFACE tells the active alternate setting; a device that refuses it is on 0.
        uint8_t alternate = 0;
        // The call returns the number of bytes read; anything but the single byte asked for counts
        // as a refusal.
        if (libusb_control_transfer(m_handle, kGetInterfaceRequestType, LIBUSB_REQUEST_GET_INTERFACE, 0,
                                    static_cast<uint16_t>(interfaceNumber), &alternate, 1, Millis(kDescriptorLimit)) != 1)
            alternate = 0;
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(libusb_get_device(m_handle), &config) != 0 || !config) return endpoints;
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& iface = config->interface[i];
            for (int a = 0; a < iface.num_altsetting; ++a) {
                const libusb_interface_descriptor& d = iface.altsetting[a];
                if (d.bInterfaceNumber != interfaceNumber || d.bAlternateSetting != alternate) continue;
                for (int e = 0; e < d.bNumEndpoints; ++e) endpoints.push_back(d.endpoint[e].bEndpointAddress);
            }
        }
        // The descriptor was allocated by libusb; the addresses are already copied out.
        libusb_free_config_descriptor(config);
        return endpoints;
    }

private:
    libusb_device_handle* m_handle;
    uint32_t m_claimed = 0;
};

// A null m_context means the session is not started; ListDevices and Open check it before they
// call libusb.
class LibUsb : public IUsb {
public:
    ~LibUsb() override { Exit(); }

    int Init() override
    {
        if (m_context) return 0;
        const int r = libusb_init(&m_context);
        if (r != 0) {
            // Null after a failure keeps the session marked as not started, so Init can be tried
            // again.
            m_context = nullptr;
            return r;
        }
        libusb_set_option(m_context, LIBUSB_OPTION_LOG_LEVEL, LIBUSB_LOG_LEVEL_NONE);
        return 0;
    }
    void Exit() override
    {
        if (m_context) libusb_exit(m_context);
        // Clearing the pointer makes a second Exit harmless, the destructor's included, and lets
        // Init start anew.
        m_context = nullptr;
    }
    std::vector<UsbDeviceInfo> ListDevices() override
    {
        std::vector<UsbDeviceInfo> list;
        if (!m_context) return list;
        libusb_device** devices = nullptr;
        const ssize_t n = libusb_get_device_list(m_context, &devices);
        // A failed listing returns a negative count, so the loop does not run and the result stays
        // empty.
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(devices[i], &d) != 0) continue;
            UsbDeviceInfo info;
            info.vendorId = d.idVendor;
            info.productId = d.idProduct;
            info.bus = libusb_get_bus_number(devices[i]);
            info.address = libusb_get_device_address(devices[i]);
            info.manufacturerIndex = d.iManufacturer;
            info.productIndex = d.iProduct;
            info.serialIndex = d.iSerialNumber;
            list.push_back(info);
        }
        // The 1 also drops the list's reference on each device; info holds plain copies, so
        // nothing points into the list afterwards.
        if (devices) libusb_free_device_list(devices, 1);
        return list;
    }
    std::unique_ptr<IUsbDevice> Open(const UsbDeviceInfo& device, int& error) override
    {
        // Stands for each way out that never reaches libusb_open: no session, no list, no device
        // at that place, or another device there.
        error = UsbError::NoDevice;
        if (!m_context) return nullptr;
        libusb_device** devices = nullptr;
        const ssize_t n = libusb_get_device_list(m_context, &devices);
        libusb_device_handle* handle = nullptr;
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_bus_number(devices[i]) != device.bus || libusb_get_device_address(devices[i]) != device.address) continue;
            // The same place on the bus may hold another device by now.
            if (libusb_get_device_descriptor(devices[i], &d) != 0 || d.idVendor != device.vendorId || d.idProduct != device.productId)
                break;
            error = libusb_open(devices[i], &handle);
            break;
        }
        // An open handle holds its own reference to the device, so the list can be freed while the
        // handle lives on.
        if (devices) libusb_free_device_list(devices, 1);
        if (!handle) return nullptr;
        error = 0;
        return std::make_unique<LibUsbDevice>(handle);
    }

private:
    libusb_context* m_context = nullptr;
};

// Guards g_factory, which is empty as long as no replacement is installed.
std::mutex g_factoryMutex;
UsbFactory g_factory;

}  // namespace

std::unique_ptr<IUsb> CreateLibUsb() { return std::make_unique<LibUsb>(); }

UsbFactory DefaultUsbFactory()
{
    std::lock_guard lock(g_factoryMutex);
    // Returns a copy, so the caller runs the factory without holding the lock.
    if (g_factory) return g_factory;
    return &CreateLibUsb;
}

void SetDefaultUsbFactory(UsbFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

// The bytes 6, 3, 0x41, 0, 0x42, 0 give "AB". A descriptor of the header alone gives empty text,
// which differs from nothing.
std::optional<std::u16string> ParseUsbStringDescriptor(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 2 || bytes[1] != kStringDescriptorType) return std::nullopt;
    // The smaller of the stated and the given length wins: a length byte of 8 with 6 bytes present
    // reads 6.
    const size_t length = std::min<size_t>(bytes[0], bytes.size());
    if (length < 2) return std::nullopt;
    std::u16string text;
    // Testing at + 1 drops an odd last byte: a length of 5 gives one unit.
    for (size_t at = 2; at + 1 < length; at += 2) text.push_back(static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8));
    return text;
}

std::optional<std::string> ReadUsbStringLowBytes(IUsbDevice& device, uint8_t index)
{
    uint8_t buffer[255];
    const int n = device.GetStringDescriptor(index, buffer);
    if (n < 0) return std::nullopt;
    const auto text = ParseUsbStringDescriptor(std::span<const uint8_t>(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer)));
    if (!text) return std::nullopt;
    std::string low;
    low.reserve(text->size());
    // The high byte is dropped: 0x0141 becomes 0x41.
    for (char16_t unit : *text) low.push_back(static_cast<char>(unit & 0xFF));
    return low;
}
