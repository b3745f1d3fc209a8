// The drawing frame's three panes: Frames (the list of the drawing's frames with New, Move Up,
// Move Down, Delete and Copy), Colors (a palette of swatches that picks the drawing colour) and
// Properties (the selected shape's property rows in a wxPropertyGrid). They talk to the frame
// only through IDrawPaneOwner. UI thread.
#pragma once

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>

#include <vector>

#include "drawing/PaneRules.h"
#include "drawing/Shape.h"
#include "ui/PaneAdapters.h"

class wxPGProperty;
class wxPropertyGrid;
class wxPropertyGridEvent;

class IDrawPaneOwner {
public:
    // Colors: a swatch was picked (0x00BBGGRR).
    virtual void OnColorPicked(uint32_t colorRef) = 0;
    // Frames: show frame index; append a frame; 0 up, 1 down, 2 delete, 3 copy frame index.
    virtual void OnFrameSelected(int index) = 0;
    virtual void OnNewFrame() = 0;
    virtual void OnFrameOperation(int operation, int index) = 0;
    // Properties: a row was edited.
    virtual void OnPropertyChanged(const ShapePropertyItem& item, const PropertyValue& value) = 0;
    // Properties: a key with Ctrl or Alt pressed on the grid itself (wxMOD_* modifiers, the
    // key-down code). True when it is one of the frame's shortcuts, whose command then ran.
    virtual bool OnShortcutKey(int modifiers, int keyCode) = 0;

protected:
    ~IDrawPaneOwner() = default;
};

class CFramesPane : public wxPanel {
public:
    static constexpr int kListId = 1246;

    CFramesPane(wxWindow* parent, IDrawPaneOwner& owner);

    void SetFromIlda(bool fromIlda) { m_rules.fromIlda = fromIlda; }
    // count entries "Frame n", the given one selected and shown.
    void FillFrameList(int count, int selection);
    wxListBox* List() const { return m_list; }
    wxAuiToolBar* Toolbar() const { return m_toolbar; }
    FramesPaneRules Rules() const;
    // The pane's commands, as the toolbar gives them.
    void RunCommand(int commandId);

private:
    void OnSelChange(wxCommandEvent& event);
    void OnUpdate(wxUpdateUIEvent& event);

    IDrawPaneOwner& m_owner;
    wxListBox* m_list;
    CPaneToolBar* m_toolbar;
    FramesPaneRules m_rules;
};

class CColorsPane : public wxPanel {
public:
    static constexpr int kPaletteComboId = 1268;

    CColorsPane(wxWindow* parent, IDrawPaneOwner& owner);

    CColorsPaneModel& Model() { return m_model; }
    wxChoice* PaletteCombo() const { return m_combo; }
    // A left press at client point (x, y).
    void PressAt(int x, int y);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void LayoutGrid();

    IDrawPaneOwner& m_owner;
    CColorsPaneModel m_model;
    wxChoice* m_combo;
    wxScrollBar* m_scroll;
};

class CPropertiesPane : public wxPanel {
public:
    static constexpr int kGridId = 10;

    CPropertiesPane(wxWindow* parent, IDrawPaneOwner& owner);
    ~CPropertiesPane() override;

    // The rows of the shape (none for null). Inside the grid's own change event the rebuild
    // waits until the event is over.
    void ShowShapeProperties(CShape* shape);
    wxPropertyGrid* Grid() const { return m_grid; }
    CShape* Shape() const { return m_shape; }

private:
    // What a shown row was made from: the rows of a shape keep their order and kinds while
    // their values change.
    struct ShownRow {
        wxPGProperty* property;
        const ShapePropertyItem* item;
        PropertyKind kind;
    };

    void Rebuild();
    // The shown rows take the shape's values in place, so that a row's open editor stays open
    // across its own edits; rows of another layout are built anew.
    void UpdateValues();
    void OnChanged(wxPropertyGridEvent& event);
    void OnKey(wxKeyEvent& event);

    IDrawPaneOwner& m_owner;
    wxPropertyGrid* m_grid;
    CShape* m_shape = nullptr;
    std::vector<ShownRow> m_rows;  // the grid's rows in the order of the shape's rows
    bool m_inChange = false;
    bool m_rebuildPending = false;
    bool m_updatePending = false;
};
