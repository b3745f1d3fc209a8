// One projector's output settings: colour routing and limits, geometry (scale, centre, skew,
// keystone, rotation), blanking and blind spots, and the controller that drives it. Coordinates
// are laser units (int16 range, +y up); rotation is in tenths of a degree, counter-clockwise.
// Stored as the XML element "ProjectorConfiguration" of the configuration file. Output threads
// correct frames with an immutable snapshot (MakeSnapshot) that they load per frame; an editor
// copies the settings, changes the copy and publishes a new snapshot, never changing one that
// threads may hold. The derived values (colour scales, rotation sine, cosine and fit) are
// computed from the stored ones and cannot be written from outside.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DeviceConfiguration.h"
#include "core/DeviceController.h"
#include "core/LaserFrame.h"

class XmlReader;
class XmlWriter;

// A rectangle of the output field kept dark, in output coordinates after correction.
class CBlindSpot {
public:
    CBlindSpot() = default;
    CBlindSpot(float centerX, float centerY, double xScaleValue, double yScaleValue)
        : CenterX(centerX), CenterY(centerY), xScale(xScaleValue), yScale(yScaleValue)
    {
    }
    // The reader stands on a "BlindSpot" start tag; the element is consumed to its end.
    explicit CBlindSpot(XmlReader& reader);
    void WriteXml(XmlWriter& writer) const;

    // Bounds in laser units, rounded half away from zero and kept in the int16 range.
    int16_t Left() const;
    int16_t Right() const;
    int16_t Top() const;
    int16_t Bottom() const;

    // True when the segment (x0, y0)-(x1, y1) touches the rectangle.
    bool Intersects(int16_t x0, int16_t y0, int16_t x1, int16_t y1) const;

    float CenterX = 0;   // laser units
    float CenterY = 0;   // laser units
    double xScale = 0;   // width as a fraction of the field (1.0 = 65535 units)
    double yScale = 0;   // height as a fraction of the field
};

class CProjectorConfiguration : public CDeviceConfiguration {
public:
    CProjectorConfiguration() = default;
    // The reader stands on a "ProjectorConfiguration" start tag; the element is consumed to its
    // end tag. A malformed number throws the standard conversion error.
    explicit CProjectorConfiguration(XmlReader& reader);
    // A copy starts with the outline flag off; see operator=.
    CProjectorConfiguration(const CProjectorConfiguration& other);
    // Copies every stored setting and its own copy of the controller, recomputes the derived
    // colour scales and rotation values, and keeps this object's outline flag.
    CProjectorConfiguration& operator=(const CProjectorConfiguration& other);
    CProjectorConfiguration(CProjectorConfiguration&&) noexcept = default;
    CProjectorConfiguration& operator=(CProjectorConfiguration&&) noexcept = default;

    // Always the element "ProjectorConfiguration", with the controller whenever there is one.
    void WriteXml(XmlWriter& writer, std::wstring_view elementName = L"ProjectorConfiguration",
                  bool withController = true) const override;

    // An immutable snapshot of settings for output threads, its derived values computed from
    // the stored ones (whatever the copy's were).
    static std::shared_ptr<const CProjectorConfiguration> MakeSnapshot(CProjectorConfiguration settings);

    // Stores the angle (tenths of a degree) with its sine, cosine and fit factor.
    void SetRotation(int32_t angle);
    // Recomputes the three colour scales from the minimums and maximums.
    void UpdateColorScales();

    // Derived from the limits: (maximum - minimum) / 255.
    double GetRedScale() const { return RedScale; }
    double GetGreenScale() const { return GreenScale; }
    double GetBlueScale() const { return BlueScale; }
    int32_t GetRotationAngle() const { return RotationAngle; }  // tenths of a degree, counter-clockwise
    double GetRotationFit() const { return RotationFit; }
    double GetRotationSine() const { return RotationSine; }
    double GetRotationCosine() const { return RotationCosine; }

    // The points of frame corrected for this projector: colour mapping, geometry, inversion and
    // swap, blind spots (and their outlines while shown), rotation, rebuilt blanked travel.
    // The frame is not changed. Any thread, on settings that no thread changes (a snapshot).
    std::vector<LaserPoint> TransformFrame(const LaserFrame& frame) const;
    // The same for a point list, into result (cleared first). Reuses result's capacity and
    // per-thread working buffers: once warm it allocates nothing. points may be result.
    void TransformFrame(const std::vector<LaserPoint>& points, std::vector<LaserPoint>& result) const;

    // The steps of TransformFrame.
    // Appends one corrected point per input point: colour, geometry, inversion, swap, blind spots.
    void MapPoints(const std::vector<LaserPoint>& input, std::vector<LaserPoint>& output) const;
    uint32_t MapColor(uint32_t colour) const;
    int16_t CorrectX(int16_t x, int16_t y) const;
    int16_t CorrectY(int16_t x, int16_t y) const;
    // White outlines of the blind spots, starting with blanked travel from the last point.
    std::vector<LaserPoint> AddBlindSpotOutlines(const std::vector<LaserPoint>& points) const;
    // Lit stretches joined by straight blanked travel with dwell points, from and back to the
    // field's centre; the points unchanged when optimisation is off.
    std::vector<LaserPoint> OptimizeBlanking(const std::vector<LaserPoint>& points) const;

    uint8_t RedMinimum = 0;        // output level for input 0
    uint8_t GreenMinimum = 0;
    uint8_t BlueMinimum = 0;
    uint8_t RedMaximum = 255;      // output level for input 255
    uint8_t GreenMaximum = 255;
    uint8_t BlueMaximum = 255;
    std::unique_ptr<CProjectorController> Controller;  // none = not assigned
    int32_t RedMapColor = 0;       // output channel of the input red: 0 red, 1 green, 2 blue
    int32_t BlueMapColor = 2;
    int32_t GreenMapColor = 1;
    bool InvertX = false;
    bool InvertY = false;
    bool InvertRedBlanking = false;
    bool InvertGreenBlanking = false;
    bool InvertBlueBlanking = false;
    float CenterX = 0;             // laser units, added after scaling
    float CenterY = 0;
    int32_t LightBeforeBlank = 10;       // lit points held at the end of a lit stretch
    int32_t BlankAfterBlank = 10;        // blanked points held (plus one) before a lit stretch
    int32_t BlankedPointSpacing = 1000;  // laser units between inserted blanked travel points
    bool BlankingOptimizationEnabled = true;
    bool BlindSpotsEnabled = false;
    double XScale = 0.25;          // horizontal gain
    double YScale = 0.25;          // vertical gain
    int32_t MaxPPS = 15000;        // points per second
    int32_t MinPPS = 10000;        // points per second
    double HSkew = 0;              // shear of x along y
    double VSkew = 0;              // shear of y along x
    double Pitch = 0;              // keystone of x along y
    double Yaw = 0;                // keystone of y along x
    int32_t RedModulation = 0;     // 0 analog, 1 TTL
    int32_t GreenModulation = 0;
    int32_t BlueModulation = 0;
    bool SwapXY = false;
    std::wstring Name = L"Projector";  // the projector's key everywhere
    std::vector<CBlindSpot> BlindSpots;
    bool ShowBlindSpotOutlines = false;  // run time only, never stored

private:
    friend struct ProjectorConfigurationTestAccess;  // hostile derived values in tests

    void AppendBlindSpotOutlines(LaserPoint from, std::vector<LaserPoint>& out) const;
    // Rebuilds working (which may get one point appended) into out.
    void OptimizeBlankingInto(std::vector<LaserPoint>& working, std::vector<LaserPoint>& out) const;

    // Derived from the limits: (maximum - minimum) / 255.
    double RedScale = 1.0;
    double GreenScale = 1.0;
    double BlueScale = 1.0;
    int32_t RotationAngle = 0;     // tenths of a degree, positive counter-clockwise; set by SetRotation
    double RotationFit = 1.0;      // cos 45 deg / cos(45 deg - |angle|)
    double RotationSine = 0.0;
    double RotationCosine = 1.0;
};
