// The machine's hardware set-up and program-wide switches, stored in the XML file
// "Korvantel.Configuration" in the application-data folder. One CAppConfiguration is loaded at
// start-up and published as the process-wide instance: an immutable snapshot that any thread
// loads and may keep. Editors on the UI thread copy it, change the copy and publish it (Edit),
// then Save. Load never fails: a file that cannot be read is moved aside to
// "<file>.bad" and defaults are used. Save replaces the file atomically.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/DeviceConfiguration.h"
#include "core/DeviceController.h"
#include "core/ProjectorConfiguration.h"

class XmlReader;
class XmlWriter;

// The configuration is needed but the process-wide instance is not set (a programming error).
class InstanceNotSetError : public std::logic_error {
public:
    InstanceNotSetError() : std::logic_error("Instance not set.") {}
};

// Output mapping of the sound-card driver: which channel carries each signal.
struct SoundCardConfig {
    SoundCardConfig() = default;
    // The reader stands on a "SoundCardConfig" start tag; the element is consumed to its end.
    explicit SoundCardConfig(XmlReader& reader);
    void WriteXml(XmlWriter& writer) const;

    int32_t x = 0;  // channel of the x signal, 0-based
    int32_t y = 1;
    int32_t r = 2;
    int32_t g = 3;
    int32_t b = 4;
    int32_t i = 5;  // intensity
    bool invertedRed = true;
    bool invertedGreen = true;
    bool invertedBlue = true;
    bool invertedIntensity = true;
    std::wstring CardName;  // the card to use, by its device name; empty for the default
};

class CAppConfiguration {
public:
    // Reads the file; never fails. A missing file gives the defaults. A file that exists but
    // cannot be read, holds a malformed number or breaks off is moved aside to path + ".bad"
    // (replacing an older one) and the reason is logged; what was read before a break in the
    // XML is kept, anything else gives the defaults. The path is set in every case.
    static std::unique_ptr<CAppConfiguration> Load(const std::wstring& path);
    // Reads a configuration document. Stops quietly at broken XML (reader.ErrorText() tells);
    // a malformed number throws the standard conversion error. The path stays empty.
    static std::unique_ptr<CAppConfiguration> ReadXml(XmlReader& reader);

    // Writes the whole object to its path through an atomic replace, creating missing folders.
    // Throws std::filesystem::filesystem_error for a folder, "Error creating file writer." when
    // the file or writer cannot be made, or the system's text of a failed write; a failure
    // leaves the old file in place.
    void Save() const;
    void WriteXml(XmlWriter& writer) const;

    // The first projector whose name equals name exactly, or null.
    CProjectorConfiguration* FindProjectorConfiguration(const std::wstring& name);
    const CProjectorConfiguration* FindProjectorConfiguration(const std::wstring& name) const;

    // The process-wide configuration as published now; a holder keeps its snapshot however
    // often a new one is published. Instance() throws InstanceNotSetError when none is. Any thread.
    static std::shared_ptr<const CAppConfiguration> Instance();
    static std::shared_ptr<const CAppConfiguration> InstanceOrNull();
    // Publishes configuration as the process-wide one (null clears it). Set at start-up and
    // cleared at shut-down on the UI thread.
    static void SetInstance(std::shared_ptr<const CAppConfiguration> configuration);
    // Copies the published configuration, lets edit change the copy and publishes it; returns
    // the new snapshot. Throws InstanceNotSetError when none is published, and passes on what
    // edit throws (nothing is published then). One editor at a time (the UI thread).
    static std::shared_ptr<const CAppConfiguration> Edit(const std::function<void(CAppConfiguration&)>& edit);

    std::wstring path;  // where the file is read and written; not stored
    std::vector<CProjectorConfiguration> ProjectorConfigs;
    std::vector<CProjectorController> ProjectorControllers;  // laser controllers of the machine
    std::vector<CTtlDeviceConfiguration> TtlDeviceConfigs;
    std::vector<CTtlDeviceController> TtlDeviceControllers;
    std::vector<CDmxDeviceConfiguration> DmxDeviceConfigs;
    std::vector<CDmxDeviceController> DmxDeviceControllers;
    std::wstring ILDAPath;  // the folder the ILDA browser starts in
    SoundCardConfig soundCardConfig;
    bool ShowAudioPanel = true;   // the timeline shows the project's audio waveform
    bool screenBlackOut = false;  // a black-out window covers the screen while playing
    bool repeatShows = false;     // start again at the end; playlists wrap
    std::wstring videoDisplay;    // display for full-screen video, by its menu name; empty for none
    bool playlistAutoContinue = true;
};
