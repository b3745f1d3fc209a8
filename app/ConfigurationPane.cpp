/*
 * Shows one of four configuration windows beside a vertical toolbar. All four are created once and
 * share the same rectangle; ConfigurationPaneModel decides which is visible. A selection enters
 * through SetElement, which finds the element's kind, hands the element to the matching window and
 * then calls ShowWindows. The toolbar buttons change only the model's view before the same call,
 * and their enabled and pressed states are read from the model in the update handlers.
 */
#include "app/ConfigurationPane.h"

#include <wx/artprov.h>

#include "app/CuesConfigWnd.h"
#include "core/DmxDeviceDef.h"
#include "core/TtlDeviceType.h"
#include "model/Layer.h"
#include "platform/Text.h"
#include "model/TimedElement.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "timeline/TimelineController.h"
#include "timeline/TimelinePanel.h"
#include "timeline/ui/DmxConfigurationWnd.h"
#include "timeline/ui/EffectsConfigurationWnd.h"
#include "timeline/ui/TtlElementConfigurationWnd.h"
#include "ui/ShellPrompts.h"

namespace {

constexpr int kToolbarId = 0xE800;  // the class library's first toolbar id
constexpr int kCuesWindowId = 1;

// The pane's toolbar: a strip down its left edge, the button texts beside their pictures.
class CVerticalToolbar : public CDialogToolbar {
public:
    CVerticalToolbar(wxWindow* parent, wxWindowID id) : CDialogToolbar(parent, id)
    {
        SetWindowStyleFlag(wxAUI_TB_VERTICAL | wxAUI_TB_TEXT | wxAUI_TB_GRIPPER | wxAUI_TB_HORZ_LAYOUT);
        SetOrientation(wxVERTICAL);
    }
};

wxBitmap ToolBitmap(int command)
{
    const wxArtID art = command == cmd::ShowEffects ? wxART_LIST_VIEW : wxART_TIP;
    return wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(16, 16));
}

}  // namespace

CConfigurationPane::CConfigurationPane(wxWindow* parent, IShellPrompts& prompts, ICueTappingHost& host)
    : CNoContextMenuDockablePane(parent, wxID_ANY), m_prompts(prompts)
{
    SetName("Configuration");
    m_toolbar = new CVerticalToolbar(this, cmd::WxId(kToolbarId));
    m_toolbar->SetToolBitmapSize(FromDIP(wxSize(16, 16)));
    for (int command : {cmd::ShowEffects, cmd::ShowCues}) {
        m_toolbar->AddTool(cmd::WxId(command), wxString(CommandToolTip(command)), ToolBitmap(command), wxString(CommandToolTip(command)),
                           wxITEM_CHECK);
        m_toolbar->SetToolLongHelp(cmd::WxId(command), wxString(CommandPrompt(command)));
    }
    // Tools added to a wxAuiToolBar take their places only when it is realized, so this follows
    // the loop.
    m_toolbar->Realize();

    const long childStyle = wxCLIP_CHILDREN;
    m_effectsWnd = new CEffectsConfigurationWnd(this, prompts);
    m_dmxWnd = new CDmxConfigurationWnd(this, prompts);
    m_ttlWnd = new CTtlElementConfigurationWnd(this, prompts);
    // The flag is added to each window's existing style, which a plain assignment would wipe out.
    for (wxWindow* window : {static_cast<wxWindow*>(m_effectsWnd), static_cast<wxWindow*>(m_dmxWnd),
                             static_cast<wxWindow*>(m_ttlWnd)})
        window->SetWindowStyleFlag(window->GetWindowStyleFlag() | childStyle);
    m_cuesWnd = new CCuesConfigWnd(this, prompts, host, kCuesWindowId);
    // An empty effects window until the first selection.
    m_dmxWnd->Hide();
    m_ttlWnd->Hide();
    m_cuesWnd->Hide();

    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        PlaceWindows();
        // Lets the base classes handle the resize as well.
        event.Skip();
    });
    Bind(wxEVT_TOOL, [this](wxCommandEvent&) { ShowEffects(); }, cmd::WxId(cmd::ShowEffects));
    Bind(wxEVT_TOOL, [this](wxCommandEvent&) { ShowCues(); }, cmd::WxId(cmd::ShowCues));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        // In the Effects view this is pressed and disabled, in the Cues view released and enabled,
        // so the active view cannot be chosen again.
        const ToolButtonState state = m_model.EffectsButton();
        event.Enable(state.enabled);
        event.Check(state.pressed);
    }, cmd::WxId(cmd::ShowEffects));
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        const ToolButtonState state = m_model.CuesButton();
        event.Enable(state.enabled);
        event.Check(state.pressed);
    }, cmd::WxId(cmd::ShowCues));
}

CConfigurationPane::~CConfigurationPane() = default;

const std::vector<TtlDeviceType>& CConfigurationPane::TtlTypes()
{
    // Built once and never replaced, so references to the list hold for the pane's lifetime.
    if (!m_ttlTypes) m_ttlTypes = CreateTtlDeviceTypes();
    return *m_ttlTypes;
}

void CConfigurationPane::SetElement(uint64_t panelId, CEffect* effect, bool resetRow,
                                    const std::shared_ptr<CTimedElement>& element)
{
    // Shares ownership, so the element outlives its removal elsewhere for as long as it is the
    // pane's current one.
    m_element = element;
    const ElementConfigKind kind = ConfigKindOf(element.get());
    m_model.SetElementKind(kind);
    CTimelinePanel* panel = m_timeline ? m_timeline->PanelById(panelId) : nullptr;
    // The layer's device names the TTL type or DMX definition.
    const CLayer* layer = panel && panel->Layer() ? panel->Layer().get() : (element ? element->layer : nullptr);
    const std::wstring deviceId = layer ? layer->deviceID : std::wstring();

    // Only the window of the matching kind receives the element. For None no window is loaded, and
    // in the Effects view ShowWindows then hides them all.
    if (kind == ElementConfigKind::Effects) m_effectsWnd->SetElement(m_timeline, panel, effect, resetRow, element);
    if (kind == ElementConfigKind::Ttl) m_ttlWnd->SetElement(m_timeline, FindTtlDeviceType(TtlTypes(), deviceId), element);
    if (kind == ElementConfigKind::Dmx) {
        TtlTypes();
        DmxDeviceDef definition;
        try {
            // A failed load does not end the selection: after the message the code goes on with a
            // default definition, so the DMX window still gets the new element.
            definition = LoadDmxDeviceDefOrThrow(deviceId);
        } catch (const std::exception& e) {
            // A definition that cannot be read is said; the strip shows the default one.
            m_prompts.ShowMessage(this, LoadStringResource(str::UnableToLoadFile) + deviceId + L".dmx\r\n" + Utf8ToWide(e.what()),
                                  LoadStringResource(str::ProductName), MessageIcon::Error);
            definition = DmxDeviceDef{};
        }
        m_dmxWnd->SetElement(m_timeline, definition, element);
        m_dmxWnd->RecalcLayout();
    }
    // Comes after the loading above, so a window appears with the new element already set. In the
    // Cues view the cues window stays in front and the loaded one waits hidden.
    ShowWindows();
    Refresh();
}

uint32_t CConfigurationPane::CueColour() const { return m_cuesWnd->CueColour(); }

void CConfigurationPane::TappingStopped() { m_cuesWnd->TappingStopped(); }

void CConfigurationPane::ShowEffects()
{
    m_model.ShowEffects();
    ShowWindows();
}

void CConfigurationPane::ShowCues()
{
    // The model keeps the element kind, so going back to Effects shows the selected element's
    // window without another SetElement.
    m_model.ShowCues();
    ShowWindows();
}

void CConfigurationPane::ShowWindows()
{
    // At most one of the four comparisons holds; with None all the windows are hidden.
    const ConfigPaneWindow visible = m_model.Visible();
    m_effectsWnd->Show(visible == ConfigPaneWindow::Effects);
    m_ttlWnd->Show(visible == ConfigPaneWindow::Ttl);
    m_dmxWnd->Show(visible == ConfigPaneWindow::Dmx);
    m_cuesWnd->Show(visible == ConfigPaneWindow::Cues);
    m_toolbar->UpdateButtons();
}

void CConfigurationPane::PlaceWindows()
{
    const wxSize size = GetClientSize();
    // With no area yet there is nothing to place; a later size event comes back here.
    if (size.x <= 0 || size.y <= 0) return;
    // The toolbar never exceeds the pane: with a best width of 80 in a pane 50 wide it gets 50,
    // and the windows get max(0, 50 - 50) = 0.
    const int toolbarWidth = std::min(size.x, m_toolbar->GetBestSize().x);
    m_toolbar->SetSize(0, 0, toolbarWidth, size.y);
    const wxRect rest(toolbarWidth, 0, std::max(0, size.x - toolbarWidth), size.y);
    // Hidden windows are sized too, so ShowWindows can switch between them without a new layout.
    for (wxWindow* window : {static_cast<wxWindow*>(m_effectsWnd), static_cast<wxWindow*>(m_ttlWnd),
                             static_cast<wxWindow*>(m_cuesWnd), static_cast<wxWindow*>(m_dmxWnd)})
        window->SetSize(rest);
}
