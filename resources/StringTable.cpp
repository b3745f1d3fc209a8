/*
 * Holds the program's texts in one constant table and looks them up by number. LoadStringResource
 * finds an entry by binary search; the two command functions call it and cut its result at the
 * line break, one keeping the front part and the other the back. Nothing here changes while the
 * program runs, so the calls can come in any order.
 */
#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

// One table row. The text points at a string literal, which lives as long as the program, so a row
// owns nothing and the table can be constexpr.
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
    {10399, L"Customize..."},
    {10400, L"Edit"},
    {10402, L"Add Animation Layer"},
    {10403, L"Add DMX Layer"},
    {10404, L"Add Effect Layer"},
    {10405, L"Add Layer"},
    {10406, L"Add Text Element"},
    {10410, L"Add TTL Layer"},
    {10411, L"Are you sure you want to delete this layer?"},
    {10414, L"Assign to Projector"},
    {10424, L"Copy"},
    {10427, L"Delete"},
    {10428, L"Delete All Cues"},
    {10429, L"Delete all cues?"},
    {10430, L"Delete Cue"},
    {10431, L"Delete Cues"},
    {10432, L"Delete Layer"},
    {10433, L"Device Name"},
    {10435, L"DMX Element"},
    {10438, L"Enter a unique name for the device."},
    {10439, L"Enter a unique name for your laser projector."},
    {10442, L"Export to ILDA"},
    {10447, L"ILDA Files"},
    {10451, L"Insert Cue"},
    {10457, L"Main Projector"},
    {10461, L"New Projector"},
    {10465, L"Paste"},
    {10469, L"Rendering"},
    {10470, L"Reset Start/End Times"},
    {10475, L"Save ILDA File As"},
    {10477, L"Select ILDA files to merge"},
    {10479, L"Korvantel Project"},
    {10485, L"Untitled"},
    {10488, L"Filename"},
    {10489, L"Average Points"},
    {10493, L"Frames"},
    {10495, L"Unable to load file:  "},
    {10497, L"Max. Points"},
    {10498, L"Min. Points"},
    {10513, L"Set Start Time"},
    {10514, L"Set End Time"},
    {10517, L"Show Time"},
    {10534, L"Enter a unique projector name.  The projector name will be associated with the selected layer(s)."},
    {10541, L"Korvantel Drawing"},
    {10542, L"Korvantel Playlist"},
    {10543, L"Korvantel Vision"},
    {40000, L"Define the projectors, TTL and DMX devices of this machine\nHardware Configuration"},
    {40001, L"Adjust the output of a projector\nProjector Settings"},
    {40004, L"Move to first frame\nRewind"},
    {40005, L"Move back one frame\nBack"},
    {40006, L"Pause\nPause"},
    {40007, L"Play\nPlay"},
    {40008, L"Move forward one frame\nForward"},
    {40015, L"Create a new project\nNew Project"},
    {40023, L"Choose the background image\nImage"},
    {40030, L"Draw a custom shape\nCustom Shape"},
    {40037, L"Create a new vision document\nNew Vision"},
    {40042, L"Start playing\nPlay"},
    {40043, L"Stop playing\nStop"},
    {40045, L"Merge several ILDA files into one\nMerge ILDA Files"},
    {40051, L"Black out the screens while a show plays\nScreen Black Out"},
    {40053, L"Start shows again when they end\nRepeat Shows"},
    {40056, L"Collapse Browser\nCollapse"},
    {40057, L"Expand Browser\nExpand"},
    {40058, L"Refresh contents\nRefresh"},
    {40059, L"Zoom in\nZoom In"},
    {40060, L"Zoom out\nZoom Out"},
    {40061, L"Show audio layer\nAudio Layer"},
    {40063, L"Create a new interactive desk\nNew Interactive Desk"},
    {40065, L"Build a DMX device definition\nDMX Device Builder"},
    {40069, L"Create a new playlist\nNew Playlist"},
    {40078, L"Choose the projector for the preview output\nProjector"},
    {40095, L"Show each monitor's number on it\nIdentify"},
    {40097, L"Create a new drawing\nNew Drawing"},
    {40098, L"Select and move shapes\nPointer"},
    {40099, L"Draw points\nPoint"},
    {40100, L"Draw rectangles\nRectangle"},
    {40101, L"Draw lines\nLine"},
    {40102, L"Draw circles\nCircle"},
    {40103, L"Draw Bezier curves\nBezier"},
    {40104, L"Choose the drawing colour\nColor"},
    {40105, L"Show or hide the background image\nImage Toggle"},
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

// Returns a copy, so the caller may keep or change it. An id that falls between two entries counts
// as unknown: 10401 stops the search at 10402, the ids differ, and the result is empty.
std::wstring LoadStringResource(unsigned id)
{
    // The search halves the range at each step, which works only while the ids ascend; an entry
    // added out of order could make itself or others impossible to find. The comparison takes an
    // entry and a bare id, so the key needs no dummy entry.
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const StringEntry& e, unsigned key) { return e.id < key; });
    // The end check must come first: an id above 57665 gives the end position, which must not be
    // read.
    if (it == std::end(kStrings) || it->id != id) return {};
    return it->text;
}

std::wstring CommandToolTip(unsigned id)
{
    const std::wstring text = LoadStringResource(id);
    const size_t newline = text.find(L'\n');
    // Starting at newline + 1 drops the break itself: 40042 holds "Start playing" and "Play"
    // around it and gives "Play". A break at the very end would give an empty tip, since substr
    // accepts a start equal to the length.
    return newline == std::wstring::npos ? text : text.substr(newline + 1);
}

std::wstring CommandPrompt(unsigned id)
{
    const std::wstring text = LoadStringResource(id);
    // Without a line break find returns npos and substr then takes the whole text, so 10400 gives
    // "Edit"; the empty text of an unknown id stays empty.
    return text.substr(0, text.find(L'\n'));
}
