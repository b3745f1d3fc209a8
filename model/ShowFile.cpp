/*
 * Reads a show from XML, writes it back, and brings an old show with its frame file into the
 * present form. The reading constructor takes the root's attributes first and then walks the nodes
 * below it, gathering text and string lists until an end tag says where they belong. Conversion
 * finds the frame file in the show's folder, has it rewritten, and then saves the show document.
 */
#include "model/ShowFile.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "model/ShowFrameData.h"
#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "platform/Xml.h"

namespace fs = std::filesystem;

namespace {

// An empty element has no end tag: it ends its value at once, with empty text.
bool Ends(const XmlReader& reader, std::wstring_view name)
{
    return reader.IsEnd(name) || (reader.IsStart(name) && reader.IsEmptyElement());
}

}  // namespace

CShowFile::CShowFile(XmlReader& reader)
{
    // The reader may stand on an attribute of the root. Attributes are accepted in any order,
    // unknown names are passed over, and a missing one leaves its field as it was.
    reader.MoveToElement();
    for (bool more = reader.MoveToFirstAttribute(); more; more = reader.MoveToNextAttribute()) {
        const std::wstring attribute = reader.LocalName();
        if (attribute == L"korvantelVersion") version = reader.Value();
        else if (attribute == L"id") id = reader.Value();
        else if (attribute == L"audioFile") audioFile = reader.Value();
        else if (attribute == L"frameFile") frameFile = reader.Value();
        else if (attribute == L"frameRate") frameRate = ParseInt(reader.Value());
        else if (attribute == L"duration") duration = ParseInt(reader.Value());
        else if (attribute == L"offset") offset = ParseInt(reader.Value());
    }
    // The attribute loop leaves the reader on an attribute, while the test for an empty element
    // concerns the element itself.
    reader.MoveToElement();
    // An empty root has nothing below it; otherwise every node to the end of the input.
    if (reader.IsEmptyElement()) return;

    std::wstring text;
    std::vector<std::wstring> strings;
    while (reader.Read() == XmlReader::Status::Node) {
        if (reader.NodeType() == XmlNodeType::Text) {
            // Text is only held here; the end tag that follows decides which field gets it.
            text = reader.Value();
            continue;
        }
        if (reader.IsStart(L"TtlDeviceConfiguration")) {
            // The configuration reads its own content from the same reader, so the loop goes
            // straight on to the next node.
            TtlDeviceConfigurations.push_back(std::make_unique<CTtlDeviceConfiguration>(reader, L"TtlDeviceConfiguration"));
            continue;
        }
        if (reader.IsStart(L"DmxDeviceConfiguration")) {
            DmxDeviceConfigurations.emplace_back(reader, L"DmxDeviceConfiguration");
            continue;
        }
        // Both lists gather in the same vector, so it is emptied at each start; otherwise the
        // comments would also turn up among the projector names.
        if (reader.IsStart(L"Comments") || reader.IsStart(L"ProjectorNames")) strings.clear();
        // An element without text brings no text node. Clearing here makes
        // <string>A</string><string/> give "A" and "", not "A" twice.
        if (reader.IsStart(L"Name") || reader.IsStart(L"string")) text.clear();
        if (Ends(reader, L"Comments")) comments = strings;
        else if (Ends(reader, L"Name")) name = text;
        else if (Ends(reader, L"string")) strings.push_back(text);
        else if (Ends(reader, L"ProjectorNames")) ProjectorNames = strings;
    }
}

// The element names must match those the constructor looks for, and lists are written as nested
// "string" elements.
void CShowFile::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"Show");
    writer.Attribute(L"id", id);
    writer.Attribute(L"audioFile", audioFile);
    writer.Attribute(L"frameFile", frameFile);
    writer.AttributeInt(L"frameRate", frameRate);
    writer.AttributeInt(L"duration", duration);
    writer.AttributeInt(L"offset", offset);
    writer.ElementString(L"Name", name);
    writer.StartElement(L"Comments");
    for (const std::wstring& line : comments) writer.ElementString(L"string", line);
    writer.EndElement();
    writer.StartElement(L"ProjectorNames");
    for (const std::wstring& projector : ProjectorNames) writer.ElementString(L"string", projector);
    writer.EndElement();
    writer.StartElement(L"TtlDeviceConfigurations");
    for (const auto& device : TtlDeviceConfigurations) device->WriteXml(writer, L"TtlDeviceConfiguration", true);
    writer.EndElement();
    writer.StartElement(L"DmxDeviceConfigurations");
    for (const auto& device : DmxDeviceConfigurations) device.WriteXml(writer, L"DmxDeviceConfiguration", true);
    writer.EndElement();
}

std::wstring ShowFrameFilePath(const CShowFile& show)
{
    std::wstring name = show.frameFile;
    // Outside Windows a backslash is an ordinary character in a file name; as a slash it counts as
    // a separator in the check below.
    for (wchar_t& c : name)
        if (c == L'\\') c = L'/';
    if (!IsPlainFileName(name)) throw std::runtime_error("Unable to open file.");
    const fs::path folder = PathFromWide(show.folder);
    const fs::path exact = folder / PathFromWide(name);
    std::error_code ec;
    // An exact match wins over names that differ only in case.
    if (fs::exists(exact, ec)) return PathToWide(exact);
    // Written on Windows: the same name in another letter case.
    const std::wstring wanted = AsciiLower(name);
    // With the error code, a folder that can't be read ends the loop instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (AsciiLower(PathToWide(it->path().filename())) == wanted) return PathToWide(it->path());
    }
    // Nothing matched: the path returned names no existing file, and ConvertOldShow then fails
    // when it resolves it.
    return PathToWide(exact);
}

void ConvertOldShow(CShowFile& show)
{
    ShowFramePeriod(show.frameRate);
    // The show is saved to this path at the end, so a show without one is refused before anything
    // is changed.
    if (show.filePath.empty()) throw std::runtime_error("Unable to open file.");
    const std::wstring framePath = ShowFrameFilePath(show);
    // The frame file is rewritten in place: it must be a file of the show's own folder, also
    // when it is a link.
    std::error_code ec;
    // Resolves links and fails if the file does not exist. A link in the folder that leads to a
    // file elsewhere gets a different parent path and is refused below.
    const fs::path canonicalFrame = fs::canonical(PathFromWide(framePath), ec);
    if (ec) throw std::runtime_error("Unable to open file.");
    const fs::path canonicalFolder = fs::canonical(PathFromWide(show.folder), ec);
    if (ec || canonicalFrame.parent_path() != canonicalFolder) throw std::runtime_error("Unable to open file.");

    if (show.id.empty()) show.id = NewGuidString();
    show.ProjectorNames = {L"Main Projector"};
    // The frame file comes first: if its conversion throws, the show document on disk has not been
    // written.
    ConvertOldShowFrameFile(PathToWide(canonicalFrame), show.frameRate);
    SaveDocument(show, show.filePath);
}
