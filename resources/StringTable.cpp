#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

struct StringEntry {
    unsigned id;
    const wchar_t* text;
};

// Sorted by id.
constexpr StringEntry kStrings[] = {
    {100, L"OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {104, L"Windows sockets initialization failed."},
    {126, L"Customize the toolbars\nCustomize"},
    {131, L"&Windows..."},
    {10394, L"Interactive Desk Files"},
    {10396, L"Vision Files"},
    {10399, L"Customize..."},
    {10400, L"Edit"},
    {10421, L"The specified project was created with an older version of Korvantel and must be converted to the current format in order to continue.  The original project file will be saved with the '.old' extension."},
    {10422, L"Convert Show Files?"},
    {10423, L"Would you like to convert the show to the current format?  The original show files will be saved with the '.old' extension."},
    {10425, L"Default Palette 2D (Format 1)"},
    {10426, L"Default Palette 3D (Format 0)"},
    {10433, L"Device Name"},
    {10434, L"DMX Device Builder"},
    {10435, L"DMX Element"},
    {10438, L"Enter a unique name for the device."},
    {10439, L"Enter a unique name for your laser projector."},
    {10447, L"ILDA Files"},
    {10448, L"ILDA Format"},
    {10455, L"If you have the original project file it is better to load the project and then save it as a show in the current format."},
    {10457, L"Main Projector"},
    {10458, L"The associated audio file is missing or invalid.\r\n\r\nWould you like to continue loading?"},
    {10462, L"Not Assigned"},
    {10469, L"Rendering"},
    {10475, L"Save ILDA File As"},
    {10477, L"Select ILDA files to merge"},
    {10478, L"User Catalog"},
    {10479, L"Korvantel Project"},
    {10480, L"Korvantel Catalog"},
    {10481, L"Korvantel Files"},
    {10482, L"Project Files"},
    {10483, L"Show Files"},
    {10484, L"Playlist Files"},
    {10485, L"Untitled"},
    {10490, L"Blind Spot"},
    {10491, L"Controller"},
    {10492, L"Are you sure you want to delete this test frame?"},
    {10495, L"Unable to load file:  "},
    {10499, L"No Controller"},
    {10502, L"Ready"},
    {10503, L"Not Ready"},
    {10504, L"The selected test frame cannot be removed from the collection."},
    {10505, L"The file that you selected already exists within the test frames collection."},
    {10508, L"Unable to copy the file to the test frames collection."},
    {10516, L"The selected show was created with an older version of Korvantel and must be converted to the current format in order for it to be played."},
    {10517, L"Show Time"},
    {10522, L"Korvantel Show"},
    {10530, L"True Color 3D (Format 4)"},
    {10534, L"Enter a unique projector name.  The projector name will be associated with the selected layer(s)."},
    {10537, L"Drawing Files"},
    {10541, L"Korvantel Drawing"},
    {10542, L"Korvantel Playlist"},
    {10543, L"Korvantel Vision"},
    {10544, L"Source"},
    {10545, L"Camera"},
    {10546, L"Desktop"},
    {10547, L"Select Capture Region..."},
    {10548, L"Detection Type"},
    {10549, L"Edges"},
    {10550, L"Contours"},
    {10551, L"Detail"},
    {10552, L"Low Threshold"},
    {10553, L"High Threshold"},
    {10554, L"Minimum Line Length"},
    {10555, L"Video"},
    {10556, L"Viewer"},
    {10557, L"Media Files (*.*)|*.*||"},
    {10558, L"Image Files"},
    {10560, L"Property"},
    {10561, L"Value"},
    {10562, L"Controlled By"},
    {10563, L"Centerline"},
    {10564, L"Size"},
    {40000, L"Define the projectors, TTL and DMX devices of this machine\nHardware Configuration"},
    {40001, L"Adjust the output of a projector\nProjector Settings"},
    {40004, L"Move to first frame\nRewind"},
    {40005, L"Move back one frame\nBack"},
    {40006, L"Pause\nPause"},
    {40007, L"Play\nPlay"},
    {40008, L"Move forward one frame\nForward"},
    {40015, L"Create a new project\nNew Project"},
    {40023, L"Image Mode\nImage"},
    {40030, L"Custom Shape Mode\nCustom Shape"},
    {40033, L"Zoom Out"},
    {40037, L"Create a new vision document\nNew Vision"},
    {40041, L"Zoom In"},
    {40042, L"Start playing\nPlay"},
    {40043, L"Stop playing\nStop"},
    {40045, L"Merge several ILDA files into one\nMerge ILDA Files"},
    {40051, L"Black out the screens while a show plays\nScreen Black Out"},
    {40053, L"Start shows again when they end\nRepeat Shows"},
    {40056, L"Collapse Browser\nCollapse"},
    {40057, L"Expand Browser\nExpand"},
    {40058, L"Refresh contents\nRefresh"},
    {40063, L"Create a new interactive desk\nNew Interactive Desk"},
    {40065, L"Build a DMX device definition\nDMX Device Builder"},
    {40069, L"Create a new playlist\nNew Playlist"},
    {40071, L"Move selected item up\nMove Up"},
    {40072, L"Move selected item down\nMove Down"},
    {40073, L"Delete selected item\nDelete"},
    {40074, L"Copy Frame\nCopy"},
    {40076, L"Load Background Image..."},
    {40077, L"New Frame\nNew"},
    {40078, L"Choose the projector for the preview output\nProjector"},
    {40079, L"Save as ILDA..."},
    {40080, L"Save as Drawing..."},
    {40095, L"Show each monitor's number on it\nIdentify"},
    {40097, L"Create a new drawing\nNew Drawing"},
    {40098, L"Pointer Mode\nPointer"},
    {40099, L"Point Mode\nPoint"},
    {40100, L"Rectangle Mode\nRectangle"},
    {40101, L"Line Mode\nLine"},
    {40102, L"Circle Mode\nCircle"},
    {40103, L"Bezier Mode\\Bezier"},
    {40104, L"Color Mode\nColor"},
    {40105, L"Image Toggle\nImage"},
    {40107, L"Pause playing\nPause"},
    {40115, L"Black out the screens\nBlack Out"},
    {40117, L"Korvantel Laser Show"},
    {40119, L"Switch the laser output on or off\nLaser Output"},
    {57601, L"Open an existing document\nOpen"},
    {57602, L"Close the active document\nClose"},
    {57603, L"Save the active document\nSave"},
    {57643, L"Undo the last action\nUndo"},
    {57644, L"Redo the previously undone action\nRedo"},
    {57664, L"Display program information, version number and copyright\nAbout"},
    {57665, L"Quit the application\nExit"},
};

}  // namespace

std::wstring LoadStringResource(unsigned id)
{
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const StringEntry& e, unsigned key) { return e.id < key; });
    if (it == std::end(kStrings) || it->id != id) return {};
    return it->text;
}

std::wstring CommandToolTip(unsigned id)
{
    const std::wstring text = LoadStringResource(id);
    const size_t newline = text.find(L'\n');
    return newline == std::wstring::npos ? text : text.substr(newline + 1);
}

std::wstring CommandPrompt(unsigned id)
{
    const std::wstring text = LoadStringResource(id);
    return text.substr(0, text.find(L'\n'));
}
