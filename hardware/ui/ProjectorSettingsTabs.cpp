/*
 * Builds three settings pages and ties their controls to one projector configuration at a time.
 * LoadProjector stores a borrowed pointer and fills the controls from it. A control event then
 * reaches a handler that reads the control, writes the matching field through that pointer and
 * calls m_changed. With a null pointer the handlers change nothing and report nothing. Loading is
 * not silent on two pages: the size page and the blind spot page call m_changed from inside
 * LoadProjector, when some controls may still show the previous projector, so the callback should
 * read the configuration and not the controls.
 */
#include "hardware/ui/ProjectorSettingsTabs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "hardware/ProjectorSettingsSession.h"
#include "ui/CustomControls.h"

using projsettings::ColorChannel;

namespace {

// Side of the square positioner on both pages that have one, in device-independent pixels; FromDIP
// scales it to the display.
constexpr int kPositionerSide = 220;

// Fills one row of a two-column grid, label first, then field, so the grid passed in must have two
// columns. The range set here is more than a display limit: OnNumber reads it back from the
// control and clamps the stored value to it.
CNumUpDown* AddNumber(wxWindow* parent, wxFlexGridSizer* grid, int id, const char* label, int min, int max, int step)
{
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* number = new CNumUpDown(parent, id, wxDefaultPosition, parent->FromDIP(wxSize(100, -1)));
    number->SetRange(min, max, step);
    grid->Add(number);
    return number;
}

}  // namespace

// changed is called without a check, so it must hold a callable; an empty std::function would
// throw on the first edit. The handlers are bound last, once all the controls they read exist.
CSizePositionOptimizationTab::CSizePositionOptimizationTab(wxWindow* parent, std::function<void()> changed)
    : wxPanel(parent), m_changed(std::move(changed))
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_positioner = new CScannerPositioner(this, kPositionerId, wxDefaultPosition, FromDIP(wxSize(kPositionerSide, kPositionerSide)));
    row->Add(m_positioner, 0, wxALL, 10);

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* blanking = new wxStaticBoxSizer(wxVERTICAL, this, "Blanking Optimization");
    m_enable = new wxCheckBox(blanking->GetStaticBox(), kEnableId, "Enable");
    blanking->Add(m_enable, 0, wxALL, 5);
    auto* grid = new wxFlexGridSizer(2, 5, 10);
    m_spacing = AddNumber(blanking->GetStaticBox(), grid, kSpacingId, "Blanked Point Spacing", 100, 33000, 100);
    m_lightHold = AddNumber(blanking->GetStaticBox(), grid, kLightHoldId, "Light Hold", 0, 50, 1);
    m_blankHold = AddNumber(blanking->GetStaticBox(), grid, kBlankHoldId, "Blank Hold", 0, 50, 1);
    blanking->Add(grid, 0, wxALL, 5);
    right->Add(blanking, 0, wxEXPAND | wxBOTTOM, 10);
    auto* rotation = new wxStaticBoxSizer(wxVERTICAL, this, "Rotation");
    m_rotation = new wxSlider(rotation->GetStaticBox(), kRotationId, 0, -150, 150, wxDefaultPosition, FromDIP(wxSize(260, -1)),
                              wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    m_rotation->SetTickFreq(10);
    rotation->Add(m_rotation, 0, wxEXPAND | wxALL, 5);
    right->Add(rotation, 0, wxEXPAND);
    row->Add(right, 1, wxALL, 10);
    SetSizer(row);

    Bind(EVT_POSITIONER_CHANGING, [this](wxCommandEvent&) { OnPositioner(); }, kPositionerId);
    // Bound without an id because one handler serves all three number fields; the event's id tells
    // OnNumber which one changed.
    Bind(EVT_NUMUPDOWN_CHANGED, [this](wxCommandEvent& e) { OnNumber(e.GetId()); });
    m_enable->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (!m_projector) return;
        m_projector->BlankingOptimizationEnabled = m_enable->GetValue();
        m_changed();
    });
    m_rotation->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnRotation(); });
    // A right click puts the thumb back to 0; the rotation follows when the bar is moved.
    m_rotation->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) { m_rotation->SetValue(0); });
}

// Returns null for an id that is not one of the three number fields. OnNumber relies on this to
// ignore such ids.
CNumUpDown* CSizePositionOptimizationTab::Number(int id) const
{
    return id == kSpacingId ? m_spacing : id == kLightHoldId ? m_lightHold : id == kBlankHoldId ? m_blankHold : nullptr;
}

// Unlike the image page, loading here can change the configuration: number fields outside their
// control's range are written back clamped. The rotation is only shown, and the stored angle stays
// as it is until the bar is moved.
void CSizePositionOptimizationTab::LoadProjector(CProjectorConfiguration* projector)
{
    // Must come before any control is set. The number fields notify while they are being filled,
    // and OnNumber would otherwise write the new projector's values into the previous one. The
    // pointer is not owned, so the configuration has to stay alive until another one, or null, is
    // loaded.
    m_projector = projector;
    m_positioner->Model().enabled = projector != nullptr;
    if (!projector) {
        m_positioner->Refresh();
        return;
    }
    m_positioner->SetRegion(projector->XScale, projector->YScale, projector->CenterX, projector->CenterY);
    m_enable->SetValue(projector->BlankingOptimizationEnabled);
    // Setting a number notifies this page, which stores it clamped to the control's range.
    m_spacing->SetValue(projector->BlankedPointSpacing);
    m_lightHold->SetValue(projector->LightBeforeBlank);
    m_blankHold->SetValue(projector->BlankAfterBlank);
    // Stores all three fields again whether or not SetValue sent a notification, so the clamping
    // does not depend on it. Each pass also calls m_changed, so one load reports at least three
    // changes.
    for (int id : {kSpacingId, kLightHoldId, kBlankHoldId}) OnNumber(id);
    m_rotation->SetValue(projector->GetRotationAngle());
}

// The positioner is loaded with scale and centre but read back as four edges; ApplyRegion turns
// the edges into the scale and centre fields of the configuration.
void CSizePositionOptimizationTab::OnPositioner()
{
    if (!m_projector) return;
    const ScannerPositionerModel& r = m_positioner->Model();
    projsettings::ApplyRegion(*m_projector, r.left, r.top, r.right, r.bottom);
    m_changed();
}

// Writes only the field that belongs to id. This matters during LoadProjector, where the spacing
// notifies before the two hold fields are filled: storing all three at that point would overwrite
// the new projector's holds with the old numbers on screen.
void CSizePositionOptimizationTab::OnNumber(int id)
{
    CNumUpDown* number = Number(id);
    if (!m_projector || !number) return;
    const NumUpDownModel& range = number->Model();
    // The limits come from the control, so AddNumber's arguments are the one place to change them.
    // With the spacing range of 100 to 33000, a stored 50 becomes 100 and 40000 becomes 33000.
    const int32_t value = projsettings::ClampField(number->Value(), int32_t(range.minimum), int32_t(range.maximum));
    if (id == kSpacingId) m_projector->BlankedPointSpacing = value;
    if (id == kLightHoldId) m_projector->LightBeforeBlank = value;
    if (id == kBlankHoldId) m_projector->BlankAfterBlank = value;
    m_changed();
}

void CSizePositionOptimizationTab::OnRotation()
{
    if (!m_projector) return;
    // SetRotation is skipped when the bar already stands at the current angle, but the change is
    // still reported below.
    if (m_rotation->GetValue() != m_projector->GetRotationAngle()) m_projector->SetRotation(m_rotation->GetValue());
    m_changed();
}

// The controls are children of the static boxes, not of the page itself. That works because
// command events travel up through the parents to the handlers bound here, and FindWindow searches
// nested children by id.
CImgCorrectionPwrControlTab::CImgCorrectionPwrControlTab(wxWindow* parent, std::function<void()> changed)
    : wxPanel(parent), m_changed(std::move(changed))
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* image = new wxStaticBoxSizer(wxHORIZONTAL, this, "Image Correction");
    auto* bars = new wxFlexGridSizer(2, 3, 10);
    const std::pair<int, const char*> geometry[] = {{kPitchId, "Pitch"}, {kYawId, "Yaw"}, {kHSkewId, "H Skew"}, {kVSkewId, "V Skew"}};
    for (const auto& [id, label] : geometry) {
        bars->Add(new wxStaticText(image->GetStaticBox(), wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* bar = new wxSlider(image->GetStaticBox(), id, 0, -25, 25, wxDefaultPosition, FromDIP(wxSize(200, -1)),
                                 wxSL_HORIZONTAL | wxSL_AUTOTICKS);
        bar->SetTickFreq(3);
        bars->Add(bar);
    }
    image->Add(bars, 0, wxALL, 5);
    auto* axes = new wxBoxSizer(wxVERTICAL);
    axes->Add(new wxCheckBox(image->GetStaticBox(), kInvertXId, "Invert X"), 0, wxBOTTOM, 5);
    axes->Add(new wxCheckBox(image->GetStaticBox(), kInvertYId, "Invert Y"), 0, wxBOTTOM, 5);
    axes->Add(new wxCheckBox(image->GetStaticBox(), kSwapId, "Swap X/Y"));
    image->Add(axes, 0, wxALL, 10);
    column->Add(image, 0, wxEXPAND | wxALL, 10);

    auto* power = new wxStaticBoxSizer(wxVERTICAL, this, "Laser Power Control");
    auto* grid = new wxFlexGridSizer(4, 5, 10);
    wxWindow* box = power->GetStaticBox();
    // Empty top left cell of the four-column grid. It pushes the headings to columns two to four,
    // above the controls of their colour.
    grid->AddSpacer(0);
    const std::pair<int, wxColour> headings[] = {{1168, wxColour(255, 0, 0)}, {1169, wxColour(50, 205, 50)}, {1170, wxColour(100, 149, 237)}};
    const char* const names[] = {"Red", "Green", "Blue"};
    for (size_t c = 0; c < 3; ++c) {
        auto* heading = new wxStaticText(box, headings[c].first, names[c], wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
        heading->SetBackgroundColour(headings[c].second);
        grid->Add(heading, 0, wxEXPAND);
    }
    // Adds a label and three controls, which fills exactly one row. The ids must be in the order
    // red, green, blue: LoadProjector and OnControl use the position in the id array as the colour
    // index.
    auto addRow = [&](const char* label, const std::array<int, 3>& ids, const std::function<wxWindow*(int)>& make) {
        grid->Add(new wxStaticText(box, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        for (int id : ids) grid->Add(make(id), 0, wxEXPAND);
    };
    const wxString modulations[] = {"Analog", "TTL"};
    const wxString colours[] = {"Red", "Green", "Blue"};
    addRow("Modulation", kModulationIds, [&](int id) { return new wxChoice(box, id, wxDefaultPosition, wxDefaultSize, 2, modulations); });
    addRow("Map To Laser", kMapIds, [&](int id) { return new wxChoice(box, id, wxDefaultPosition, wxDefaultSize, 3, colours); });
    addRow("Invert Blanking", kInvertBlankingIds, [&](int id) { return new wxCheckBox(box, id, ""); });
    // The range 0 to 255 is that of the uint8_t level fields, so every stored level has a position
    // on the bar.
    auto level = [&](int id) {
        auto* bar = new wxSlider(box, id, 0, 0, 255, wxDefaultPosition, FromDIP(wxSize(140, -1)), wxSL_HORIZONTAL | wxSL_AUTOTICKS);
        bar->SetTickFreq(20);
        return bar;
    };
    addRow("Minimum Level", kMinimumIds, level);
    addRow("Maximum Level", kMaximumIds, level);
    power->Add(grid, 0, wxALL, 5);
    column->Add(power, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(column);

    // One handler for all sliders, check boxes and choices on the page; a new control also needs a
    // branch in OnControl, or its events are dropped there.
    auto forward = [this](wxCommandEvent& e) { OnControl(e.GetId()); };
    Bind(wxEVT_SLIDER, forward);
    Bind(wxEVT_CHECKBOX, forward);
    Bind(wxEVT_CHOICE, forward);
}

// Only shows values and never calls m_changed: the wxWidgets setters used here send no command
// events. The geometry fields therefore keep their exact stored values until their bar is moved,
// even though a bar has only whole positions from -25 to 25.
void CImgCorrectionPwrControlTab::LoadProjector(CProjectorConfiguration* projector)
{
    m_projector = projector;
    if (!projector) return;
    auto bar = [this](int id) { return static_cast<wxSlider*>(FindWindow(id)); };
    auto box = [this](int id) { return static_cast<wxCheckBox*>(FindWindow(id)); };
    auto list = [this](int id) { return static_cast<wxChoice*>(FindWindow(id)); };
    bar(kPitchId)->SetValue(projsettings::PositionOfGeometry(projector->Pitch));
    bar(kYawId)->SetValue(projsettings::PositionOfGeometry(projector->Yaw));
    bar(kHSkewId)->SetValue(projsettings::PositionOfGeometry(projector->HSkew));
    bar(kVSkewId)->SetValue(projsettings::PositionOfGeometry(projector->VSkew));
    box(kInvertXId)->SetValue(projector->InvertX);
    box(kInvertYId)->SetValue(projector->InvertY);
    box(kSwapId)->SetValue(projector->SwapXY);
    const int32_t modulation[] = {projector->RedModulation, projector->GreenModulation, projector->BlueModulation};
    const int32_t map[] = {projector->RedMapColor, projector->GreenMapColor, projector->BlueMapColor};
    const bool invert[] = {projector->InvertRedBlanking, projector->InvertGreenBlanking, projector->InvertBlueBlanking};
    const uint8_t minimum[] = {projector->RedMinimum, projector->GreenMinimum, projector->BlueMinimum};
    const uint8_t maximum[] = {projector->RedMaximum, projector->GreenMaximum, projector->BlueMaximum};
    for (size_t c = 0; c < 3; ++c) {
        // A stored number without a row shows as no selection, for example modulation 2 or map
        // colour 3. It also stays in the configuration, because OnControl does not store
        // wxNOT_FOUND.
        list(kModulationIds[c])->SetSelection(modulation[c] >= 0 && modulation[c] < 2 ? modulation[c] : wxNOT_FOUND);
        list(kMapIds[c])->SetSelection(map[c] >= 0 && map[c] < 3 ? map[c] : wxNOT_FOUND);
        box(kInvertBlankingIds[c])->SetValue(invert[c]);
        bar(kMinimumIds[c])->SetValue(minimum[c]);
        bar(kMaximumIds[c])->SetValue(maximum[c]);
        // A TTL-modulated colour has no levels to set.
        bar(kMinimumIds[c])->Enable(modulation[c] != 1);
        bar(kMaximumIds[c])->Enable(modulation[c] != 1);
    }
}

// Ids outside the switch are looked up in the per-colour id arrays. An id that matches nothing, or
// a choice without a selection, returns before m_changed, so nothing is published for it.
void CImgCorrectionPwrControlTab::OnControl(int id)
{
    if (!m_projector) return;
    CProjectorConfiguration& p = *m_projector;
    wxWindow* control = FindWindow(id);
    if (!control) return;
    // These casts are unchecked, so each lambda may run only after id has been matched to a
    // control of that class. That is why they are lambdas and not values read up front.
    auto position = [&] { return static_cast<wxSlider*>(control)->GetValue(); };
    auto checked = [&] { return static_cast<wxCheckBox*>(control)->GetValue(); };
    auto row = [&] { return static_cast<wxChoice*>(control)->GetSelection(); };
    switch (id) {
    case kPitchId: p.Pitch = projsettings::GeometryOfPosition(position()); break;
    case kYawId: p.Yaw = projsettings::GeometryOfPosition(position()); break;
    case kHSkewId: p.HSkew = projsettings::GeometryOfPosition(position()); break;
    case kVSkewId: p.VSkew = projsettings::GeometryOfPosition(position()); break;
    case kInvertXId: p.InvertX = checked(); break;
    case kInvertYId: p.InvertY = checked(); break;
    case kSwapId: p.SwapXY = checked(); break;
    default: {
        int32_t* modulation[] = {&p.RedModulation, &p.GreenModulation, &p.BlueModulation};
        int32_t* map[] = {&p.RedMapColor, &p.GreenMapColor, &p.BlueMapColor};
        bool* invert[] = {&p.InvertRedBlanking, &p.InvertGreenBlanking, &p.InvertBlueBlanking};
        const ColorChannel channels[] = {ColorChannel::Red, ColorChannel::Green, ColorChannel::Blue};
        bool known = false;
        for (size_t c = 0; c < 3; ++c) {
            // The comma joins both assignments under the one condition, so known is set only when
            // a value was really stored.
            if (id == kModulationIds[c] && row() != wxNOT_FOUND) *modulation[c] = row(), known = true;
            if (id == kMapIds[c] && row() != wxNOT_FOUND) *map[c] = row(), known = true;
            if (id == kInvertBlankingIds[c]) *invert[c] = checked(), known = true;
            if (id == kMinimumIds[c]) projsettings::SetMinimumLevel(p, channels[c], position()), known = true;
            if (id == kMaximumIds[c]) projsettings::SetMaximumLevel(p, channels[c], position()), known = true;
        }
        if (!known) return;
    }
    }
    m_changed();
}

// Row i of the list stands for BlindSpots[i], and the handlers use the selected row directly as
// the index. Whatever adds, removes or reorders spots has to keep both in the same order.
CBlindSpotsTab::CBlindSpotsTab(wxWindow* parent, std::function<void()> changed) : wxPanel(parent), m_changed(std::move(changed))
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    m_enable = new wxCheckBox(this, kEnableId, "Enable Blind Spots");
    left->Add(m_enable, 0, wxBOTTOM, 10);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Blind Spots");
    m_list = new wxListBox(group->GetStaticBox(), kListId, wxDefaultPosition, FromDIP(wxSize(180, 160)));
    group->Add(m_list, 1, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* add = new wxButton(group->GetStaticBox(), kAddId, "Add");
    m_remove = new wxButton(group->GetStaticBox(), kRemoveId, "Remove");
    buttons->Add(add, 0, wxRIGHT, 5);
    buttons->Add(m_remove);
    group->Add(buttons, 0, wxALL, 5);
    left->Add(group, 1, wxEXPAND);
    row->Add(left, 0, wxEXPAND | wxALL, 10);
    m_positioner = new CScannerPositioner(this, kPositionerId, wxDefaultPosition, FromDIP(wxSize(kPositionerSide, kPositionerSide)));
    // Nothing is selected yet, so the positioner and the Remove button start disabled;
    // OnSelectionChanged enables them together once a row is selected.
    m_positioner->Model().enabled = false;
    row->Add(m_positioner, 0, wxALL, 10);
    SetSizer(row);

    m_enable->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnable(); });
    m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelectionChanged(); });
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); });
    Bind(EVT_POSITIONER_CHANGING, [this](wxCommandEvent&) { OnPositioner(); }, kPositionerId);
    m_remove->Enable(false);
}

void CBlindSpotsTab::LoadProjector(CProjectorConfiguration* projector)
{
    m_projector = projector;
    m_list->Clear();
    if (!projector) return;
    for (size_t i = 0; i < projector->BlindSpots.size(); ++i) m_list->Append(wxString(projsettings::BlindSpotRowText(i + 1)));
    if (!projector->BlindSpots.empty()) m_list->SetSelection(0);
    // Called by hand because SetSelection sends no event from code. It also runs for a projector
    // without blind spots, where it disables Remove and the positioner.
    OnSelectionChanged();
    m_enable->SetValue(projector->BlindSpotsEnabled);
}

// Brings Remove and the positioner in line with the selected row. It reports a change even though
// no field is edited, so merely selecting another spot, or loading a projector, runs the callback.
void CBlindSpotsTab::OnSelectionChanged()
{
    const int row = m_list->GetSelection();
    m_remove->Enable(row != wxNOT_FOUND);
    m_positioner->Model().enabled = row != wxNOT_FOUND;
    if (m_projector && row != wxNOT_FOUND && static_cast<size_t>(row) < m_projector->BlindSpots.size()) {
        const CBlindSpot& spot = m_projector->BlindSpots[static_cast<size_t>(row)];
        m_positioner->SetRegion(spot.xScale, spot.yScale, spot.CenterX, spot.CenterY);
    }
    m_positioner->Refresh();
    if (m_projector) m_changed();
}

void CBlindSpotsTab::OnAdd()
{
    if (!m_projector) return;
    m_projector->BlindSpots.push_back(projsettings::NewBlindSpot());
    // The count is read before the row is added, so with two rows the new text gets number 3.
    // Afterwards the count is 3 and row 2, the new one, is selected.
    m_list->Append(wxString(projsettings::BlindSpotRowText(m_list->GetCount() + 1)));
    m_list->SetSelection(static_cast<int>(m_list->GetCount()) - 1);
    OnSelectionChanged();
}

// The spot and its row are removed together to keep the indexes matched. The last remaining row is
// then selected, not the neighbour: removing row 0 of three leaves two rows and selects row 1.
void CBlindSpotsTab::OnRemove()
{
    const int row = m_list->GetSelection();
    if (!m_projector || row == wxNOT_FOUND || static_cast<size_t>(row) >= m_projector->BlindSpots.size()) return;
    m_projector->BlindSpots.erase(m_projector->BlindSpots.begin() + row);
    m_list->Delete(static_cast<unsigned>(row));
    // The rows keep their numbers until the projector is shown again.
    if (m_list->GetCount() > 0)
        m_list->SetSelection(static_cast<int>(m_list->GetCount()) - 1);
    else
        m_list->SetSelection(wxNOT_FOUND);
    // Needed after the removal because the positioner still shows the deleted spot. This loads the
    // newly selected one, or disables the positioner when the list is empty, and reports the
    // change.
    OnSelectionChanged();
}

// Writes the dragged region into the selected spot only. The row is checked against the vector as
// well as for wxNOT_FOUND, since it is used as an index.
void CBlindSpotsTab::OnPositioner()
{
    const int row = m_list->GetSelection();
    if (!m_projector || row == wxNOT_FOUND || static_cast<size_t>(row) >= m_projector->BlindSpots.size()) return;
    const ScannerPositionerModel& r = m_positioner->Model();
    projsettings::ApplyRegion(m_projector->BlindSpots[static_cast<size_t>(row)], r.left, r.top, r.right, r.bottom);
    m_changed();
}

// Switches the blind spots as a whole through one flag; the list and its regions are kept, so
// switching them on again brings back the same spots.
void CBlindSpotsTab::OnEnable()
{
    if (!m_projector) return;
    m_projector->BlindSpotsEnabled = m_enable->GetValue();
    m_changed();
}
