/*
 * Enumerate opens each USB device briefly to read its strings and keeps the matching ones in
 * m_cards, whose order gives the device list its indices. CreateDriver later reopens the entry for
 * its slot and hands the open card to the driver. The USB session starts with the first scan and
 * ends in CloseDevices, once no driver is left.
 */
#include "output/ishow/IShowDriverManager.h"

#include "output/ishow/IShowDriver.h"

CIShowDriverManager::CIShowDriverManager(std::unique_ptr<IUsb> usb) : m_usb(std::move(usb)) {}

CIShowDriverManager::~CIShowDriverManager()
{
    // Drivers go first, because CloseDevices keeps the session open while the list holds one.
    drivers.clear();
    CloseDevices();
}

void CIShowDriverManager::Enumerate()
{
    if (enumerated || !m_usb) return;
    m_cards.clear();
    if (!m_sessionOpen) {
        if (m_usb->Init() != 0) return;
        m_sessionOpen = true;
    }
    for (const UsbDeviceInfo& info : m_usb->ListDevices()) {
        if (m_cards.size() >= static_cast<size_t>(kIShowMaxCards)) break;
        int error = 0;
        // This handle lasts for one pass of the loop, so a recorded card is closed again before a
        // driver opens it.
        std::unique_ptr<IUsbDevice> device = m_usb->Open(info, error);
        if (!device) continue;
        const auto maker = ReadUsbStringLowBytes(*device, kIShowMakerString);
        if (!maker || !maker->starts_with("LaserShw")) continue;
        const auto product = ReadUsbStringLowBytes(*device, kIShowProductString);
        if (!product) continue;
        if (const auto model = IShowModelOf(*maker, *product)) m_cards.push_back({info, *model});
    }
    if (m_cards.empty()) {
        // The enumerated flag stays false here, so the next call scans the bus again.
        CloseDevices();
        return;
    }
    devices.clear();
    for (size_t i = 0; i < m_cards.size(); ++i) devices.emplace_back(kIShowFamilyName, L"", static_cast<int32_t>(i));
    enumerated = true;
}

std::unique_ptr<CDeviceDriver> CIShowDriverManager::CreateDriver(const CDeviceController&, int32_t instanceNumber)
{
    // Instance 3 gives slot 2, the third card found; a slot outside the list yields a driver
    // without a card.
    const int64_t slot = ListEntryOfInstanceNumber(instanceNumber);
    IShowCard card(static_cast<uint8_t>(slot));
    // A card that cannot be opened leaves the driver without one; its frames then fail.
    if (slot >= 0 && static_cast<size_t>(slot) < m_cards.size() && m_usb)
        card.Open(*m_usb, m_cards[static_cast<size_t>(slot)].device, m_cards[static_cast<size_t>(slot)].model);
    return std::make_unique<CIShowDriver>(instanceNumber, std::move(card));
}

void CIShowDriverManager::CloseDevices()
{
    m_cards.clear();
    // A driver still holding its card keeps the session.
    if (!drivers.empty()) return;
    if (m_sessionOpen && m_usb) m_usb->Exit();
    m_sessionOpen = false;
}

std::unique_ptr<CDeviceDriverManager> CreateIShowDriverManager(const std::wstring&)
{
    return std::make_unique<CIShowDriverManager>(DefaultUsbFactory()());
}
