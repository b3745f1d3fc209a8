// What the projector settings dialog edits: a working copy of every configured projector,
// published as a new configuration snapshot after each change (output threads never see a
// setting change under them), with the blind-spot outlines shown while the dialog is open.
// Cancel publishes the projectors as they were when the session began; OK publishes the working
// copies and saves the configuration file. Also the rules of the dialog's fields: point-rate
// limits, clamped number fields, the positioner rectangle, level bars and blind spots. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ProjectorConfiguration.h"

namespace projsettings {

inline constexpr int32_t kMinPps = 1000;
inline constexpr int32_t kMaxPps = 60000;
inline constexpr int32_t kPpsStep = 100;

// A number field: the value clamped to min..max and truncated to an int.
int32_t ClampField(double value, int32_t min, int32_t max);

// Stores a typed Min. PPS / Max. PPS (clamped) and keeps MinPPS <= MaxPPS by moving the other
// limit to the same value.
void SetMinPps(CProjectorConfiguration& projector, double typed);
void SetMaxPps(CProjectorConfiguration& projector, double typed);

// A rectangle of the positioner (0..65535 each way, +y down) as scale and centre.
struct RegionScale {
    float centerX = 0;
    float centerY = 0;
    double xScale = 0;
    double yScale = 0;
};
RegionScale ScaleOfRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);
void ApplyRegion(CProjectorConfiguration& projector, int32_t left, int32_t top, int32_t right, int32_t bottom);
void ApplyRegion(CBlindSpot& spot, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Keystone and skew bars: field = position / 100; the bar shows field x 100, truncated.
double GeometryOfPosition(int position);
int PositionOfGeometry(double field);

enum class ColorChannel { Red, Green, Blue };
// A level bar moved: the byte is stored and the channel's colour scale recomputed.
void SetMinimumLevel(CProjectorConfiguration& projector, ColorChannel channel, int position);
void SetMaximumLevel(CProjectorConfiguration& projector, ColorChannel channel, int position);

// Row texts of the blind-spots list: "Blind Spot #n".
std::wstring BlindSpotRowText(size_t number);
// A new blind spot: centre (0, 0), a quarter of the field each way.
CBlindSpot NewBlindSpot();

}  // namespace projsettings

class ProjectorSettingsSession {
public:
    // Copies the configured projectors and publishes them with their outlines shown. Throws
    // InstanceNotSetError ("Instance not set.") without a configuration.
    ProjectorSettingsSession();
    // Publishes the original projectors (outlines off) unless Finish ran.
    ~ProjectorSettingsSession();
    ProjectorSettingsSession(const ProjectorSettingsSession&) = delete;
    ProjectorSettingsSession& operator=(const ProjectorSettingsSession&) = delete;

    size_t Count() const { return m_working.size(); }
    // Working positions in the order of the projectors' names (the dialog's list order).
    std::vector<size_t> NameOrder() const;
    CProjectorConfiguration& Projector(size_t index) { return m_working.at(index); }

    // Publishes the working copies as the configuration's projectors (outlines shown); the
    // returned snapshot is the settings of projector index to correct a test frame with. After
    // Finish the configuration stays as OK or Cancel left it: a change that comes late (a number
    // whose entry ended as the dialog closed) is not published.
    std::shared_ptr<const CProjectorConfiguration> Publish(size_t index);
    // OK: publishes the working copies with outlines off and writes the configuration file;
    // passes on the save's error (the published settings stay). Cancel: publishes the projectors
    // as they were at the start, outlines off. Nothing is written on Cancel.
    void Finish(bool keep);

private:
    void PublishList(const std::vector<CProjectorConfiguration>& list, bool outlines);

    std::vector<CProjectorConfiguration> m_original;
    std::vector<CProjectorConfiguration> m_working;
    bool m_finished = false;
};
