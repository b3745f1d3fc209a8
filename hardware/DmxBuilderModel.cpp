/*
 * Holds the definition being viewed or edited, the loaded catalogue and the mode flags, and does
 * the file work behind them. The dmxbuilder functions change a channel or definition handed to
 * them and keep values sorted by start, because a value's end is derived from its successor.
 * ShowCatalog loads and sorts the catalogue, and ChooseDevice takes indices into that order, so
 * they hold only until the next ShowCatalog. Adding a device writes its file, rebuilds the
 * catalogue from the folder's files and loads it again. Read and write exceptions caught here
 * become texts for the caller.
 */
#include "hardware/DmxBuilderModel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>

#include "core/TtlDeviceType.h"
#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace dmxbuilder {

uint8_t ClampStart(double typed)
{
    // NaN would pass through clamp, and converting it to an integer is undefined. Otherwise -5
    // gives 0, 300 gives 255 and 12.9 gives 12.
    if (std::isnan(typed)) return 0;
    return static_cast<uint8_t>(std::clamp(typed, 0.0, 255.0));
}

int32_t ValueEnd(const DmxChannelDef& channel, size_t i)
{
    // Starts 0, 10, 200 give the ends 9, 199, 255. An index past the end also gives 255. The
    // result is right only while the values are sorted.
    if (i + 1 >= channel.values.size()) return 255;
    return int32_t{channel.values[i + 1].start} - 1;
}

DmxChannelDef NewChannel(const std::wstring& name, const std::wstring& description)
{
    DmxChannelDef channel;
    channel.index = 0;
    channel.name = name;
    channel.description = description;
    // With a single value, ValueEnd is 255 at once.
    channel.values.push_back(DmxValue());
    return channel;
}

namespace {

// Has to run after an append or a changed start, since ValueEnd takes the next element as the next
// range.
void SortValues(DmxChannelDef& channel)
{
    std::stable_sort(channel.values.begin(), channel.values.end(),
                     [](const DmxValue& a, const DmxValue& b) { return a.start < b.start; });
}

}  // namespace

std::optional<std::wstring> AddValue(DmxChannelDef& channel, const DmxValue& value)
{
    // Two values starting at 10 would leave the first with end 9, below its own start. On a
    // conflict the channel is left untouched.
    if (std::any_of(channel.values.begin(), channel.values.end(), [&](const DmxValue& v) { return v.start == value.start; }))
        return std::wstring(kAddConflict);
    channel.values.push_back(value);
    SortValues(channel);
    return std::nullopt;
}

void DeleteValue(DmxChannelDef& channel, size_t i)
{
    if (i >= channel.values.size()) return;
    channel.values.erase(channel.values.begin() + static_cast<std::ptrdiff_t>(i));
    // With starts 0, 10, 200, deleting the first leaves 10 in front; it becomes 0, so that value
    // now covers 0..199. Deleting a later value needs no repair, as the one before it simply
    // extends to the next start. Deleting the only value leaves the channel empty.
    if (!channel.values.empty() && channel.values.front().start != 0) channel.values.front().start = 0;
}

std::optional<std::wstring> EditValue(DmxChannelDef& channel, size_t i, uint8_t start, const std::wstring& name,
                                      const std::wstring& description, size_t& position)
{
    // An index out of range changes nothing, and position keeps what the caller put there.
    if (i >= channel.values.size()) return std::nullopt;
    DmxValue& value = channel.values[i];
    // Checked before a field is written, so a refused edit leaves the value whole. A value that
    // keeps its own start skips the search.
    if (start != value.start) {
        for (size_t k = 0; k < channel.values.size(); ++k)
            if (k != i && channel.values[k].start == start) return std::wstring(kEditConflict);
    }
    value.name = name;
    value.start = start;
    value.description = description;
    // Copied because value refers to slot i, which may hold another element after the sort. The
    // start is then enough to find the edited one, as starts are distinct: with 0, 10, 20,
    // changing the 10 to 30 gives 0, 20, 30 and position 2.
    const DmxValue edited = value;
    SortValues(channel);
    position = 0;
    for (size_t k = 0; k < channel.values.size(); ++k)
        if (channel.values[k].start == edited.start) position = k;
    return std::nullopt;
}

bool MoveChannelUp(DmxDeviceDef& definition, size_t s)
{
    // Testing s for 0 keeps s - 1 from wrapping around. The whole channels trade places, and their
    // index fields travel with them unchanged.
    if (s == 0 || s >= definition.channels.size()) return false;
    std::swap(definition.channels[s], definition.channels[s - 1]);
    return true;
}

bool MoveChannelDown(DmxDeviceDef& definition, size_t s)
{
    // Written as s + 1 because size() - 1 would wrap around on an empty list.
    if (s + 1 >= definition.channels.size()) return false;
    std::swap(definition.channels[s], definition.channels[s + 1]);
    return true;
}

}  // namespace dmxbuilder

DmxBuilderModel::DmxBuilderModel(DmxFolders folders) : m_folders(std::move(folders))
{
    std::error_code ec;
    // An existing folder is no error. A failure is not reported here; it shows when a file is
    // written.
    fs::create_directories(m_folders.user, ec);
}

std::wstring DmxBuilderModel::UserCatalogPath() const { return PathToWide(m_folders.user / "user.cat"); }

void DmxBuilderModel::ShowCatalog(bool builtIn)
{
    editing = false;
    loadedFromFile = false;
    viewOnly = true;
    canAddToUserCatalog = false;
    // Remembered because ChooseDevice picks the folder to read from by it.
    showingBuiltIn = builtIn;
    definition = DmxDeviceDef();
    m_catalog = LoadDmxCatalog(builtIn ? DmxCatalogType::BuiltIn : DmxCatalogType::User, m_folders);
    // Sorted in memory only; names that compare equal keep the order they were loaded in.
    std::stable_sort(m_catalog.begin(), m_catalog.end(),
                     [](const DmxCatalogCompany& a, const DmxCatalogCompany& b) { return CompareNamesNoCase(a, b); });
    for (DmxCatalogCompany& company : m_catalog)
        std::stable_sort(company.devices.begin(), company.devices.end(),
                         [](const DmxCatalogDevice& a, const DmxCatalogDevice& b) { return CompareNamesNoCase(a, b); });
}

std::optional<std::wstring> DmxBuilderModel::ChooseDevice(size_t company, size_t device)
{
    // Indices out of range return no text and leave the current definition alone.
    if (company >= m_catalog.size() || device >= m_catalog[company].devices.size()) return std::nullopt;
    const fs::path folder = showingBuiltIn ? m_folders.builtIn : m_folders.user;
    try {
        const auto path = DmxDeviceDefPath(folder, m_catalog[company].devices[device].id);
        // Thrown inside the try so that an unusable id ends like an unreadable file: logged,
        // definition emptied, same text returned.
        if (!path) throw std::runtime_error("Invalid device id.");
        definition = ReadDmxDeviceDef(PathToWide(*path));
    } catch (const std::exception& e) {
        LogWarning("Unable to load DMX file of " + WideToUtf8(m_catalog[company].devices[device].name) + ": " + e.what());
        definition = DmxDeviceDef();
        return std::wstring(dmxbuilder::kUnableToLoad);
    }
    return std::nullopt;
}

void DmxBuilderModel::NewDevice()
{
    definition = DmxDeviceDef();
    // The id also names the file in the user folder, so a new device needs one of its own to avoid
    // replacing another.
    definition.id = NewGuidString();
    editing = true;
    viewOnly = false;
    canAddToUserCatalog = true;
}

std::optional<std::wstring> DmxBuilderModel::LoadFile(const std::wstring& path)
{
    viewOnly = true;
    try {
        // When reading throws, the assignment does not happen and the previous definition stays,
        // though viewOnly is already set.
        definition = ReadDmxDeviceDef(path);
    } catch (const std::exception& e) {
        LogWarning("Unable to load DMX file " + WideToUtf8(path) + ": " + e.what());
        return std::wstring(dmxbuilder::kUnableToLoad);
    }
    const auto own = DmxDeviceDefPath(m_folders.user, definition.id);
    std::error_code ec;
    // Adding is offered when the user folder has no file for this id. An id that yields no path
    // counts as addable too, because AddToUserCatalog replaces an id that is no plain file name.
    canAddToUserCatalog = !own || !fs::exists(*own, ec);
    loadedFromFile = true;
    return std::nullopt;
}

void DmxBuilderModel::EditDevice()
{
    editing = true;
    viewOnly = false;
}

void DmxBuilderModel::ReturnToViewMode() { editing = false; }

std::optional<std::wstring> DmxBuilderModel::Export(const std::wstring& path, const std::wstring& company,
                                                    const std::wstring& name, const std::wstring& description)
{
    // Stored before the write, so the texts stay in the definition even when writing fails.
    definition.company = company;
    definition.name = name;
    definition.description = description;
    try {
        WriteDmxDeviceDef(definition, path);
    } catch (const std::exception& e) {
        return std::wstring(dmxbuilder::kUnableToSave) + Utf8ToWide(e.what());
    }
    return std::nullopt;
}

std::vector<std::wstring> DmxBuilderModel::AddToUserCatalog(const std::wstring& company, const std::wstring& name,
                                                            const std::wstring& description)
{
    std::vector<std::wstring> messages;
    // The id names the file: one that would leave the folder becomes a new one.
    if (!IsPlainFileName(definition.id)) definition.id = NewGuidString();
    const auto path = DmxDeviceDefPath(m_folders.user, definition.id);
    // Written before the rebuild, which reads the folder and would otherwise miss this device. A
    // failure is only noted, and the rebuild still runs.
    if (auto failure = Export(PathToWide(*path), company, name, description)) messages.push_back(*failure);
    try {
        const std::vector<std::wstring> skipped = RebuildUserCatalog(PathToWide(m_folders.user), L"user.cat");
        if (!skipped.empty()) {
            std::wstring text = L"These DMX files could not be read and are left out of the user catalog:";
            for (const std::wstring& file : skipped) text += L"\r\n" + file;
            messages.push_back(text);
        }
    } catch (const std::exception& e) {
        messages.push_back(std::wstring(dmxbuilder::kUnableToSave) + Utf8ToWide(e.what()));
    }
    // Comes last because it empties the definition, which the steps above still need, and ends
    // editing.
    ShowCatalog(false);
    return messages;
}

std::vector<std::wstring> RebuildUserCatalog(const std::wstring& folder, const std::wstring& fileName)
{
    const fs::path dir = PathFromWide(folder);
    std::vector<fs::path> files;
    std::error_code ec;
    // The error code makes a folder that cannot be opened end the loop instead of throwing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        std::wstring extension = PathToWide(it->path().extension());
        // Lowers ASCII letters only, whatever the locale, so "A.DMX" is accepted as well.
        for (wchar_t& c : extension) c = (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c;
        if (extension == L".dmx" && it->is_regular_file(typeError)) files.push_back(it->path());
    }
    // Directory order is unspecified; sorting gives the same catalogue for the same files.
    std::sort(files.begin(), files.end());

    DmxCatalog catalog;
    std::vector<std::wstring> skipped;
    for (const fs::path& file : files) {
        DmxDeviceDef definition;
        try {
            definition = ReadDmxDeviceDef(PathToWide(file));
        } catch (const std::exception& e) {
            LogWarning("Left out of the user DMX catalog: " + PathToUtf8(file) + ": " + e.what());
            skipped.push_back(PathToWide(file.filename()));
            continue;
        }
        // Names are matched exactly, so two spellings that differ in case become two companies.
        // Definitions without a company are grouped under "Unknown".
        const std::wstring company = definition.company.empty() ? L"Unknown" : definition.company;
        auto it = std::find_if(catalog.begin(), catalog.end(), [&](const DmxCatalogCompany& c) { return c.name == company; });
        if (it == catalog.end()) {
            catalog.push_back({company, {}});
            // push_back may move the elements and invalidate the iterator, so it is taken again
            // from the end.
            it = catalog.end() - 1;
        }
        it->devices.push_back({definition.name, definition.id});
    }
    // Outside the try above, so a failed save reaches the caller; AddToUserCatalog turns it into a
    // text. With no readable file an empty catalogue is written.
    SaveDmxCatalog(catalog, PathToWide(dir / PathFromWide(fileName)));
    return skipped;
}
