// DMX catalogues: the index of the available DMX device definitions, grouped by company. The
// built-in catalogue "korvantel.cat" lies beside the built-in definitions, the user catalogue
// "user.cat" beside the user's; the merged catalogue combines both by company. Files are XML
// compressed as one raw deflate stream. Read afresh on every use; any thread.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/DmxDeviceDef.h"

struct DmxCatalogDevice {
    std::wstring name;  // the device model
    std::wstring id;    // the definition's id; its file is "<id>.dmx" in the catalogue's folder
};

struct DmxCatalogCompany {
    std::wstring name;
    std::vector<DmxCatalogDevice> devices;
};

using DmxCatalog = std::vector<DmxCatalogCompany>;

enum class DmxCatalogType {
    BuiltIn = 0,  // "korvantel.cat" beside the built-in definitions
    User = 1,     // "user.cat" beside the user's definitions
    Merged = 2,   // both, combined by company
};

// A catalogue of the given kind. Reading never fails: a missing or damaged file gives the
// companies read before the damage. A type outside the three throws "Invalid catalog type!".
DmxCatalog LoadDmxCatalog(DmxCatalogType type);
DmxCatalog LoadDmxCatalog(DmxCatalogType type, const DmxFolders& folders);

// One catalogue file, as LoadDmxCatalog reads it; never throws.
DmxCatalog ReadDmxCatalog(const std::wstring& path);
// The XML part of ReadDmxCatalog, on the inflated text; never throws.
DmxCatalog ParseDmxCatalog(std::span<const uint8_t> xml);

// Companies in the order of their names' UTF-16 code units (upper case before lower case). A
// built-in company named twice keeps its last device list; user devices follow the built-in
// devices of the same company. Devices are neither sorted nor de-duplicated.
DmxCatalog MergeDmxCatalogs();
DmxCatalog MergeDmxCatalogs(const DmxCatalog& builtIn, const DmxCatalog& user);

// Writes a catalogue file, creating missing folders (std::filesystem::filesystem_error) and
// replacing an existing file atomically; throws when it cannot be written.
void SaveDmxCatalog(const DmxCatalog& catalog, const std::wstring& path);
std::string DmxCatalogXml(const DmxCatalog& catalog);

// Rebuilds folder/fileName from every "*.dmx" file of the folder, taken in name order: one
// company per distinct `company` (empty counts as "Unknown") in the order first seen, each
// device listed by the definition's name and id. A definition that cannot be read throws its
// reader's error before anything is written.
void RebuildDmxCatalog(const std::wstring& folder, const std::wstring& fileName);
