/*
 * Turns dialog input into projector settings and moves the projector list between a session and
 * the shared configuration. The free functions change only the object they are given. Other code
 * sees a change once Publish or Finish sends a whole list through PublishList. The session holds
 * two copies, m_working for edits and m_original for going back, and m_finished marks the point
 * after which the shared list is left alone.
 */
#include "hardware/ProjectorSettingsSession.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/AppConfiguration.h"
#include "core/TtlDeviceType.h"
#include "platform/Log.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

namespace projsettings {

int32_t ClampField(double value, int32_t min, int32_t max)
{
    // NaN passes through std::clamp unchanged, and converting it to an integer is undefined, so it
    // becomes the minimum. Clamping before the cast keeps huge and infinite values in range too.
    if (std::isnan(value)) return min;
    return static_cast<int32_t>(std::clamp(value, double(min), double(max)));
}

void SetMinPps(CProjectorConfiguration& projector, double typed)
{
    projector.MinPPS = ClampField(typed, kMinPps, kMaxPps);
    // With limits 12000 and 30000, typing 40000 as the minimum raises both to 40000.
    if (projector.MaxPPS < projector.MinPPS) projector.MaxPPS = projector.MinPPS;
}

void SetMaxPps(CProjectorConfiguration& projector, double typed)
{
    projector.MaxPPS = ClampField(typed, kMinPps, kMaxPps);
    if (projector.MaxPPS < projector.MinPPS) projector.MinPPS = projector.MaxPPS;
}

// Moves the origin to the middle and turns y upwards. The full rectangle 0, 0, 65535, 65535 gives
// a centre of (-0.5, -0.5) and a scale of 1 each way.
RegionScale ScaleOfRegion(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    RegionScale r;
    r.centerX = float(left) + float(right - left) / 2.0f - 32768.0f;
    r.centerY = 32767.0f - (float(top) + float(bottom - top) / 2.0f);
    // Single precision: the differences are exact in float, so one division rounds the quotient.
    r.xScale = static_cast<double>(float(right - left) / 65535.0f);
    r.yScale = static_cast<double>(float(bottom - top) / 65535.0f);
    return r;
}

void ApplyRegion(CProjectorConfiguration& projector, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const RegionScale r = ScaleOfRegion(left, top, right, bottom);
    projector.CenterX = r.centerX;
    projector.CenterY = r.centerY;
    projector.XScale = r.xScale;
    projector.YScale = r.yScale;
}

void ApplyRegion(CBlindSpot& spot, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const RegionScale r = ScaleOfRegion(left, top, right, bottom);
    spot.CenterX = r.centerX;
    spot.CenterY = r.centerY;
    spot.xScale = r.xScale;
    spot.yScale = r.yScale;
}

double GeometryOfPosition(int position) { return position / 100.0; }

int PositionOfGeometry(double field) { return static_cast<int>(field * 100.0); }

namespace {

// Returns a reference so that the setter can write through it.
uint8_t& Minimum(CProjectorConfiguration& p, ColorChannel c)
{
    return c == ColorChannel::Red ? p.RedMinimum : c == ColorChannel::Green ? p.GreenMinimum : p.BlueMinimum;
}

uint8_t& Maximum(CProjectorConfiguration& p, ColorChannel c)
{
    return c == ColorChannel::Red ? p.RedMaximum : c == ColorChannel::Green ? p.GreenMaximum : p.BlueMaximum;
}

}  // namespace

void SetMinimumLevel(CProjectorConfiguration& projector, ColorChannel channel, int position)
{
    // Clamped before narrowing, as a plain cast would wrap 256 round to 0.
    Minimum(projector, channel) = static_cast<uint8_t>(std::clamp(position, 0, 255));
    projector.UpdateColorScales();
}

void SetMaximumLevel(CProjectorConfiguration& projector, ColorChannel channel, int position)
{
    Maximum(projector, channel) = static_cast<uint8_t>(std::clamp(position, 0, 255));
    projector.UpdateColorScales();
}

std::wstring BlindSpotRowText(size_t number) { return LoadStringResource(str::BlindSpot) + L" #" + std::to_wstring(number); }

CBlindSpot NewBlindSpot() { return CBlindSpot(0.0f, 0.0f, 0.25, 0.25); }

}  // namespace projsettings

ProjectorSettingsSession::ProjectorSettingsSession()
{
    // Both copies are read from this one configuration, so they start out identical.
    const auto configuration = CAppConfiguration::Instance();
    m_original = configuration->ProjectorConfigs;
    m_working = configuration->ProjectorConfigs;
    PublishList(m_working, true);
}

ProjectorSettingsSession::~ProjectorSettingsSession()
{
    if (m_finished) return;
    // An exception leaving a destructor would end the program, so a failed restore is only logged.
    try {
        Finish(false);
    } catch (const std::exception& e) {
        LogError(std::string("Projector settings could not be restored: ") + e.what());
    }
}

// Sorts positions rather than projectors, so indices into m_working stay valid: names "b", "a",
// "c" give 1, 0, 2. Equal names keep their configured order.
std::vector<size_t> ProjectorSettingsSession::NameOrder() const
{
    std::vector<size_t> order(m_working.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return CompareNamesNoCase(std::wstring_view(m_working[a].Name), std::wstring_view(m_working[b].Name));
    });
    return order;
}

void ProjectorSettingsSession::PublishList(const std::vector<CProjectorConfiguration>& list, bool outlines)
{
    CAppConfiguration::Edit([&](CAppConfiguration& configuration) {
        configuration.ProjectorConfigs = list;
        // The flag is set on the configuration's copies, so the session's own lists keep the value
        // they had.
        for (CProjectorConfiguration& p : configuration.ProjectorConfigs) p.ShowBlindSpotOutlines = outlines;
    });
}

// The snapshot is built even after Finish, when the publishing step is skipped.
std::shared_ptr<const CProjectorConfiguration> ProjectorSettingsSession::Publish(size_t index)
{
    if (!m_finished) PublishList(m_working, true);
    CProjectorConfiguration settings = m_working.at(index);
    settings.ShowBlindSpotOutlines = true;
    return CProjectorConfiguration::MakeSnapshot(std::move(settings));
}

void ProjectorSettingsSession::Finish(bool keep)
{
    // Set before anything that can throw: if publishing or saving fails, the destructor must not
    // put the original projectors back.
    m_finished = true;
    PublishList(keep ? m_working : m_original, false);
    if (keep) CAppConfiguration::Instance()->Save();
}
