/*
 * Finds the controllers attached to the machine, puts one device object for each into a 64-slot
 * table and hands those objects out by number. OpenDevices tries the kinds in a fixed order (PCI,
 * FTDI USB, 3-in-1, network, serial), and the running count after one kind is the first slot of
 * the next. Network addresses come from network.ini and are probed in parallel before slots are
 * given out; serial.ini adds serial ports. The devices work through transports, entry tables and
 * locks that the server owns, so the server has to outlive them.
 */
#include "marlnetserver/MarlServer.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <iterator>
#include <sstream>

#include "marlnetserver/SecondGenProtocol.h"
#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Socket.h"

namespace marl {

namespace {

// The newline is absent because SettingLines has already split on it; '\r' is here so that files
// with CRLF line ends give the same entries.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Number(int n) { return std::to_string(n); }

constexpr size_t kMaxSettingFile = 1 << 20;

// Turns a FileError into false, so an unreadable file is an ordinary outcome, and text then keeps
// its old content. Other exceptions, such as a failed allocation, still reach the caller.
bool ReadFile(const std::filesystem::path& path, std::string& text)
{
    // Regular files only: a pipe or a device named network.ini would hold up every open.
    try {
        const std::vector<uint8_t> bytes = ReadWholeFile(path, kMaxSettingFile);
        text.assign(bytes.begin(), bytes.end());
        return true;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace

// Blanks inside a line stay: " a b \r\n\nc" gives the two entries "a b" and "c".
std::vector<std::string> SettingLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // start equals text.size() for empty text or after a final newline. substr then gives an empty
    // view, which is skipped, and start moves past the end and stops the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
        while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ParseNetworkIni(std::string_view text)
{
    std::vector<std::string> addresses;
    // The vector is a temporary that lives as long as the loop, so its strings can be moved out
    // instead of copied.
    for (std::string& line : SettingLines(text)) {
        if (ParseIpv4(line))
            addresses.push_back(std::move(line));
        else
            LogWarning("network.ini: not an IPv4 address: " + line);
    }
    return addresses;
}

std::vector<std::string> ParseSerialIni(std::string_view text)
{
    std::vector<std::string> ports;
    for (std::string& line : SettingLines(text)) {
        // rfind with position 0 can match only at the start, which makes it a prefix test. "/../"
        // is refused because a path such as /dev/../tmp/x would lead out of /dev.
        if (line.rfind("/dev/", 0) == 0 && line.find("/../") == std::string::npos)
            ports.push_back(std::move(line));
        else
            LogWarning("serial.ini: not a device path: " + line);
    }
    return ports;
}

// Only a failed read leads to the working directory: a readable file in the configuration folder
// hides the other one even if none of its lines is usable.
bool ReadSettingFile(const std::string& name, std::string& text)
{
    if (ReadFile(AppDataDirectory() / name, text)) return true;
    std::error_code ec;
    // The error_code form reports a vanished working directory through ec instead of throwing, and
    // the function then answers false.
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return !ec && ReadFile(here / name, text);
}

std::vector<MarlServer::ProbeAnswer> MarlServer::ProbeAll(const std::vector<std::string>& addresses) const
{
    // One thread per address: an unreachable one costs its time limits alongside the others
    // instead of after them. More addresses than the table has slots are never needed.
    const size_t count = std::min(addresses.size(), static_cast<size_t>(kTableSlots));
    // Sized before the threads start and not resized afterwards, so each thread can write its own
    // element without a lock. The result keeps the order of addresses.
    std::vector<ProbeAnswer> answers(count);
    // One deadline for all probes, so a thread that gets going late has less time, not a later
    // end.
    const auto deadline = std::chrono::steady_clock::now() + m_seams.networkProbeLimit;
    std::vector<std::thread> probes;
    probes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        probes.emplace_back([this, &addresses, &answers, deadline, i] {
            try {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                // The reply limit is cut to the time left: with 300 ms left and a limit of 500 ms
                // the probe gets 300 ms. Once the deadline has passed, no connection is tried.
                answers[i].text = left.count() > 0
                                      ? NetProbeDevice(m_seams.connector, addresses[i], std::min(m_seams.replyLimit, left))
                                      : "None";
            } catch (...) {
                // An exception that left the thread function would end the process through
                // std::terminate, so it is stored for OpenDevices to rethrow.
                answers[i].error = std::current_exception();
            }
        });
    }
    // The threads refer to answers and addresses, so they must have ended before this function
    // returns.
    for (std::thread& probe : probes) probe.join();
    return answers;
}

MarlServer::MarlServer() : MarlServer(ServerSeams()) {}

// Members are built in the order the class declares them, not the order written here.
// m_ftdiLibrary must stay declared before m_usb, which is bound to it, and m_seams before the
// transports that take its limits.
MarlServer::MarlServer(ServerSeams seams)
    : m_seams(std::move(seams)),
      m_deviceLaser(LoadDeviceLaser()),
      m_threeInOne(LoadThreeInOneLaser()),
      m_ftdiLibrary(DynamicLibrary::Load("ftd2xx")),
      m_usb(BindFtdiApi(m_ftdiLibrary)),
      m_net(m_seams.connector, m_seams.replyLimit),
      m_net2(m_seams.connector, m_seams.replyLimit),
      m_light(m_seams.serialReplyLimit)
{
}

// m_table is the last member declared and would go first anyway; the loop keeps that order even if
// the members are rearranged.
MarlServer::~MarlServer()
{
    // Devices first: they refer to the transports and entry tables.
    for (auto& device : m_table) device.reset();
}

// The mask keeps the index within 0..63, so 0x83 selects slot 3; the DMX calls use bit 7 for
// another purpose. The table still owns the object, so the pointer is dead after CloseDevices or a
// new OpenDevices.
TOutputObject* MarlServer::Device(uint8_t dev) const { return m_table[dev & 0x3F].get(); }

// Takes ownership in either case: for a slot outside 0..63 the device is destroyed on return, and
// the caller must not touch it again.
bool MarlServer::Place(int slot, std::unique_ptr<TOutputObject> device, const std::string& name, std::string kindText)
{
    if (slot < 0 || slot >= kTableSlots) return false;
    // Taken before the move empties the pointer; the object itself stays where it is.
    TOutputObject& d = *device;
    m_table[static_cast<size_t>(slot)] = std::move(device);
    // GetVersionID answers -1 instead of throwing when the exchange fails, so a silent controller
    // still keeps its slot and name.
    d.SetName(name, d.GetVersionID(static_cast<uint8_t>(slot)));
    if (!kindText.empty()) d.SetKindText(std::move(kindText));
    return true;
}

uint8_t MarlServer::OpenDevices()
{
    // A second open without a close closes first, so no connection or port is left behind.
    for (const auto& device : m_table) {
        if (device) {
            CloseDevices();
            break;
        }
    }
    // Keeps "no kind reported" (answer 255) apart from "a kind reported zero" (answer 0). The
    // serial step at the end sets a count even when it finds nothing, so 255 remains only if that
    // step throws and no earlier one counted.
    int counted = -1;  // nothing counted yet
    const auto base = [&] { return counted < 0 ? 0 : counted; };

    // PCI cards.
    if (const auto open = m_deviceLaser.entries.MaOpenDevices) {
        const int n = open();
        // A result outside 1..4 counts as no cards at all: 5 gives 0, not 4.
        const int cards = n >= 1 && n <= 4 ? n : 0;
        for (int i = 0; i < cards; ++i)
            Place(i, std::make_unique<TOutputLocal>(m_deviceLaser.entries, m_pciLock), "Local-" + Number(i + 1),
                  "MARL PCI Pro");
        counted = cards;
    }

    // FTDI USB controllers.
    try {
        const int m = m_usb.OpenDevices();
        if (m > 0) {
            const int b = base();
            for (int j = 0; j < m; ++j) {
                auto device = std::make_unique<TUsbOutputLocal>(m_usb, static_cast<uint8_t>(j));
                // Place takes the ownership, so a plain pointer is kept for UpdateKind and used
                // only when Place accepted the device.
                TOutputObject* d = device.get();
                if (Place(b + j, std::move(device), "Local-" + Number(b + j + 1), "")) d->UpdateKind(j);
            }
            counted = b + m;
        }
    } catch (const std::exception& e) {
        // counted is still what it was before this step, so the next kind starts at the same base.
        LogWarning(std::string("MARL USB controllers: ") + e.what());
    }

    // 3-in-1 controllers in PCI mode.
    if (const auto open = m_threeInOne.entries.MaOpenDevices) {
        const int k = open();
        // With two PCI cards and one USB controller the base is 3, so the first 3-in-1 controller
        // goes to slot 3 as "Local-4" while its number within its own library is 0.
        const int b = base();
        if (k >= 1 && k <= 4) {
            for (int j = 0; j < k; ++j)
                Place(b + j, std::make_unique<TOutput3iN1Local>(m_threeInOne.entries, static_cast<uint8_t>(j)),
                      "Local-" + Number(b + j + 1), "MARL 3 in 1 (PCI mode)");
            counted = b + k;
        } else {
            // Turns -1 into 0: the library was there and was asked.
            counted = b;
        }
    }

    // Network controllers listed in "network.ini", all asked at once within one limit; their
    // slots follow the file's order.
    std::string text;
    if (ReadSettingFile("network.ini", text)) {
        const int b = base();
        // j counts placed controllers and i lines of the file. If the second of three addresses is
        // silent, the third gets j = 1. j is also the slot inside m_net or m_net2, counted across
        // both generations.
        int j = 0;
        const std::vector<std::string> addresses = ParseNetworkIni(text);
        std::vector<ProbeAnswer> answers = ProbeAll(addresses);
        for (size_t i = 0; i < addresses.size(); ++i) {
            const std::string& address = addresses[i];
            // The last test guards answers[i], since ProbeAll returns at most 64 answers however
            // long the list is.
            if (j == kSlotsPerTransport || b + j >= kTableSlots || i >= answers.size()) {
                LogWarning("network.ini: more MARL network controllers than slots; " + address + " is not used");
                break;
            }
            // Raised on the calling thread and only when the loop reaches this address. No try
            // block surrounds the network step, so it leaves OpenDevices.
            if (answers[i].error) std::rethrow_exception(answers[i].error);
            const std::string& answer = answers[i].text;
            std::unique_ptr<TOutputObject> device;
            if (IsFirstGeneration(answer))
                device = std::make_unique<TOutputNet>(m_net, m_netSerialLock, address, static_cast<uint8_t>(j));
            else if (IsSecondGeneration(answer))
                device = std::make_unique<TOutputNet2>(m_net2, m_netSerialLock, address, static_cast<uint8_t>(j));
            else
                continue;
            Place(b + j, std::move(device), "Network -" + Number(b + j + 1), "MARL 3 in 1 (Network mode)");
            ++j;
        }
        counted = b + j;
    }

    // Light USB controllers on serial ports.
    try {
        std::vector<std::string> extra;
        if (std::string serial; ReadSettingFile("serial.ini", serial)) extra = ParseSerialIni(serial);
        const int c = m_light.OpenDevices(LightCandidatePorts(m_seams.serialFolder, extra));
        const int b = base();
        if (c >= 1 && c <= 4) {
            // These devices get the same lock as the network controllers, not one of their own.
            for (int i = 0; i < c; ++i)
                Place(b + i, std::make_unique<TOutputLightUSB>(m_light, m_netSerialLock, static_cast<uint8_t>(i)),
                      "Local-" + Number(b + i + 1), "MARL Light USB");
            counted = b + c;
        } else {
            counted = b;
        }
    } catch (const std::exception& e) {
        LogWarning(std::string("MARL Light USB controllers: ") + e.what());
    }

    return counted < 0 ? 255 : static_cast<uint8_t>(counted);
}

// The libraries and transports stay loaded, so OpenDevices can follow. Pointers obtained from
// Device are invalid afterwards.
void MarlServer::CloseDevices()
{
    if (m_deviceLaser.entries.MaCloseDevices) m_deviceLaser.entries.MaCloseDevices();
    if (m_threeInOne.entries.MaCloseDevices) m_threeInOne.entries.MaCloseDevices();
    // Every step runs even when one fails: nothing may stay open or in the table.
    try {
        m_usb.CloseDevices();
    } catch (...) {
    }
    m_net.CloseSockets();
    m_net2.CloseSockets();
    m_light.CloseDevices();
    for (auto& device : m_table) device.reset();
}

}  // namespace marl
