// Numeric ids of the program's commands, menus, toolbars and strings. Commands keep these
// numbers everywhere (menus, toolbars, event tables), so a handler written for one id answers
// the menu item and the toolbar button alike. Constants only; any thread.
#pragma once

namespace cmd {

// File
inline constexpr int FileOpen = 57601;
inline constexpr int FileClose = 57602;
inline constexpr int FileSave = 57603;
inline constexpr int FileSaveAs = 57604;
inline constexpr int RecentFileFirst = 57616;
inline constexpr int RecentFileLast = 57631;
inline constexpr int EditCopy = 57634;
inline constexpr int EditCut = 57635;
inline constexpr int EditPaste = 57637;
inline constexpr int EditUndo = 57643;
inline constexpr int EditRedo = 57644;
inline constexpr int AppAbout = 57664;
inline constexpr int AppExit = 57665;

// File > New
inline constexpr int NewProject = 40015;
inline constexpr int NewVision = 40037;
inline constexpr int NewInteractiveDesk = 40063;
inline constexpr int NewPlaylist = 40069;
inline constexpr int NewDrawing = 40097;

// Settings
inline constexpr int HardwareConfiguration = 40000;
inline constexpr int ProjectorSettings = 40001;
inline constexpr int ScreenBlackOut = 40051;
inline constexpr int RepeatShows = 40053;
inline constexpr int Identify = 40095;
inline constexpr int VideoOutputFirst = 40109;  // Monitor 1
inline constexpr int VideoOutputLast = 40113;   // Monitor 5
inline constexpr int LaserOutput = 40119;

// Recording (vision)
inline constexpr int RecordingStart = 40135;
inline constexpr int RecordingStop = 40136;

// Tools
inline constexpr int MergeIldaFiles = 40045;
inline constexpr int DmxDeviceBuilder = 40065;

// Document toolbars
inline constexpr int Play = 40042;
inline constexpr int Stop = 40043;
inline constexpr int Pause = 40107;
inline constexpr int BlackOut = 40115;
inline constexpr int DeviceAssignments = 40044;  // project and show frames
inline constexpr int ProjectorList = 40078;
inline constexpr int DrawPointer = 40098;
inline constexpr int DrawPoint = 40099;
inline constexpr int DrawRectangle = 40100;
inline constexpr int DrawLine = 40101;
inline constexpr int DrawCircle = 40102;
inline constexpr int DrawBezier = 40103;
inline constexpr int DrawCustomShape = 40030;
inline constexpr int DrawColor = 40104;
inline constexpr int DrawImageToggle = 40105;
inline constexpr int DrawImage = 40023;

// Drawing frame menu
inline constexpr int LoadBackgroundImage = 40076;
inline constexpr int ZoomIn = 40041;
inline constexpr int ZoomOut = 40033;
inline constexpr int SaveAsIlda = 40079;
inline constexpr int SaveAsDrawing = 40080;

// Frames pane toolbar (resource 419)
inline constexpr int FrameNew = 40077;
inline constexpr int FrameMoveUp = 40071;
inline constexpr int FrameMoveDown = 40072;
inline constexpr int FrameDelete = 40073;
inline constexpr int FrameCopy = 40074;

// Configuration pane toolbar (resource 396) and its cues window
inline constexpr int ShowEffects = 40120;
inline constexpr int ShowCues = 40121;
inline constexpr int CueStart = 40122;
inline constexpr int CueColour = 40123;

// Visual styles 205 to 219
inline constexpr int AppLookFirst = 205;
inline constexpr int AppLookLast = 219;
inline constexpr int AppLookDefault = 219;

// wxWidgets takes menu and tool ids below 0x7FFF only. Commands above that are moved down by
// a fixed offset where they meet the toolkit (menus, toolbars, event tables) and keep their
// numbers everywhere else; no command lies in the range they are moved into.
inline constexpr int kWxIdOffset = 30000;
constexpr int WxId(int command) { return command >= 0x7FFF ? command - kWxIdOffset : command; }

}  // namespace cmd

// Resource ids of the frame kinds: menu, toolbar and frame resource share the number.
namespace res {

inline constexpr int BrowserFrame = 316;  // also the main window's menu and toolbar
inline constexpr int ShowFrame = 311;
inline constexpr int ProjectFrame = 130;
inline constexpr int PlaylistFrame = 313;
inline constexpr int DrawFrame = 314;
inline constexpr int InteractiveFrame = 336;
inline constexpr int VisionFrame = 425;

}  // namespace res

// String resources used by name in the code.
namespace str {

inline constexpr unsigned EditMenu = 10400;
inline constexpr unsigned ProductName = 40117;  // caption of the program's message boxes
inline constexpr unsigned ShowTime = 10517;
inline constexpr unsigned IldaFiles = 10447;
inline constexpr unsigned SaveIldaFileAs = 10475;
inline constexpr unsigned SelectIldaFilesToMerge = 10477;
inline constexpr unsigned Untitled = 10485;
inline constexpr unsigned KorvantelProject = 10479;
inline constexpr unsigned KorvantelDrawing = 10541;
inline constexpr unsigned KorvantelShow = 10522;
inline constexpr unsigned DrawingFiles = 10537;
inline constexpr unsigned ImageFiles = 10558;
inline constexpr unsigned PropertyColumn = 10560;
inline constexpr unsigned ValueColumn = 10561;
inline constexpr unsigned KorvantelPlaylist = 10542;
inline constexpr unsigned KorvantelVision = 10543;
inline constexpr unsigned InteractiveDesk = 10395;
inline constexpr unsigned DmxElement = 10435;     // kind name of DMX elements
inline constexpr unsigned MainProjector = 10457;  // projector of a new project's layers
inline constexpr unsigned Rendering = 10469;      // text of a strip placeholder
inline constexpr unsigned DeviceName = 10433;
inline constexpr unsigned DmxDeviceBuilder = 10434;
inline constexpr unsigned EnterUniqueDeviceName = 10438;
inline constexpr unsigned EnterUniqueProjectorName = 10439;
inline constexpr unsigned NotAssigned = 10462;
inline constexpr unsigned AssignedTo = 10536;
inline constexpr unsigned UserCatalog = 10478;
inline constexpr unsigned KorvantelCatalog = 10480;
inline constexpr unsigned BlindSpot = 10490;
inline constexpr unsigned Controller = 10491;
inline constexpr unsigned ConfirmDeleteTestFrame = 10492;
inline constexpr unsigned UnableToLoadFile = 10495;
inline constexpr unsigned NoController = 10499;
inline constexpr unsigned Ready = 10502;
inline constexpr unsigned NotReady = 10503;
inline constexpr unsigned TestFrameNotRemoved = 10504;
inline constexpr unsigned TestFrameExists = 10505;
inline constexpr unsigned TestFrameNotCopied = 10508;
inline constexpr unsigned EnterProjectorNameForLayers = 10534;
inline constexpr unsigned ControlledBy = 10562;

}  // namespace str
