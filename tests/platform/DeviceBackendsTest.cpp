// The real USB, HID and audio back ends on this machine, where every other test injects a fake:
// each starts, lists what is there (nothing is fine), opens nothing of it, fails through its
// own error path on what is not there, and ends. No device, sound card or USB bus is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/AudioOut.h"
#include "platform/Hid.h"
#include "platform/Usb.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

// A place on the bus no device has: bus and address numbers stop well below 255 on Linux.
const UsbDeviceInfo kAbsentUsbDevice{0xFFFF, 0xFFFF, 255, 255};

TEST(RealBackends, UsbStartsListsTheBusAndEndsWithoutOpeningAnything)
{
    std::unique_ptr<IUsb> usb = CreateLibUsb();
    EXPECT_TRUE(usb->ListDevices().empty()) << "nothing is listed before the session starts";
    int error = 0;
    EXPECT_EQ(usb->Open(kAbsentUsbDevice, error), nullptr);
    EXPECT_EQ(error, UsbError::NoDevice);

    const int started = usb->Init();
    if (started == 0) {
        EXPECT_EQ(usb->Init(), 0) << "a started session starts once";
        for (const UsbDeviceInfo& device : usb->ListDevices()) {
            EXPECT_GE(device.bus, 1) << "Linux numbers its buses from 1";
            EXPECT_GE(device.address, 1);
        }
    } else {
        // No bus to reach here (a container without USB): the session fails as the families
        // expect it to, with one of libusb's codes, and lists nothing.
        EXPECT_LT(started, 0);
        EXPECT_GE(started, UsbError::Other);
        EXPECT_TRUE(usb->ListDevices().empty());
    }
    error = 0;
    EXPECT_EQ(usb->Open(kAbsentUsbDevice, error), nullptr);
    EXPECT_EQ(error, UsbError::NoDevice);

    usb->Exit();
    EXPECT_TRUE(usb->ListDevices().empty()) << "an ended session lists nothing";
    usb->Exit();
    EXPECT_EQ(usb->Init(), started) << "the session starts again as it did the first time";
}

TEST(RealBackends, HidListsItsDevicesAndOpensNothingThatIsNotThere)
{
    std::unique_ptr<IHid> hid = CreateHidApi();
    const std::vector<HidDeviceInfo> devices = hid->Enumerate();
    for (const HidDeviceInfo& device : devices)
        if (!device.path.empty()) EXPECT_EQ(device.path.rfind("/dev/", 0), 0u) << device.path;
    EXPECT_EQ(hid->Open(""), nullptr);
    EXPECT_EQ(hid->Open("/dev/korvantel-test-no-such-hidraw"), nullptr);
    hid.reset();
    // hidapi is process-wide underneath: a second session works after the first has gone.
    std::unique_ptr<IHid> again = CreateHidApi();
    again->Enumerate();
    EXPECT_EQ(again->Open("/dev/korvantel-test-no-such-hidraw"), nullptr);
}

TEST(RealBackends, AudioListsItsDevicesAndPlaysOnTheDefaultOne)
{
    // A sound set-up of the test's own in place of the system's, whose default device is ALSA's
    // built-in null device: nothing is heard, the test runs alike on a machine without a sound
    // card, and no plug-in of the system's set-up is loaded. Read at the sound system's start.
    TempDir folder;
    std::ofstream(folder.Path() / "asound.conf") << "pcm.!default {\n    type null\n}\n";
    ScopedEnv soundSetUp("ALSA_CONFIG_PATH", (folder.Path() / "asound.conf").c_str());
    ScopedEnv noJackServer("JACK_NO_START_SERVER", "1");

    IAudioOutput& audio = PortAudioOutput();
    const std::vector<AudioDevice> devices = audio.Devices();
    const auto found = std::find_if(devices.begin(), devices.end(), [](const AudioDevice& d) { return d.name == L"default"; });
    ASSERT_NE(found, devices.end()) << devices.size() << " devices, none of them the default one";
    EXPECT_GE(found->outputChannels, 6) << "wide enough for a laser signal";

    EXPECT_EQ(audio.Open(L"No such sound card", 2, 48000, 256), nullptr);
    std::unique_ptr<IAudioStream> stream = audio.Open(L"default", 6, 48000, 256);
    ASSERT_NE(stream, nullptr);
    const std::vector<int16_t> silence(256 * 6, 0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(stream->Write(silence.data(), 256)) << i;
    stream.reset();
    // The sound system ended with the stream and starts again for the next one.
    EXPECT_NE(audio.Open(L"default", 2, 44100, 512), nullptr);
}

}  // namespace
