// Paths of text outlines as glyph layouts produce them: figures of points with a type per point
// (a figure's start, the end of a line, or the three points of a cubic Bezier), the last point
// of a closed figure flagged. Coordinates are floats in the units of the layout that made the
// path (em size 100 for text), y growing downward. Value types and pure functions, any thread.
#pragma once

#include <cstdint>
#include <vector>

struct PathPointF {
    float x = 0;
    float y = 0;

    bool operator==(const PathPointF&) const = default;
};

struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

enum class PathPointType : uint8_t {
    Start = 0,  // the first point of a figure
    Line = 1,   // the end of a line from the point before
    Cubic = 3,  // one of the three points (two controls, then the end) of a cubic Bezier
};
// Or-ed into the type of a figure's last point: the figure closes back to its start.
constexpr uint8_t kPathCloseFlag = 0x80;

inline PathPointType PointTypeOf(uint8_t type) { return static_cast<PathPointType>(type & ~kPathCloseFlag); }
inline bool ClosesFigure(uint8_t type) { return (type & kPathCloseFlag) != 0; }

struct TextPath {
    std::vector<PathPointF> points;
    std::vector<uint8_t> types;  // parallel to points

    void StartFigure(PathPointF p) { Add(p, PathPointType::Start); }
    void LineTo(PathPointF p) { Add(p, PathPointType::Line); }
    void CubicTo(PathPointF c1, PathPointF c2, PathPointF end);
    // Closes the open figure; a figure that already ends on its start drops that last point.
    void CloseFigure();
    // Appends other moved by (dx, dy).
    void Append(const TextPath& other, float dx, float dy);

    bool Empty() const { return points.empty(); }

private:
    void Add(PathPointF p, PathPointType type)
    {
        points.push_back(p);
        types.push_back(static_cast<uint8_t>(type));
    }
};

// The path with every cubic replaced by lines that stay within tolerance of the curve.
TextPath FlattenPath(const TextPath& path, float tolerance);

// The smallest rectangle holding every point (controls included); all zero for an empty path.
RectF PathBounds(const TextPath& path);

// Every point p becomes p * scale + (dx, dy).
void TransformPath(TextPath& path, float scale, float dx, float dy);
