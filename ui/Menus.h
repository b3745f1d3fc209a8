// The main window's menu (resource 316) and the command bitmaps of the toolbars. UI thread.
#pragma once

#include <wx/bitmap.h>

class wxMenuBar;

// File, Settings, Tools and Help as the main window shows them.
wxMenuBar* CreateMainMenuBar();
// The same with a document's Close, Save and Save As... after New and Open in File.
wxMenuBar* CreateDocumentMenuBar();

// Positions inside the Settings popup and its Video Output submenu.
inline constexpr int kVideoOutputPosition = 6;
inline constexpr int kVideoOutputFixedItems = 2;  // Identify and a separator

// The 16 x 16 image of a toolbar command: a stock image where one fits, else one of our own.
wxBitmap CommandBitmap(int commandId);

// The program's icon and the splash picture.
wxBitmap ProgramIconBitmap(int size);
wxBitmap SplashBitmap(int width, int height);
