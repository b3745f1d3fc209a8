/*
 * Hosts the drawing canvas with its Frames, Colors and Properties panes and turns menu commands,
 * pane events and shortcut keys into changes of one drawing. The canvas model holds the tool, the
 * shown frame and the undo state, and the menu's update handlers read it afresh, so no second copy
 * has to be kept in step. The laser preview starts only through EnablePreview and only while
 * m_laserOutput is on. Pictures are decoded on a worker behind a progress window. Saving goes
 * through SaveTo or SaveAsIlda, which turn exceptions into error messages.
 */
#include "drawing/ui/DrawFrame.h"

#include <wx/accel.h>
#include <wx/aui/framemanager.h>
#include <wx/choicdlg.h>
#include <wx/choice.h>
#include <wx/cursor.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "core/AppConfiguration.h"
#include "core/PictureDecode.h"
#include "core/PictureHeader.h"
#include "core/RasterScale.h"
#include "output/ProjectorOutput.h"
#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/ChoiceDialogLayout.h"
#include "ui/Menus.h"
#include "ui/ShellPrompts.h"
#include "ui/WorkProgress.h"

namespace {

// In device-independent pixels; the constructor scales it with FromDIP.
constexpr int kRightPanesWidth = 360;

// The ILDA formats offered by Save as ILDA, in the order listed.
constexpr int kIldaFormats[] = {5, 4, 1, 0};
// Runs parallel to kIldaFormats: the dialog's index picks from both, so index 1 shows Format 4 and
// saves with 4. A new entry means changing both arrays and the limit of 4 in SaveAsIlda.
const wchar_t* const kIldaFormatNames[] = {L"Format 5: 2D, true colour", L"Format 4: 3D, true colour",
                                           L"Format 1: 2D, palette", L"Format 0: 3D, palette"};

// A label and its pattern are split by a bar, and the double bar ends the list.
std::wstring DrawingFilter() { return LoadStringResource(str::DrawingFiles) + L" (*.kvld)|*.kvld||"; }

// The command of the menu bar's item whose shortcut is the key, 0 when none.
int MenuShortcutCommand(wxMenuBar& bar, int modifiers, int keyCode)
{
    // A stack in place of recursion. The last menu pushed is taken first, so when two menus on the
    // bar carry the same shortcut, the one further right wins. Submenus are pushed and searched
    // once the present menu has given no match.
    std::vector<wxMenu*> pending;
    for (size_t m = 0; m < bar.GetMenuCount(); ++m) pending.push_back(bar.GetMenu(m));
    while (!pending.empty()) {
        wxMenu* menu = pending.back();
        pending.pop_back();
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSubMenu()) {
                pending.push_back(item->GetSubMenu());
                continue;
            }
            // GetAccel hands over a new entry that the caller must delete, or null for an item
            // without a shortcut. The wxMOD_ and wxACCEL_ flags share their bits (Alt 1, Ctrl 2,
            // Shift 4), so plain equality works: Ctrl+Shift+S has 6 and does not match the 2 of
            // Ctrl+S.
            const std::unique_ptr<wxAcceleratorEntry> shortcut(item->GetAccel());
            if (shortcut && shortcut->GetFlags() == modifiers && shortcut->GetKeyCode() == keyCode) return item->GetId();
        }
    }
    return 0;
}

void EnsureImageHandlers()
{
    // PNG stands for the whole set: the toolkit does not register it by default, so its absence
    // means the handlers were not added yet, and loading a second picture does not add them again.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
}

// The toolkit's decoder, for the formats not decoded straight to their kept size (BMP alone):
// the whole picture, then scaled. Runs on the loading worker (wxImage is no window); the handlers
// were added on the window's thread before.
RgbaRaster DecodeWithToolkit(std::span<const uint8_t> file, const PictureHeader& header, int keptWidth, int keptHeight,
                             PictureDecodeProgress& progress)
{
    // Only the decoder of the format the header showed: no other is tried on the bytes.
    if (header.format != PictureFormat::Bmp) throw PictureDecodeError("Not a BMP.");
    wxImage image;
    {
        wxMemoryInputStream stream(file.data(), file.size());
        wxLogNull quiet;  // a damaged picture is reported by the caller, not by the toolkit
        image.LoadFile(stream, wxBITMAP_TYPE_BMP);
    }
    // Nothing interrupts LoadFile, so a cancel pressed during it takes effect only here, before
    // the scaling.
    if (progress.Cancelled()) throw PictureDecodeCancelled();
    // IsOk comes first because the size can only be asked of a valid image. A decoded size that
    // differs from the header's is refused as a failed decode.
    if (!image.IsOk() || image.GetWidth() != static_cast<int>(header.width) || image.GetHeight() != static_cast<int>(header.height))
        throw PictureDecodeError("The toolkit's decoder failed.");
    // A mask marks transparent pixels by their colour. InitAlpha turns it into an alpha channel,
    // the only form of transparency handed to ScalePictureDown; without it the masked pixels would
    // lose their transparency. It must not be called on an image that already has alpha.
    if (image.HasMask() && !image.HasAlpha()) image.InitAlpha();
    progress.SetFraction(0.5);
    return ScalePictureDown(image.GetData(), image.HasAlpha() ? image.GetAlpha() : nullptr, image.GetWidth(), image.GetHeight(),
                            keptWidth, keptHeight);
}

}  // namespace

CDrawFrame::CDrawFrame(wxWindow* parent, IShellPrompts& prompts, std::unique_ptr<CDrawing> drawing, wxChoice* projectorCombo)
    : CKorvantelFrame(parent, res::DrawFrame), m_prompts(prompts), m_drawing(std::move(drawing)),
      m_preview(std::make_unique<CProjectorOutput>()), m_projectorCombo(projectorCombo)
{
    SetName("DrawFrame");
    if (!m_drawing) {
        m_drawing = std::make_unique<CDrawing>();
        m_drawing->AddFrame();
    }
    // A drawing file without frames still gets one to draw on.
    if (!m_drawing->fromIlda && m_drawing->frames.empty()) m_drawing->AddFrame();

    // The canvas and its model must exist before a frame is selected, since OnFrameSelected uses
    // them, and before BindCommands, whose handlers keep a reference to the model.
    m_canvas = new CDrawWnd(this, *this);
    m_canvas->Model().SetDrawing(m_drawing.get());
    m_framesPane = new CFramesPane(this, *this);
    m_colorsPane = new CColorsPane(this, *this);
    m_propertiesPane = new CPropertiesPane(this, *this);

    const wxSize client = parent ? parent->GetClientSize() : wxSize(1000, 700);
    SetSize(client);
    Panes().AddPane(m_canvas, wxAuiPaneInfo().Name("canvas").CenterPane().PaneBorder(false).MinSize(FromDIP(wxSize(200, 200))));
    // The Frames pane is as wide as its buttons need; the right-hand panes leave the property
    // values room beside the longest property names.
    const int framesWidth = std::max(133, m_framesPane->GetBestSize().x);
    const int rightWidth = FromDIP(kRightPanesWidth);
    Panes().AddPane(m_framesPane, wxAuiPaneInfo().Name("Frames").Caption("Frames").Left().BestSize(framesWidth, client.y)
                                      .MinSize(framesWidth, 100).CloseButton(false).Floatable(true).Resizable(true).Show());
    Panes().AddPane(m_colorsPane, wxAuiPaneInfo().Name("Colors").Caption("Colors").Right().Position(0)
                                      .BestSize(rightWidth, client.y / 2).MinSize(150, 150).CloseButton(false).Show());
    Panes().AddPane(m_propertiesPane, wxAuiPaneInfo().Name("Properties").Caption("Properties").Right().Position(1)
                                          .BestSize(rightWidth, client.y / 2).MinSize(150, 100).CloseButton(false).Show());
    Panes().Update();

    m_framesPane->SetFromIlda(m_drawing->fromIlda);
    if (m_drawing->fromIlda) {
        const int count = static_cast<int>(m_drawing->ildaFile.frames.size());
        m_framesPane->FillFrameList(count, 0);
        // An ILDA file without frames shows an empty canvas.
        if (count == 0) m_canvas->Model().ShowDrawingFrame(m_drawing->frames.front().get());
    } else {
        m_framesPane->FillFrameList(static_cast<int>(m_drawing->frames.size()), 0);
    }

    BindCommands();
    if (m_projectorCombo) {
        m_projectorCombo->Bind(wxEVT_CHOICE, &CDrawFrame::OnProjectorChanged, this);
        // A configuration that cannot be read is only logged, because drawing works without
        // projectors; EnablePreview returns early when the combo has no selection.
        try {
            FillProjectorCombo();
        } catch (const std::exception& e) {
            LogError(std::string("The drawing frame starts without projectors: ") + e.what());
        }
    }
}

CDrawFrame::~CDrawFrame()
{
    // Undoes the Bind of the constructor: the combo is handed in from outside and may still send
    // choices when this frame is gone.
    if (m_projectorCombo) m_projectorCombo->Unbind(wxEVT_CHOICE, &CDrawFrame::OnProjectorChanged, this);
    m_preview->Stop();
}

bool CDrawFrame::PreviewRunning() const { return m_preview->IsRunning(); }

int CDrawFrame::Mode() const { return DrawModeOfCanvasTool(m_canvas->Model().tool); }

wxMenuBar* CDrawFrame::CreateMenuBar()
{
    wxMenuBar* bar = CreateMainMenuBar();
    wxMenu* file = bar->GetMenu(0);
    // After New and Open: the drawing's own file commands.
    size_t at = 2;
    // Each insert uses the position and then raises it, so Close lands at 2, Save at 3, the two
    // Save as items at 4 and 5, the separator at 6, the background image at 7 and the zoom items
    // at 8 and 9. This relies on File being menu 0 with New and Open as its first two items.
    file->Insert(at++, cmd::WxId(cmd::FileClose), "&Close");
    file->Insert(at++, cmd::WxId(cmd::FileSave), "&Save\tCtrl+S");
    file->Insert(at++, cmd::WxId(cmd::SaveAsDrawing), wxString(LoadStringResource(cmd::SaveAsDrawing)));
    file->Insert(at++, cmd::WxId(cmd::SaveAsIlda), wxString(LoadStringResource(cmd::SaveAsIlda)));
    file->InsertSeparator(at++);
    file->Insert(at++, cmd::WxId(cmd::LoadBackgroundImage), wxString(LoadStringResource(cmd::LoadBackgroundImage)));
    file->Insert(at++, cmd::WxId(cmd::ZoomIn), wxString(LoadStringResource(cmd::ZoomIn)));
    file->Insert(at++, cmd::WxId(cmd::ZoomOut), wxString(LoadStringResource(cmd::ZoomOut)));
    auto* edit = new wxMenu;
    edit->Append(cmd::WxId(cmd::EditUndo), "Undo\tCtrl+Z");
    edit->Append(cmd::WxId(cmd::EditRedo), "Redo\tCtrl+Y");
    // Position 1 puts Edit right after File; from here the menu bar owns the menu.
    bar->Insert(1, edit, wxString(LoadStringResource(str::EditMenu)));
    return bar;
}

void CDrawFrame::BindCommands()
{
    auto command = [this](int id, std::function<void()> run, std::function<void(wxUpdateUIEvent&)> update) {
        // The handlers hold copies of run and update, because they are called long after
        // BindCommands has returned.
        Bind(wxEVT_MENU, [run](wxCommandEvent&) { run(); }, cmd::WxId(id));
        Bind(wxEVT_UPDATE_UI, [update](wxUpdateUIEvent& event) { update(event); }, cmd::WxId(id));
    };
    auto enabled = [](wxUpdateUIEvent& event) { event.Enable(true); };
    for (const int id : {cmd::DrawPointer, cmd::DrawRectangle, cmd::DrawCircle, cmd::DrawBezier, cmd::DrawPoint,
                         cmd::DrawColor, cmd::DrawLine, cmd::DrawCustomShape}) {
        // The result is used unchecked, so each id in the list above must be one that
        // DrawToolForCommand knows. The check mark compares modes read from the canvas, so it also
        // follows tool changes made elsewhere, as when loading a picture picks the image tool.
        const int mode = DrawToolForCommand(id)->mode;
        command(id, [this, id] { ChooseTool(id); }, [this, mode](wxUpdateUIEvent& event) {
            event.Enable(true);
            event.Check(Mode() == mode);
        });
    }
    CDrawCanvasModel& model = m_canvas->Model();
    command(cmd::DrawImage, [this, &model] {
        model.tool = canvastool::Image;
        // Brings back a hidden picture, and keeps the flag off when the canvas holds none.
        model.SetImageVisible(m_canvas->Image() != nullptr);
        model.SelectImageShape();
    }, [this, &model](wxUpdateUIEvent& event) {
        event.Check(Mode() == 8);
        event.Enable(model.ImageVisible());
    });
    command(cmd::DrawImageToggle, [&model] { model.SetImageVisible(!model.ImageVisible()); },
            [&model](wxUpdateUIEvent& event) {
                event.Check(model.ImageVisible());
                event.Enable(model.ImageLoaded());
            });
    command(cmd::LoadBackgroundImage, [this] { LoadBackgroundImage(); }, enabled);
    auto zoomUpdate = [&model](wxUpdateUIEvent& event) { event.Enable(model.ImageLoaded() && model.ImageVisible()); };
    command(cmd::ZoomIn, [this] { ZoomImage(true); }, zoomUpdate);
    command(cmd::ZoomOut, [this] { ZoomImage(false); }, zoomUpdate);
    command(cmd::EditUndo, [&model] { model.ApplyUndo(true); }, [&model](wxUpdateUIEvent& event) { event.Enable(model.CanUndo()); });
    command(cmd::EditRedo, [&model] { model.ApplyUndo(false); }, [&model](wxUpdateUIEvent& event) { event.Enable(model.CanRedo()); });
    command(cmd::LaserOutput, [this] { ToggleLaserOutput(); }, [this](wxUpdateUIEvent& event) {
        event.Enable(true);
        // Shows what the user switched on, even when no projector is chosen and nothing runs.
        event.Check(m_laserOutput);
    });
    command(cmd::FileSave, [this] { Save(); }, enabled);
    command(cmd::SaveAsDrawing, [this] { SaveAsDrawing(); }, enabled);
    command(cmd::SaveAsIlda, [this] { SaveAsIlda(); }, enabled);
    // The item stays greyed until m_hardwareDialog holds a function to call.
    command(cmd::HardwareConfiguration, [this] { OnHardwareConfiguration(); },
            [this](wxUpdateUIEvent& event) { event.Enable(static_cast<bool>(m_hardwareDialog)); });
    command(cmd::ProjectorList, [] {}, enabled);
}

void CDrawFrame::ShowError(const std::wstring& text)
{
    m_prompts.ShowMessage(this, text, LoadStringResource(str::ProductName), MessageIcon::Error);
}

// Tools and image ---------------------------------------------------------------------------------

void CDrawFrame::ChooseTool(int commandId)
{
    const auto choice = DrawToolForCommand(commandId);
    if (!choice) return;
    m_canvas->Model().tool = choice->canvasTool;
}

void CDrawFrame::LoadBackgroundImage()
{
    const std::vector<std::wstring> paths =
        m_prompts.ChooseFilesToOpen(this, LoadStringResource(cmd::LoadBackgroundImage),
                                    LoadStringResource(str::ImageFiles) + L" (*.*)|*.*||", L"");
    if (paths.empty()) return;
    EnsureImageHandlers();
    const std::filesystem::path path = PathFromWide(paths.front());
    // Decoded on a worker: the windows go on painting, and a picture that takes long shows the
    // progress window, whose Cancel leaves the image as it was.
    PictureDecodeProgress progress;
    // The work below fills this by reference on the worker; this function reads it only after
    // RunWithProgress has returned.
    BackgroundPicture picture;
    WorkProgressTask task;
    task.title = L"Background Image";
    task.text = L"Loading \"" + GetFileName(paths.front()) + L"\"...";
    task.name = kPictureLoadProgressName;
    task.work = [&] {
        try {
            picture = m_pictureLoader ? m_pictureLoader(path, progress) : LoadBackgroundPicture(path, progress, DecodeWithToolkit);
        } catch (const std::bad_alloc&) {
            // Both handlers start again from an empty picture, so a half-filled one cannot pass
            // the image check below. The bad_alloc handler must stand first, as that type is a
            // std::exception too and would otherwise lose its own message.
            picture = BackgroundPicture{};
            picture.refusal = L"There is not enough memory for the picture.";
        } catch (const std::exception& e) {
            LogError("Background image " + PathToUtf8(path) + ": " + e.what());
            picture = BackgroundPicture{};
            picture.refusal = BackgroundImageDecodeRefusal();
        }
    };
    task.progress = [&] { return progress.Fraction(); };
    task.cancel = [&] { progress.Cancel(); };
    RunWithProgress(wxGetTopLevelParent(this), task);
    // Must come before the check for a missing image, or cancelling could bring up the error
    // message.
    if (picture.cancelled) return;
    if (!picture.image) {
        ShowError(L"Unable to load image:  " + GetFileName(paths.front()) + L"\r\n" + picture.refusal);
        return;
    }
    CDrawCanvasModel& model = m_canvas->Model();
    m_canvas->SetImage(std::move(picture.image), picture.width, picture.height);
    model.tool = canvastool::Image;
    model.SetImageVisible(true);
    model.SelectImageShape();
}

void CDrawFrame::ZoomImage(bool in)
{
    CDrawCanvasModel& model = m_canvas->Model();
    if (!model.ImageLoaded() || !model.ImageVisible()) return;
    model.ZoomImage(in);
}

// Laser output ------------------------------------------------------------------------------------

void CDrawFrame::FillProjectorCombo()
{
    // Fetched before Clear: if the configuration throws, the combo keeps its old entries. Both
    // callers catch the exception.
    const auto configuration = CAppConfiguration::Instance();
    if (!m_projectorCombo) return;
    m_projectorCombo->Clear();
    for (const auto& projector : configuration->ProjectorConfigs) m_projectorCombo->Append(wxString(projector.Name));
    // SetSelection sends no choice event, so OnProjectorChanged does not run and a refill by
    // itself neither stops nor starts the output. Whatever was chosen before, the first projector
    // is selected now.
    if (m_projectorCombo->GetCount() > 0) m_projectorCombo->SetSelection(0);
}

void CDrawFrame::EnablePreview(bool on)
{
    // Both must be true for a start. A call with true while the switch is off falls through to
    // Stop, so callers need not ask for the switch themselves. A preview that already runs is left
    // alone, which is why changing the projector needs a Stop first.
    if (on && m_laserOutput) {
        if (m_preview->IsRunning() || !m_projectorCombo || m_projectorCombo->GetSelection() == wxNOT_FOUND) return;
        const std::wstring name = m_projectorCombo->GetStringSelection().ToStdWstring();
        if (name.empty()) return;
        try {
            m_preview->Start(name);
            // Sends the frame on show right after the start; otherwise the output would wait for
            // the next call of OnFrameToPreview.
            m_preview->SetFrame(m_canvas->Model().CurrentFrameToLaserFrame().points);
        } catch (const std::exception& e) {
            ShowError(Utf8ToWide(e.what()));
        }
        return;
    }
    m_preview->Stop();
}

void CDrawFrame::ToggleLaserOutput()
{
    m_laserOutput = !m_laserOutput;
    EnablePreview(m_laserOutput);
}

void CDrawFrame::OnProjectorChanged(wxCommandEvent& event)
{
    event.Skip();
    if (!m_preview->IsRunning()) return;
    // Needed because EnablePreview returns early while the preview runs. The restart then reads
    // the new name from the combo; with the preview off there is nothing to do, as the next start
    // reads it anyway.
    m_preview->Stop();
    EnablePreview(true);
}

void CDrawFrame::OnHardwareConfiguration()
{
    if (!m_hardwareDialog) return;
    // The output rests while the dialog is open and the list is rebuilt. Afterwards
    // EnablePreview(true) starts it only if the laser switch is on, and with the first projector,
    // since the refill drops the earlier choice.
    m_preview->Stop();
    m_hardwareDialog(this);
    try {
        FillProjectorCombo();
    } catch (const std::exception& e) {
        ShowError(Utf8ToWide(e.what()));
        return;
    }
    EnablePreview(true);
}

void CDrawFrame::OnFrameToPreview(const LaserFrame& frame) { m_preview->SetFrame(frame.points); }

// Panes -------------------------------------------------------------------------------------------

void CDrawFrame::OnSelectionChanged(CShape* shape)
{
    // The canvas is built before the Properties pane, so the check covers a selection change
    // reported in between.
    if (m_propertiesPane) m_propertiesPane->ShowShapeProperties(shape);
}

void CDrawFrame::OnColorPicked(uint32_t colorRef) { m_canvas->Model().currentColour = ColorRefToArgb(colorRef); }

void CDrawFrame::OnFrameSelected(int index)
{
    if (index < 0) return;
    const auto i = static_cast<size_t>(index);
    // The frames of an ILDA file live in ildaFile, so the index counts there; whichever is picked,
    // it is shown by way of the drawing's own first frame.
    if (m_drawing->fromIlda) {
        if (i < m_drawing->ildaFile.frames.size() && !m_drawing->frames.empty())
            m_canvas->Model().ShowIldaFrame(m_drawing->ildaFile.frames[i], m_drawing->frames.front().get());
    } else if (i < m_drawing->frames.size()) {
        m_canvas->Model().ShowDrawingFrame(m_drawing->frames[i].get());
    }
}

void CDrawFrame::OnNewFrame()
{
    if (m_drawing->fromIlda) return;
    m_drawing->AddFrame();
    m_drawing->modified = true;
    const int count = static_cast<int>(m_drawing->frames.size());
    // The new frame is the last one: with three frames before, the list is filled with 4 and
    // selects index 3.
    m_framesPane->FillFrameList(count, count - 1);
}

void CDrawFrame::OnFrameOperation(int operation, int index)
{
    // The frames of an ILDA file are not the drawing's frames: they are not edited.
    if (m_drawing->fromIlda || index < 0 || static_cast<size_t>(index) >= m_drawing->frames.size()) return;
    const auto i = static_cast<size_t>(index);
    // 0 moves the frame one place towards the front, 1 one place towards the end, 2 deletes it and
    // 3 copies it. An unknown number returns before the drawing is marked as modified.
    switch (operation) {
    case 0:
        if (i > 0) m_drawing->SwapFrames(i, i - 1);
        break;
    case 1: m_drawing->SwapFrames(i, i + 1); break;
    case 2:
        // The canvas and its undo records hold plain pointers to the frame and its shapes, so they
        // must let go before DeleteFrame destroys them: first stop showing the frame, then purge
        // it, then delete.
        if (m_canvas->Model().CurrentFrame() == m_drawing->frames[i].get()) m_canvas->Model().ShowDrawingFrame(nullptr);
        m_canvas->Model().PurgeFrame(m_drawing->frames[i].get());
        m_drawing->DeleteFrame(i);
        break;
    case 3: m_drawing->CopyFrame(i); break;
    default: return;
    }
    m_drawing->modified = true;
}

void CDrawFrame::OnPropertyChanged(const ShapePropertyItem& item, const PropertyValue& value)
{
    m_canvas->Model().OnPropertyChanged(item, value);
}

bool CDrawFrame::OnShortcutKey(int modifiers, int keyCode)
{
    // Alt+Backspace is the frame's second undo key, written in no menu.
    int command = modifiers == wxMOD_ALT && keyCode == WXK_BACK ? cmd::WxId(cmd::EditUndo) : 0;
    wxWindow* window = wxGetTopLevelParent(this);
    auto* frame = dynamic_cast<wxFrame*>(window);
    // The menu bar is searched only when the first test found nothing, so Alt+Backspace means undo
    // whatever the menus say.
    if (command == 0 && frame && frame->GetMenuBar()) command = MenuShortcutCommand(*frame->GetMenuBar(), modifiers, keyCode);
    if (command == 0) return false;
    wxWindow* target = window ? window : this;
    // As the menu does: a disabled command's shortcut does nothing.
    wxUpdateUIEvent update(command);
    update.SetEventObject(target);
    target->ProcessWindowEvent(update);
    // A command counts as disabled only if a handler called Enable(false); one that no handler
    // answers still runs. The result is true here as well, so Ctrl+Z with nothing to undo is a
    // handled key that does nothing.
    if (update.GetSetEnabled() && !update.GetEnabled()) return true;
    wxCommandEvent run(wxEVT_MENU, command);
    run.SetEventObject(target);
    target->ProcessWindowEvent(run);
    return true;
}

// Saving ------------------------------------------------------------------------------------------

bool CDrawFrame::SaveTo(const std::wstring& path)
{
    try {
        SaveDocument(*m_drawing, path);
        // The name and the saved state change only once SaveDocument has returned; if it throws,
        // the drawing keeps its old name and the caller gets false.
        m_drawing->name = GetFileName(path);
        DocumentSaved(path);
        return true;
    } catch (const std::exception& e) {
        ShowError(L"Unable to save file:  " + GetFileName(path) + L"\r\n" + Utf8ToWide(e.what()));
        return false;
    }
}

bool CDrawFrame::Save()
{
    // A drawing from an ILDA file asks for a new path even when it has one, so Save does not write
    // over the path it holds.
    if (m_drawing->filePath.empty() || m_drawing->fromIlda) return SaveAsDrawing();
    return SaveTo(m_drawing->filePath);
}

bool CDrawFrame::SaveAsDrawing()
{
    const auto path = m_prompts.ChooseFileToSave(this, LoadStringResource(cmd::SaveAsDrawing), DrawingFilter(), L"kvld");
    // A cancelled dialog counts as not saved, which matters to CancelClose, whose prompt runs
    // Save.
    if (!path) return false;
    if (!SaveTo(*path)) return false;
    // A drawing made from an ILDA file is a drawing file from now on.
    return true;
}

void CDrawFrame::SaveAsIlda()
{
    wxArrayString names;
    for (const wchar_t* name : kIldaFormatNames) names.Add(name);
    wxSingleChoiceDialog formatDialog(this, "ILDA format", wxString(LoadStringResource(cmd::SaveAsIlda)), names);
    ShowEveryChoice(formatDialog);
    formatDialog.SetSelection(0);
    if (m_prompts.RunModal(formatDialog) != wxID_OK) return;
    const int choice = formatDialog.GetSelection();
    if (choice < 0 || choice >= 4) return;
    const auto path = m_prompts.ChooseFileToSave(this, LoadStringResource(str::SaveIldaFileAs),
                                                 LoadStringResource(str::IldaFiles) + L" (*.ild)|*.ild||", L"ild");
    if (!path) return;
    try {
        SaveDrawingAsIlda(*m_drawing, *path, kIldaFormats[choice]);
        // The export is reported apart from DocumentSaved, and the drawing's name is left as it
        // was: the drawing itself has not been saved by this.
        OtherDocumentSaved(*path);
    } catch (const std::exception& e) {
        ShowError(L"Unable to save file:  " + GetFileName(*path) + L"\r\n" + Utf8ToWide(e.what()));
    }
    // Conversion rewrote end ids and may have reversed lists: show the frame as it is now.
    m_canvas->Refresh(false);
}

bool CDrawFrame::CancelClose()
{
    // An unmodified drawing closes without a question.
    if (!m_drawing->modified) return false;
    const std::wstring name = m_drawing->name.empty() ? LoadStringResource(str::Untitled) : m_drawing->name;
    // Save is passed as a callback so that the prompt learns how it went: false means a cancelled
    // file dialog or a failed write.
    return AskToSaveChanges(m_prompts, name, [this] { return Save(); });
}
