// The DMX device builder's state and rules, without windows: the catalogue shown (built-in or
// user) with its companies and devices in name order, the definition being looked at or edited,
// the channel and value commands (a new channel starts with one value at 0, values stay sorted
// by distinct starts, the first value always starts at 0), and the file operations: load,
// export, add to the user catalogue with its rebuild. Errors come back as texts for the dialog
// to show. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DmxCatalog.h"
#include "core/DmxDeviceDef.h"

namespace dmxbuilder {

// The texts the builder shows.
inline constexpr wchar_t kUnableToLoad[] = L"Unable to load DMX file.";
inline constexpr wchar_t kUnableToSave[] = L"Unable to save catalog.\r\n\r\n";
inline constexpr wchar_t kAddConflict[] = L"Unable to add the value.  The start value conflict with an existing value.";
inline constexpr wchar_t kEditConflict[] = L"Invalid value.  The start value conflicts with an existing value.";

// The start of a value as typed: clamped to 0..255 and truncated (text that is no number is 0).
uint8_t ClampStart(double typed);
// The end of value i of a channel: the next value's start minus 1, 255 for the last.
int32_t ValueEnd(const DmxChannelDef& channel, size_t i);

// A new channel: index 0, the texts, one value covering 0..255.
DmxChannelDef NewChannel(const std::wstring& name, const std::wstring& description);
// Appends a value and keeps the values sorted; the conflict text when the start is taken.
std::optional<std::wstring> AddValue(DmxChannelDef& channel, const DmxValue& value);
// Removes value i; the first remaining value then starts at 0.
void DeleteValue(DmxChannelDef& channel, size_t i);
// Changes value i; the conflict text when the new start belongs to another value. On success
// the value's new position is stored in position.
std::optional<std::wstring> EditValue(DmxChannelDef& channel, size_t i, uint8_t start, const std::wstring& name,
                                      const std::wstring& description, size_t& position);
// Swaps channel s with its neighbour; false when there is none.
bool MoveChannelUp(DmxDeviceDef& definition, size_t s);
bool MoveChannelDown(DmxDeviceDef& definition, size_t s);

}  // namespace dmxbuilder

class DmxBuilderModel {
public:
    explicit DmxBuilderModel(DmxFolders folders = DmxFolders::Default());

    // Shows a catalogue: browsing, companies and their devices sorted by name.
    void ShowCatalog(bool builtIn);
    // The definition of a catalogue device; an unreadable or missing file gives an empty
    // definition and the "Unable to load DMX file." text.
    std::optional<std::wstring> ChooseDevice(size_t company, size_t device);
    // A new definition with a fresh id: editing starts.
    void NewDevice();
    // Reads a definition file for viewing; the error text when it cannot be read (the current
    // definition stays).
    std::optional<std::wstring> LoadFile(const std::wstring& path);
    void EditDevice();
    // Leaves editing (the definition stays).
    void ReturnToViewMode();

    // Writes the definition with the given company, name and description to path; the
    // "Unable to save catalog." text with the reason when it cannot be written.
    std::optional<std::wstring> Export(const std::wstring& path, const std::wstring& company, const std::wstring& name,
                                       const std::wstring& description);
    // Writes the definition into the user folder as "<id>.dmx" (an id that is no plain file name
    // is replaced by a new one), rebuilds "user.cat" from every readable definition there and
    // shows the user catalogue. Returns the texts to show: a failure to write, the warning
    // naming definition files that were skipped, a failure to write the catalogue.
    std::vector<std::wstring> AddToUserCatalog(const std::wstring& company, const std::wstring& name,
                                               const std::wstring& description);

    const DmxCatalog& Catalog() const { return m_catalog; }
    const DmxFolders& Folders() const { return m_folders; }
    std::wstring UserCatalogPath() const;

    DmxDeviceDef definition;
    bool editing = false;
    bool showingBuiltIn = true;
    bool viewOnly = true;
    bool canAddToUserCatalog = false;
    bool loadedFromFile = false;

private:
    DmxFolders m_folders;
    DmxCatalog m_catalog;
};

// Rebuilds folder/fileName from the readable "*.dmx" files of folder (as RebuildDmxCatalog) and
// returns the names of the files that could not be read and were left out. Throws when the
// catalogue cannot be written.
std::vector<std::wstring> RebuildUserCatalog(const std::wstring& folder, const std::wstring& fileName);
