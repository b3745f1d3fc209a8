// The document frame of a drawing: the canvas in the centre, the Frames pane on the left, Colors
// and Properties on the right. It owns the drawing, the background image and the preview output
// that shows the edited frame on the projector chosen in the main window's drawing toolbar while
// Laser Output is on. It answers the drawing toolbar and menu (tools, undo, redo, image, zoom,
// save, save as ILDA or drawing, laser output, hardware configuration) and asks to save a
// modified drawing before it is closed. UI thread; the preview output runs a thread of its own,
// stopped and joined before the frame goes, and a background image is loaded on a worker that
// has ended when Load Background Image returns.
#pragma once

#include <wx/choice.h>
#include <wx/weakref.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "drawing/Drawing.h"
#include "drawing/ui/DrawPanes.h"
#include "drawing/ui/DrawWnd.h"
#include "ui/KorvantelFrame.h"

class CProjectorOutput;
class IShellPrompts;
class wxMenuBar;

class CDrawFrame : public CKorvantelFrame, private IDrawWndOwner, private IDrawPaneOwner {
public:
    // drawing: the document to edit (null: a new drawing with one empty frame). projectorCombo:
    // the projector list of the main window's drawing toolbar (may be null).
    CDrawFrame(wxWindow* parent, IShellPrompts& prompts, std::unique_ptr<CDrawing> drawing, wxChoice* projectorCombo);
    ~CDrawFrame() override;

    // Asks whether to save a modified drawing: Yes saves (a failed or cancelled save keeps the
    // frame), No closes without saving, Cancel (or Escape) keeps the frame.
    bool CancelClose() override;

    // The menu of the drawing frame: the main window's commands plus the drawing's own.
    static wxMenuBar* CreateMenuBar();

    // The hardware configuration dialog; the command is disabled while none is set.
    void SetHardwareDialog(std::function<void(wxWindow* parent)> runDialog) { m_hardwareDialog = std::move(runDialog); }

    CDrawing& Drawing() { return *m_drawing; }
    CDrawWnd* Canvas() const { return m_canvas; }
    CFramesPane* FramesPane() const { return m_framesPane; }
    CColorsPane* ColorsPane() const { return m_colorsPane; }
    CPropertiesPane* PropertiesPane() const { return m_propertiesPane; }
    // The mode of the canvas's tool, whichever way it was chosen (a tool command, Load
    // Background Image, or the canvas itself going back to the pointer).
    int Mode() const;
    bool LaserOutputOn() const { return m_laserOutput; }
    bool PreviewRunning() const;

    // Commands (also reached through the menu and toolbar ids).
    void ChooseTool(int commandId);
    void ToggleLaserOutput();
    void EnablePreview(bool on);
    void FillProjectorCombo();
    bool Save();
    bool SaveAsDrawing();
    void SaveAsIlda();
    void LoadBackgroundImage();
    void ZoomImage(bool in);

    // The name of the progress window of a long Load Background Image.
    static constexpr char kPictureLoadProgressName[] = "BackgroundImageProgress";
    // Reads the picture Load Background Image chose, on a worker thread (tests: their own; empty:
    // LoadBackgroundPicture with the toolkit's decoders for the formats it leaves).
    using PictureLoader = std::function<BackgroundPicture(const std::filesystem::path&, PictureDecodeProgress&)>;
    void SetPictureLoader(PictureLoader loader) { m_pictureLoader = std::move(loader); }
    void OnHardwareConfiguration();

private:
    void OnFrameToPreview(const LaserFrame& frame) override;
    void OnSelectionChanged(CShape* shape) override;
    void OnColorPicked(uint32_t colorRef) override;
    void OnFrameSelected(int index) override;
    void OnNewFrame() override;
    void OnFrameOperation(int operation, int index) override;
    void OnPropertyChanged(const ShapePropertyItem& item, const PropertyValue& value) override;
    bool OnShortcutKey(int modifiers, int keyCode) override;

    void BindCommands();
    bool SaveTo(const std::wstring& path);
    void ShowError(const std::wstring& text);
    void OnProjectorChanged(wxCommandEvent& event);

    IShellPrompts& m_prompts;
    std::unique_ptr<CDrawing> m_drawing;
    std::unique_ptr<CProjectorOutput> m_preview;
    CDrawWnd* m_canvas = nullptr;
    CFramesPane* m_framesPane = nullptr;
    CColorsPane* m_colorsPane = nullptr;
    CPropertiesPane* m_propertiesPane = nullptr;
    wxWeakRef<wxChoice> m_projectorCombo;  // the main window's; it may go before this frame
    bool m_laserOutput = false;
    std::function<void(wxWindow*)> m_hardwareDialog;
    PictureLoader m_pictureLoader;
};
