/*
 * Builds the menu bars and draws the pictures for commands, the program icon and the splash
 * screen. The document menu bar is the main one with entries inserted at fixed positions, so both
 * depend on the order of the File menu. Command pictures come from wx's stock art or from Drawn,
 * which paints on a mask colour and then makes that colour transparent; the icon and the splash
 * are opaque and painted directly.
 */
#include "ui/Menus.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>

#include <cmath>

#include "platform/Folders.h"
#include "resources/CommandIds.h"

wxMenuBar* CreateMainMenuBar()
{
    // The menus are not deleted here: a submenu belongs to the menu it is appended to, and a
    // top-level menu to the bar.
    auto* newMenu = new wxMenu;
    newMenu->Append(cmd::WxId(cmd::NewDrawing), "Drawing");
    newMenu->Append(cmd::WxId(cmd::NewInteractiveDesk), "Interactive Desk");
    newMenu->Append(cmd::WxId(cmd::NewPlaylist), "Playlist");
    newMenu->Append(cmd::WxId(cmd::NewProject), "Project");
    newMenu->Append(cmd::WxId(cmd::NewVision), "Vision");

    auto* file = new wxMenu;
    // New and Open must stay the first two entries, because CreateDocumentMenuBar inserts its own
    // right after them.
    file->AppendSubMenu(newMenu, "&New\tCtrl+N");
    file->Append(cmd::WxId(cmd::FileOpen), "&Open...\tCtrl+O");
    file->AppendSeparator();
    file->Append(cmd::WxId(cmd::RecentFileFirst), "Recent File");
    file->AppendSeparator();
    file->Append(cmd::WxId(cmd::AppExit), "E&xit");

    auto* videoOutput = new wxMenu;
    videoOutput->Append(cmd::WxId(cmd::Identify), "Identify");
    videoOutput->AppendSeparator();

    auto* settings = new wxMenu;
    settings->AppendCheckItem(cmd::WxId(cmd::LaserOutput), "Laser Output");
    settings->AppendSeparator();
    settings->Append(cmd::WxId(cmd::ProjectorSettings), "Projector Settings...");
    settings->Append(cmd::WxId(cmd::HardwareConfiguration), "Hardware Configuration...");
    settings->AppendSeparator();
    settings->AppendCheckItem(cmd::WxId(cmd::ScreenBlackOut), "Screen Black Out");
    settings->AppendSubMenu(videoOutput, "Video Output");
    settings->AppendCheckItem(cmd::WxId(cmd::RepeatShows), "Repeat Shows");

    auto* tools = new wxMenu;
    tools->Append(cmd::WxId(cmd::MergeIldaFiles), "Merge ILDA Files");
    tools->Append(cmd::WxId(cmd::DmxDeviceBuilder), "DMX Device Builder");

    auto* help = new wxMenu;
    help->Append(cmd::WxId(cmd::AppAbout), "&About Korvantel Laser Show...");

    auto* bar = new wxMenuBar;
    // File has to be the first menu, since CreateDocumentMenuBar fetches it as menu 0.
    bar->Append(file, "&File");
    bar->Append(settings, "Settings");
    bar->Append(tools, "Tools");
    bar->Append(help, "&Help");
    return bar;
}

namespace {

// Stands for transparent while drawing; a picture that used this exact colour would get holes
// there.
const wxColour kMaskColour(255, 0, 255);

wxBitmap Stock(const wxArtID& art) { return wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(16, 16)); }

// A 16 x 16 picture drawn by draw on a transparent background.
template <typename Draw>
wxBitmap Drawn(Draw draw)
{
    wxBitmap bitmap(16, 16, 24);
    {
        // The inner scope ends the device context, which releases the bitmap before the mask is
        // made from its pixels.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(kMaskColour));
        dc.Clear();
        draw(dc);
    }
    bitmap.SetMask(new wxMask(bitmap, kMaskColour));
    return bitmap;
}

wxBitmap Polygon(std::initializer_list<wxPoint> points, const wxColour& fill)
{
    const std::vector<wxPoint> corners(points);
    return Drawn([&](wxDC& dc) {
        // The outline is the fill colour darkened, where 100 would leave it unchanged: a white
        // fill gets a grey outline of 153, 153, 153.
        dc.SetPen(wxPen(fill.ChangeLightness(60)));
        dc.SetBrush(wxBrush(fill));
        dc.DrawPolygon(static_cast<int>(corners.size()), corners.data());
    });
}

// A grey box with a red and a green beam leaving its right side; LaserOutput and ProjectorList
// share it.
wxBitmap LaserBitmap()
{
    return Drawn([](wxDC& dc) {
        dc.SetPen(wxPen(wxColour(60, 60, 60)));
        dc.SetBrush(wxBrush(wxColour(120, 120, 120)));
        dc.DrawRectangle(1, 9, 7, 6);
        dc.SetPen(wxPen(wxColour(230, 0, 0), 2));
        dc.DrawLine(7, 10, 15, 2);
        dc.SetPen(wxPen(wxColour(0, 200, 0), 1));
        dc.DrawLine(7, 12, 15, 8);
    });
}

}  // namespace

wxBitmap CommandBitmap(int commandId)
{
    using namespace cmd;
    // commandId is the plain command number, not the id that cmd::WxId makes of it for menu items.
    switch (commandId) {
    case FileOpen: return Stock(wxART_FILE_OPEN);
    case FileSave: return Stock(wxART_FILE_SAVE);
    case EditUndo: return Stock(wxART_UNDO);
    case EditRedo: return Stock(wxART_REDO);
    case LaserOutput: return LaserBitmap();
    case Play: return Polygon({{4, 2}, {13, 8}, {4, 14}}, wxColour(0, 160, 0));
    case Pause: return Drawn([](wxDC& dc) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(40, 80, 200)));
        dc.DrawRectangle(4, 3, 3, 10);
        dc.DrawRectangle(9, 3, 3, 10);
    });
    case Stop: return Drawn([](wxDC& dc) {
        dc.SetPen(wxPen(wxColour(120, 0, 0)));
        dc.SetBrush(wxBrush(wxColour(200, 30, 30)));
        dc.DrawRectangle(3, 3, 10, 10);
    });
    case BlackOut: return Drawn([](wxDC& dc) {
        dc.SetPen(wxPen(wxColour(128, 128, 128)));
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(1, 2, 14, 11);
    });
    case ProjectorList: return LaserBitmap();
    case DrawPointer: return Polygon({{4, 1}, {4, 14}, {7, 11}, {10, 15}, {12, 14}, {9, 10}, {13, 10}}, *wxWHITE);
    case DrawPoint: return Drawn([](wxDC& dc) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawCircle(8, 8, 2);
    });
    case DrawRectangle: return Drawn([](wxDC& dc) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(2, 4, 12, 9);
    });
    case DrawLine: return Drawn([](wxDC& dc) {
        dc.SetPen(wxPen(*wxBLACK, 2));
        dc.DrawLine(2, 13, 13, 2);
    });
    case DrawCircle: return Drawn([](wxDC& dc) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawCircle(8, 8, 6);
    });
    case DrawBezier: return Drawn([](wxDC& dc) {
        dc.SetPen(wxPen(*wxBLACK, 1));
        wxPoint points[] = {{1, 13}, {4, 2}, {11, 14}, {14, 3}};
        dc.DrawSpline(4, points);
    });
    case DrawCustomShape: return Polygon({{8, 1}, {10, 6}, {15, 6}, {11, 9}, {13, 15}, {8, 11}, {3, 15}, {5, 9}, {1, 6}, {6, 6}}, wxColour(255, 200, 0));
    case DrawColor: return Drawn([](wxDC& dc) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(230, 0, 0)));
        dc.DrawRectangle(1, 1, 7, 7);
        dc.SetBrush(wxBrush(wxColour(0, 180, 0)));
        dc.DrawRectangle(8, 1, 7, 7);
        dc.SetBrush(wxBrush(wxColour(0, 0, 230)));
        dc.DrawRectangle(1, 8, 7, 7);
        dc.SetBrush(wxBrush(wxColour(255, 220, 0)));
        dc.DrawRectangle(8, 8, 7, 7);
    });
    case DrawImageToggle:
    // Both commands share the landscape; the toggle gets a red stroke across it, which is why the
    // lambda captures commandId.
    case DrawImage: return Drawn([commandId](wxDC& dc) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(wxBrush(wxColour(150, 200, 255)));
        dc.DrawRectangle(1, 2, 14, 12);
        dc.SetBrush(wxBrush(wxColour(40, 150, 40)));
        wxPoint hill[] = {{2, 13}, {7, 7}, {10, 10}, {14, 6}, {14, 13}};
        dc.DrawPolygon(5, hill);
        if (commandId == DrawImageToggle) {
            dc.SetPen(wxPen(wxColour(200, 0, 0), 2));
            dc.DrawLine(2, 14, 14, 2);
        }
    });
    // A command without a picture of its own gets the generic program icon.
    default: return Stock(wxART_EXECUTABLE_FILE);
    }
}

wxBitmap ProgramIconBitmap(int size)
{
    wxBitmap bitmap(size, size, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // The coordinates are laid out on a 32-pixel grid. At size 16 the scale is 0.5, so the beams
    // run from (2, 14) to (6, 2), (10, 2) and (14, 2).
    const double scale = size / 32.0;
    const wxColour beams[] = {{255, 40, 40}, {40, 255, 40}, {60, 120, 255}};
    for (int i = 0; i < 3; ++i) {
        // The line width scales too but stays at least one pixel: at size 8, 2 * 0.25 truncates to
        // 0 and max makes it 1.
        dc.SetPen(wxPen(beams[i], std::max(1, static_cast<int>(2 * scale))));
        dc.DrawLine(static_cast<int>(4 * scale), static_cast<int>(28 * scale),
                    static_cast<int>((12 + 8 * i) * scale), static_cast<int>(4 * scale));
    }
    // The bitmap has to leave the device context before it is handed out, as wx does not allow
    // other uses of it while selected.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmap SplashBitmap(int width, int height)
{
    wxBitmap bitmap(width, height, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // A fan of beams from the lower left corner, in the colours of a laser show.
    const wxColour beams[] = {{255, 30, 30}, {255, 160, 0}, {240, 240, 0}, {30, 230, 30}, {0, 200, 255}, {80, 80, 255}, {220, 40, 255}};
    const int count = static_cast<int>(std::size(beams));
    for (int i = 0; i < count; ++i) {
        // In radians, in steps of 1.2 / 7, about 0.17: the first beam lies nearly flat at 0.15,
        // the last rises steeply at about 1.18.
        const double angle = 0.15 + i * (1.2 / count);
        dc.SetPen(wxPen(beams[i], 2));
        // Beams are 1.2 times the width long, so the flat ones run off the right edge: at width
        // 400 the first ends at x = 474, 71 pixels above the bottom. The sine is subtracted
        // because y grows downwards.
        dc.DrawLine(0, height, static_cast<int>(width * 1.2 * std::cos(angle)),
                    height - static_cast<int>(width * 1.2 * std::sin(angle)));
    }
    // The text comes after the beams so that it lies on top of them.
    dc.SetTextForeground(*wxWHITE);
    wxFont title(wxFontInfo(22).Bold().Family(wxFONTFAMILY_SWISS));
    dc.SetFont(title);
    const wxString name = "Korvantel Laser Show";
    // Measured after SetFont, since the extent depends on the font; it right-aligns the title with
    // a 16-pixel margin.
    const wxSize extent = dc.GetTextExtent(name);
    dc.DrawText(name, width - extent.x - 16, 20);
    dc.SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS)));
    const wxString version = wxString("Version ") + AppVersion;
    const wxSize versionExtent = dc.GetTextExtent(version);
    // The title's measured height puts the version 4 pixels below it, whatever font size the
    // system yields.
    dc.DrawText(version, width - versionExtent.x - 16, 20 + extent.y + 4);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxMenuBar* CreateDocumentMenuBar()
{
    wxMenuBar* bar = CreateMainMenuBar();
    wxMenu* file = bar->GetMenu(0);
    // The slot after New and Open. Each insert moves it on, giving Close 2, Save 3 and Save As 4;
    // the separator that was at 2 ends up at 5.
    size_t at = 2;
    file->Insert(at++, cmd::WxId(cmd::FileClose), "&Close");
    file->Insert(at++, cmd::WxId(cmd::FileSave), "&Save\tCtrl+S");
    file->Insert(at++, cmd::WxId(cmd::FileSaveAs), "Save &As...");
    return bar;
}
