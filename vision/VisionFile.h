// The vision document (".kvlv", xsi:type "Vision"): the capture source, the work type and the
// detection settings of every work type, kept as attributes of the root element. Kernel values
// are Gaussian kernel sizes in pixels, lengths count pixel points, the desktop region is in
// screen pixels. Lives on the UI thread; the vision frame copies what its worker needs.
#pragma once

#include <cstdint>
#include <string>

#include "model/KorvantelFile.h"

class CDocumentKinds;
class XmlReader;

enum class VisionWorkType : int32_t {
    Edges = 0,       // Canny edges traced into chains
    Contours = 1,    // threshold contours split at the border
    Spiral = 2,      // colour-sampling spiral
    Raster = 3,      // read from files only; never written; traced as Spiral
    Centerline = 4,  // adaptive threshold, thinning, chains
};

enum class VisionSourceType : int32_t {
    Camera = 0,   // camera 0
    Video = 1,    // the document's media file
    Image = 2,    // grabbed like Desktop; not offered by the user interface
    Desktop = 3,  // a rectangle of the screen
};

// left, top, right, bottom in screen pixels; empty when it has no area.
struct VisionRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
    bool operator==(const VisionRect&) const = default;
};

class CVisionFile : public CKorvantelFile {
public:
    CVisionFile() = default;
    // The reader stands on the root element (or one of its attributes). Number attributes that
    // are not numbers throw the platform parsers' errors ("invalid stoi argument", ...).
    explicit CVisionFile(XmlReader& reader);

    void WriteXml(XmlWriter& writer) const override;

    VisionWorkType workType = VisionWorkType::Edges;
    VisionSourceType sourceType = VisionSourceType::Camera;
    std::wstring mediaFile;
    int32_t edgeKern = 7;
    int32_t edgeLowThreshold = 60;
    double thresholdFactor = 2.5;  // Canny's high threshold = low x factor
    int32_t edgeMinLineLength = 10;
    int32_t contourKern = 7;
    int32_t contourLowThreshold = 128;
    int32_t contourMinLineLength = 10;
    int32_t centerlineKern = 7;
    int32_t centerlineThresholdKern = 11;  // adaptive-threshold block size, odd, >= 3
    double centerlineC = 5.0;              // adaptive-threshold constant
    bool centerlineInvert = false;
    int32_t centerlineMinLineLength = 10;
    int32_t spiralSpacing = 5;  // pixels
    int32_t spiralSize = 60;    // laser units per pixel
    int32_t onTime = 0;         // stored only
    int32_t offTime = 0;        // stored only
    VisionRect desktopRegion;
};

// Adds the vision kind (xsi:type "Vision") to the table of document kinds.
void RegisterVisionDocumentKinds(CDocumentKinds& kinds);
