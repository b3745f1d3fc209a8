/*
 * Lists the main window's toolbars as constant arrays of command ids and gathers them in one
 * table. MainToolbars hands out the whole table and FindToolbar searches it by id, while
 * IsCheckButton judges a command on its own, without the table. The spans and pointers given out
 * refer to static data, so they stay valid while the program runs.
 */
#include "resources/ToolbarTable.h"

#include "resources/CommandIds.h"

namespace {

using namespace cmd;

// No command id is 0, which leaves that value free to mark a gap between button groups.
constexpr int kBrowser[] = {FileOpen, 0, LaserOutput};
constexpr int kShow[] = {FileOpen, 0, Play, Pause, Stop, 0, LaserOutput, BlackOut};
constexpr int kProject[] = {FileOpen, FileSave, 0, Play, Pause, Stop, 0, LaserOutput, BlackOut};
constexpr int kPlaylist[] = {FileOpen, 0, Play, Pause, Stop, 0, LaserOutput};
constexpr int kDrawing[] = {FileOpen, EditUndo, EditRedo, 0, ProjectorList, LaserOutput, 0,
                            DrawPointer, DrawPoint, DrawRectangle, DrawLine, DrawCircle, DrawBezier,
                            DrawCustomShape, DrawColor, 0, DrawImageToggle, DrawImage};
constexpr int kInteractive[] = {FileOpen, 0, LaserOutput};
constexpr int kVision[] = {FileOpen, FileSave, 0, LaserOutput};

constexpr ToolbarSpec kToolbars[] = {
    {res::BrowserFrame, true, kBrowser},       {res::ShowFrame, false, kShow},
    {res::ProjectFrame, false, kProject},      {res::PlaylistFrame, false, kPlaylist},
    {res::DrawFrame, false, kDrawing},         {res::InteractiveFrame, false, kInteractive},
    {res::VisionFrame, false, kVision},
};

}  // namespace

std::span<const ToolbarSpec> MainToolbars() { return kToolbars; }

const ToolbarSpec* FindToolbar(int id)
{
    for (const ToolbarSpec& spec : kToolbars)
        if (spec.id == id) return &spec;
    return nullptr;
}

bool IsCheckButton(int command)
{
    switch (command) {
    case LaserOutput:
    case ScreenBlackOut:
    case RepeatShows:
    case DrawPointer:
    case DrawPoint:
    case DrawRectangle:
    case DrawLine:
    case DrawCircle:
    case DrawBezier:
    case DrawCustomShape:
    case DrawColor:
    case DrawImageToggle:
    case DrawImage: return true;
    // BlackOut ends here as a plain push button; ScreenBlackOut above is a different command.
    default: return false;
    }
}
