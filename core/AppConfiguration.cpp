/*
 * Reads the program's configuration from XML, writes it back and holds the snapshot that the rest
 * of the process uses. Load wraps ReadXml with the handling of missing, odd and damaged files and
 * always returns an object with its path set, which Save needs later. WriteXml produces the
 * element names that ReadXml looks for, so a renamed element must change in both. The published
 * snapshot lives in g_instance; Edit replaces it with a changed copy but does not write the file,
 * so a caller who wants the change kept calls Save as well.
 */
#include "core/AppConfiguration.h"

#include <filesystem>
#include <system_error>

#include "core/XmlRecord.h"
#include "platform/FileIo.h"
#include "platform/Log.h"
#include "platform/Numbers.h"
#include "platform/SnapshotSlot.h"
#include "platform/Text.h"
#include "platform/Xml.h"

namespace fs = std::filesystem;

namespace {

// Published on the UI thread, loaded by any thread.
SnapshotSlot<CAppConfiguration> g_instance;

// Wraps the records in a group element and passes each one the element name to use. ReadXml finds
// the records by that inner name and ignores the group's own name.
template <typename Record>
void WriteGroup(XmlWriter& writer, std::wstring_view group, const std::vector<Record>& records, std::wstring_view element)
{
    writer.StartElement(group);
    for (const Record& record : records) record.WriteXml(writer, element, true);
    writer.EndElement();
}

// Differs from WriteGroup in that a controller's WriteXml takes no element name, so the tag is the
// controller's own choice.
template <typename Controller>
void WriteControllers(XmlWriter& writer, std::wstring_view group, const std::vector<Controller>& controllers)
{
    writer.StartElement(group);
    for (const Controller& controller : controllers) controller.WriteXml(writer);
    writer.EndElement();
}

// Keeps a file that could not be loaded, so that the next save does not wipe the user's set-up.
void MoveAside(const fs::path& file, const std::string& reason)
{
    // The suffix is appended to the whole name, so "Korvantel.Configuration" becomes
    // "Korvantel.Configuration.bad"; replacing the extension would lose the ".Configuration" part.
    // A failed rename is only logged, because loading must go on with what it has.
    fs::path bad = file;
    bad += ".bad";
    std::error_code ec;
    fs::rename(file, bad, ec);
    if (ec)
        LogError("Unable to load configuration " + PathToUtf8(file) + ": " + reason + "; moving it to " + PathToUtf8(bad) +
                 " failed: " + ec.message());
    else
        LogWarning("Unable to load configuration " + PathToUtf8(file) + ": " + reason + "; moved to " + PathToUtf8(bad) +
                   ", using defaults.");
}

}  // namespace

SoundCardConfig::SoundCardConfig(XmlReader& reader)
{
    ReadIntAttribute(reader, L"x", x);
    ReadIntAttribute(reader, L"y", y);
    ReadIntAttribute(reader, L"r", r);
    ReadIntAttribute(reader, L"g", g);
    ReadIntAttribute(reader, L"b", b);
    ReadIntAttribute(reader, L"i", i);
    ReadBoolAttribute(reader, L"invertedRed", invertedRed);
    ReadBoolAttribute(reader, L"invertedGreen", invertedGreen);
    ReadBoolAttribute(reader, L"invertedBlue", invertedBlue);
    ReadBoolAttribute(reader, L"invertedIntensity", invertedIntensity);
    // The loop below reads until it meets the end tag of this element, so an element without
    // content must not enter it: it could run on through the rest of the document.
    if (reader.IsEmptyElement()) return;
    while (xmlrecord::Next(reader)) {
        if (reader.IsEnd(L"SoundCardConfig")) break;
        if (xmlrecord::IsValueEnd(reader) && reader.LocalName() == L"CardName") CardName = reader.CurrentText();
    }
}

void SoundCardConfig::WriteXml(XmlWriter& writer) const
{
    writer.StartElement(L"SoundCardConfig");
    writer.AttributeInt(L"x", x);
    writer.AttributeInt(L"y", y);
    writer.AttributeInt(L"r", r);
    writer.AttributeInt(L"g", g);
    writer.AttributeInt(L"b", b);
    writer.AttributeInt(L"i", i);
    writer.AttributeBool(L"invertedRed", invertedRed);
    writer.AttributeBool(L"invertedGreen", invertedGreen);
    writer.AttributeBool(L"invertedBlue", invertedBlue);
    writer.AttributeBool(L"invertedIntensity", invertedIntensity);
    writer.ElementString(L"CardName", CardName);
    writer.EndElement();
}

// Works as one flat loop that matches elements by name at whatever depth they stand, so group
// elements such as ProjectorConfigs need no branch and the order of the sections does not matter.
// Repeated records add up in their vectors, while a repeated SoundCardConfig replaces the one
// before it. Unknown elements are passed over.
std::unique_ptr<CAppConfiguration> CAppConfiguration::ReadXml(XmlReader& reader)
{
    auto config = std::make_unique<CAppConfiguration>();
    while (xmlrecord::Next(reader)) {
        if (reader.NodeType() == XmlNodeType::Element) {
            const std::wstring name = reader.LocalName();
            if (name == L"KorvantelConfiguration") {
                ReadBoolAttribute(reader, L"repeatShows", config->repeatShows);
                ReadBoolAttribute(reader, L"screenBlackOut", config->screenBlackOut);
                ReadBoolAttribute(reader, L"playlistAutoContinue", config->playlistAutoContinue);
                if (auto v = reader.Attribute(L"videoDisplay")) config->videoDisplay = *v;
                // Only the root's attributes are taken here; its children come up in later rounds
                // of this same loop.
                continue;
            }
            if (name == L"SoundCardConfig") {
                config->soundCardConfig = SoundCardConfig(reader);
                continue;
            }
            if (name == L"ProjectorConfiguration") {
                config->ProjectorConfigs.emplace_back(reader);
                continue;
            }
            if (name == L"TtlDeviceConfiguration") {
                config->TtlDeviceConfigs.emplace_back(reader, L"TtlDeviceConfiguration");
                continue;
            }
            if (name == L"DmxDeviceConfiguration") {
                config->DmxDeviceConfigs.emplace_back(reader, L"DmxDeviceConfiguration");
                continue;
            }
            if (name == L"ProjectorController") {
                config->ProjectorControllers.emplace_back(reader);
                continue;
            }
            if (name == L"TtlDeviceController") {
                config->TtlDeviceControllers.emplace_back(reader);
                continue;
            }
            if (name == L"DmxDeviceController") {
                config->DmxDeviceControllers.emplace_back(reader);
                continue;
            }
        }
        if (!xmlrecord::IsValueEnd(reader)) continue;
        const std::wstring name = reader.LocalName();
        if (name == L"ILDAPath")
            config->ILDAPath = reader.CurrentText();
        else if (name == L"ShowAudioPanel")
            config->ShowAudioPanel = xmlrecord::IsTrue(reader.CurrentText());
    }
    return config;
}

// Sorts the path into three cases: a regular file is parsed, a missing one gives defaults without
// a log entry, and anything else gives defaults with a warning. The file system calls use the
// error_code forms, so that they report trouble without throwing.
std::unique_ptr<CAppConfiguration> CAppConfiguration::Load(const std::wstring& path)
{
    const fs::path file = PathFromWide(path);
    std::error_code ec;
    std::unique_ptr<CAppConfiguration> config;
    const fs::file_status status = fs::status(file, ec);
    // A status query that fails, for example for lack of access, yields neither of these two types
    // and so takes this branch too, with the system's message in the log.
    if (!fs::is_regular_file(status) && status.type() != fs::file_type::not_found) {
        // A pipe would hold the start for ever and a device be read without end: neither is read,
        // nor moved aside (it is no set-up of the user's); the next save puts a file in its place.
        LogWarning("Unable to load configuration " + PathToUtf8(file) + ": " +
                   (ec ? ec.message() : std::string("not a regular file")) + "; using defaults.");
    } else if (fs::is_regular_file(status)) {
        try {
            auto reader = XmlReader::FromFile(file);
            config = ReadXml(*reader);
            if (!reader->ErrorText().empty()) {
                // What came before the break is kept; the whole file is kept beside it.
                const bool emptyFile = fs::file_size(file, ec) == 0 && !ec;
                // A file of zero bytes holds nothing worth keeping and stays where it is. If its
                // size cannot be determined it counts as not empty and is moved.
                if (!emptyFile) MoveAside(file, reader->ErrorText());
            }
        } catch (const std::exception& e) {
            // A malformed number throws out of ReadXml, so nothing half-read survives; the null
            // pointer selects the defaults below. Broken XML does not throw, which is why that
            // case keeps its partial result.
            config.reset();
            MoveAside(file, e.what());
        }
    }
    // Reached with null for a missing file, for one that is not regular and after an exception.
    if (!config) config = std::make_unique<CAppConfiguration>();
    config->path = path;
    return config;
}

void CAppConfiguration::WriteXml(XmlWriter& writer) const
{
    // The root's attributes have to be written before its first child element, as XML has no place
    // for them afterwards.
    writer.StartRootWithSchemaNamespaces(L"KorvantelConfiguration");
    writer.AttributeBool(L"repeatShows", repeatShows);
    writer.AttributeBool(L"screenBlackOut", screenBlackOut);
    writer.Attribute(L"videoDisplay", videoDisplay);
    writer.AttributeBool(L"playlistAutoContinue", playlistAutoContinue);
    writer.ElementString(L"ILDAPath", ILDAPath);
    writer.ElementString(L"ShowAudioPanel", xmlrecord::BoolText(ShowAudioPanel));
    soundCardConfig.WriteXml(writer);
    WriteGroup(writer, L"ProjectorConfigs", ProjectorConfigs, L"ProjectorConfiguration");
    WriteGroup(writer, L"TtlDeviceConfigs", TtlDeviceConfigs, L"TtlDeviceConfiguration");
    WriteGroup(writer, L"DmxDeviceConfigs", DmxDeviceConfigs, L"DmxDeviceConfiguration");
    WriteControllers(writer, L"ProjectorControllers", ProjectorControllers);
    WriteControllers(writer, L"TtlDeviceControllers", TtlDeviceControllers);
    WriteControllers(writer, L"DmxDeviceControllers", DmxDeviceControllers);
    writer.EndElement();
}

// The document is built completely in memory before the target is opened, so an error while
// composing it never touches the file. Only Commit makes the new content take effect.
void CAppConfiguration::Save() const
{
    const fs::path file = PathFromWide(path);
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    XmlWriter writer;
    WriteXml(writer);
    const std::string bytes = writer.Finish();
    try {
        AtomicFileWriter out(file);
        out.Write(bytes);
        out.Commit();
    } catch (const FileError& e) {
        // Only a failure to open gets the fixed text; other file errors pass through with their
        // own message.
        if (e.kind() == FileError::Kind::Open) throw std::runtime_error("Error creating file writer.");
        throw;
    }
}

// The pointer leads into ProjectorConfigs, so adding or removing projectors can leave it dangling.
CProjectorConfiguration* CAppConfiguration::FindProjectorConfiguration(const std::wstring& name)
{
    for (CProjectorConfiguration& projector : ProjectorConfigs)
        if (projector.Name == name) return &projector;
    return nullptr;
}

const CProjectorConfiguration* CAppConfiguration::FindProjectorConfiguration(const std::wstring& name) const
{
    // The cast serves to share one search: the other overload changes nothing, and its result
    // becomes a pointer to const again on return.
    return const_cast<CAppConfiguration*>(this)->FindProjectorConfiguration(name);
}

std::shared_ptr<const CAppConfiguration> CAppConfiguration::Instance()
{
    // The slot is loaded once and the local pointer is tested, so clearing the instance on another
    // thread cannot turn a checked result into null.
    std::shared_ptr<const CAppConfiguration> instance = g_instance.Load();
    if (!instance) throw InstanceNotSetError();
    return instance;
}

std::shared_ptr<const CAppConfiguration> CAppConfiguration::InstanceOrNull() { return g_instance.Load(); }

void CAppConfiguration::SetInstance(std::shared_ptr<const CAppConfiguration> configuration)
{
    g_instance.Publish(std::move(configuration));
}

// Readers that hold the old snapshot are not disturbed, as only the copy is changed. Two
// overlapping edits would start from the same snapshot, and the later publish would drop the
// changes of the earlier one.
std::shared_ptr<const CAppConfiguration> CAppConfiguration::Edit(const std::function<void(CAppConfiguration&)>& edit)
{
    auto copy = std::make_shared<CAppConfiguration>(*Instance());
    edit(*copy);
    std::shared_ptr<const CAppConfiguration> published = std::move(copy);
    g_instance.Publish(published);
    return published;
}
