/*
 * Reads, merges, writes and rebuilds the indexes of DMX device definitions. Loading inflates a
 * file and parses its XML, turning failures into a shorter or empty catalogue, while saving and
 * rebuilding let their errors through to the caller. A merged catalogue is computed from the two
 * files on each call and is not stored. Rebuilding reads each definition of a folder first and
 * saves last, so an unreadable definition leaves the existing catalogue untouched.
 */
#include "core/DmxCatalog.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "core/CompressedFile.h"
#include "core/XmlRecord.h"
#include "platform/Text.h"
#include "platform/Xml.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kBuiltInCatalog[] = L"korvantel.cat";
constexpr wchar_t kUserCatalog[] = L"user.cat";

// Expects the reader on the start tag of a company and leaves it on the matching end tag, so that
// the caller's loop goes on with the next company.
void ReadCompany(XmlReader& reader, DmxCatalogCompany& company)
{
    if (auto v = reader.Attribute(L"name")) company.name = *v;
    // A self-closed company has no devices; reading on would take the next company's.
    if (reader.IsEmptyElement()) return;
    while (xmlrecord::Next(reader)) {
        if (reader.IsEnd(L"Company")) break;
        if (reader.IsStart(L"Device")) {
            DmxCatalogDevice device;
            if (auto v = reader.Attribute(L"name")) device.name = *v;
            if (auto v = reader.Attribute(L"id")) device.id = *v;
            company.devices.push_back(std::move(device));
        }
    }
}

}  // namespace

DmxCatalog ParseDmxCatalog(std::span<const uint8_t> xml)
{
    DmxCatalog catalog;
    try {
        auto reader = XmlReader::FromMemory(xml);
        // Companies are recognised wherever they occur before the closing root tag, so the
        // "Companies" element around them needs no handling of its own.
        while (xmlrecord::Next(*reader)) {
            if (reader->IsEnd(L"DmxCatalog")) break;
            if (reader->IsStart(L"Company")) {
                DmxCatalogCompany company;
                ReadCompany(*reader, company);
                // The company is added only after it has been read: an exception inside
                // ReadCompany drops that company and keeps the earlier ones.
                catalog.push_back(std::move(company));
            }
        }
    } catch (const std::exception&) {
        // Whatever was read before the failure is the catalogue.
    }
    return catalog;
}

DmxCatalog ReadDmxCatalog(const std::wstring& path)
{
    try {
        // The inflated bytes are a temporary that lives until the parser returns; the catalogue
        // holds its own strings and does not refer to them.
        return ParseDmxCatalog(ReadCompressedFile(path, kMaxDmxFileBytes));
    } catch (const std::exception&) {
        return {};
    }
}

DmxCatalog LoadDmxCatalog(DmxCatalogType type, const DmxFolders& folders)
{
    switch (type) {
    case DmxCatalogType::BuiltIn: return ReadDmxCatalog(PathToWide(folders.builtIn / kBuiltInCatalog));
    case DmxCatalogType::User: return ReadDmxCatalog(PathToWide(folders.user / kUserCatalog));
    case DmxCatalogType::Merged:
        return MergeDmxCatalogs(LoadDmxCatalog(DmxCatalogType::BuiltIn, folders), LoadDmxCatalog(DmxCatalogType::User, folders));
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    throw std::invalid_argument("Invalid catalog type!");
}

DmxCatalog LoadDmxCatalog(DmxCatalogType type) { return LoadDmxCatalog(type, DmxFolders::Default()); }

DmxCatalog MergeDmxCatalogs(const DmxCatalog& builtIn, const DmxCatalog& user)
{
    // Keyed by UTF-16 code units, the order the catalogue has always been shown in.
    std::map<std::u16string, DmxCatalogCompany> companies;
    // Assignment overwrites, so the last built-in entry of a name wins, whereas user entries are
    // appended below. Built-in A[1], A[2] and user A[3], A[4] give A[2, 3, 4].
    for (const DmxCatalogCompany& company : builtIn) companies[WideToUtf16(company.name)] = company;
    for (const DmxCatalogCompany& company : user) {
        auto [it, inserted] = companies.try_emplace(WideToUtf16(company.name), company);
        if (!inserted) it->second.devices.insert(it->second.devices.end(), company.devices.begin(), company.devices.end());
    }
    DmxCatalog merged;
    merged.reserve(companies.size());
    // The map is local and about to go away, so its companies can be moved out; walking it yields
    // them in key order.
    for (auto& [key, company] : companies) merged.push_back(std::move(company));
    return merged;
}

DmxCatalog MergeDmxCatalogs() { return LoadDmxCatalog(DmxCatalogType::Merged); }

std::string DmxCatalogXml(const DmxCatalog& catalog)
{
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"DmxCatalog");
    writer.StartElement(L"Companies");
    for (const DmxCatalogCompany& company : catalog) {
        writer.StartElement(L"Company");
        writer.Attribute(L"name", company.name);
        for (const DmxCatalogDevice& device : company.devices) {
            writer.StartElement(L"Device");
            writer.Attribute(L"name", device.name);
            writer.Attribute(L"id", device.id);
            writer.EndElement();
        }
        writer.EndElement();
    }
    writer.EndElement();
    writer.EndElement();
    return writer.Finish();
}

void SaveDmxCatalog(const DmxCatalog& catalog, const std::wstring& path)
{
    const fs::path file = PathFromWide(path);
    // A bare file name has no parent folder to create.
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    const std::string xml = DmxCatalogXml(catalog);
    WriteCompressedFile(std::vector<uint8_t>(xml.begin(), xml.end()), path);
}

void RebuildDmxCatalog(const std::wstring& folder, const std::wstring& fileName)
{
    const fs::path dir = PathFromWide(folder);
    // Name order, so that the result does not depend on the file system's listing order.
    std::vector<fs::path> files;
    std::error_code ec;
    // The error code keeps listing from throwing: a missing folder simply yields no files.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::error_code typeError;
        // The extension matches in either case, so "A.DMX" counts too. The file check has its own
        // error code because an error in ec would end the whole loop.
        if (AsciiLower(PathToWide(path.extension())) == L".dmx" && it->is_regular_file(typeError)) files.push_back(path);
    }
    std::sort(files.begin(), files.end());

    DmxCatalog catalog;
    for (const fs::path& file : files) {
        const DmxDeviceDef definition = ReadDmxDeviceDef(PathToWide(file));
        const std::wstring company = definition.company.empty() ? L"Unknown" : definition.company;
        // A linear search over a vector keeps the companies in the order first seen, which a
        // sorted map would lose.
        auto it = std::find_if(catalog.begin(), catalog.end(), [&](const DmxCatalogCompany& c) { return c.name == company; });
        if (it == catalog.end()) {
            catalog.push_back({company, {}});
            // push_back may move the vector's storage and invalidate iterators, so the new entry's
            // position is taken afresh.
            it = catalog.end() - 1;
        }
        it->devices.push_back({definition.name, definition.id});
    }
    SaveDmxCatalog(catalog, PathToWide(dir / PathFromWide(fileName)));
}
