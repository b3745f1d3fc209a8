// The main window's visual styles (command ids 205 to 219): for each, the colours its dock art
// and toolbar art paint with and whether docking shows the smart docking guides. Colours are
// 0xRRGGBB. Toolkit-free constant data; any thread.
#pragma once

#include <cstdint>

// The Office 2007 colour styles; 211 to 214 keep whichever one was chosen last.
enum class Office2007Colour {
    Blue,    // 215, and the start-up colour
    Black,   // 216
    Silver,  // 217
    Aqua,    // 218
};

// Which named style a look is modelled on; the screenshots are checked per family.
enum class LookFamily { Classic, OfficeXp, WindowsXp, Office2003, VisualStudio2005, VisualStudio2008, Office2007, Windows7 };

struct WindowLook {
    int id = 219;
    LookFamily family = LookFamily::Windows7;
    bool smartDocking = true;             // docking guides (else a plain outline while dragging)
    uint32_t dockBackground = 0;          // empty dock area and sashes
    uint32_t border = 0;                  // pane borders and toolbar outline
    uint32_t captionActiveFrom = 0;       // active pane caption gradient, top or left colour
    uint32_t captionActiveTo = 0;
    uint32_t captionInactiveFrom = 0;
    uint32_t captionInactiveTo = 0;
    uint32_t captionText = 0;
    uint32_t toolbarFrom = 0;             // toolbar background gradient, top colour
    uint32_t toolbarTo = 0;               // bottom colour; equal to toolbarFrom for a flat bar
    uint32_t highlight = 0;               // the button under the pointer
    uint32_t highlightBorder = 0;
    uint32_t toolbarText = 0;
    bool roundedButtons = false;          // Office 2007 and Windows 7 round the hover box
};

// The look of id. colour is the Office 2007 colour style in force: 215 to 218 set it, 211 to 214
// use it. An id outside 205 to 219 gets the Windows 7 look with smart docking.
WindowLook LookFor(int id, Office2007Colour& colour);
