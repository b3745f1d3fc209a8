// Vertex building of the laser preview: a frame of LaserPoints becomes the lines and dots of the
// flat view (window pixels, y down, pixel centres on whole numbers) or the beam triangles, beam
// lines and screen lines of the 3D views (world units: laser units, projector at z 327680, the
// audience side at z -32768). Colours are RGBA bytes with the alpha of the view. The buffers are
// sized once for the views' limits (10000 points in 2D, 10000 point pairs in 3D) and refilled
// without allocating. Pure; one thread at a time per buffer.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/LaserFrame.h"

// A transformed vertex of the flat view: pixel position, z 0, rhw 1; 20 bytes.
struct ViewerVertex2D {
    float x = 0, y = 0, z = 0, rhw = 1;
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A world vertex of the beam views; 16 bytes.
struct ViewerVertex3D {
    float x = 0, y = 0, z = 0;
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

static_assert(sizeof(ViewerVertex2D) == 20 && sizeof(ViewerVertex3D) == 16);

inline constexpr int kViewerMaxPoints2D = 10000;  // points drawn flat
inline constexpr int kViewerMaxPairs3D = 10000;   // point pairs drawn as beams
inline constexpr int kViewerVertices2D = 30000;   // 10000 lines of two vertices, 10000 dots
inline constexpr int kViewerVertices3D = 70000;   // 10000 triangles, 10000 beam lines, 10000 screen lines

inline constexpr float kProjectorZ = 327680.0f;
inline constexpr float kBeamEndZ = -32768.0f;
inline constexpr float kScreenZ = 65535.0f;
inline constexpr uint8_t kBeamSourceAlpha = 0x60;
inline constexpr uint8_t kBeamEndAlpha = 0x10;

class ViewerVertices2D {
public:
    ViewerVertices2D() : m_vertices(kViewerVertices2D) {}

    // Lines: two vertices each, in the first 20000 vertices.
    std::span<const ViewerVertex2D> Lines() const { return {m_vertices.data(), m_lineVertices}; }
    // Dots: one vertex each, from vertex 20000.
    std::span<const ViewerVertex2D> Dots() const { return {m_vertices.data() + kDotsAt, m_dots}; }

    static constexpr size_t kDotsAt = 2 * kViewerMaxPoints2D;

private:
    friend void BuildVertices2D(std::span<const LaserPoint>, int, int, ViewerVertices2D&);
    std::vector<ViewerVertex2D> m_vertices;
    size_t m_lineVertices = 0;
    size_t m_dots = 0;
};

class ViewerVertices3D {
public:
    ViewerVertices3D() : m_vertices(kViewerVertices3D) {}

    std::span<const ViewerVertex3D> Triangles() const { return {m_vertices.data(), m_triangleVertices}; }
    std::span<const ViewerVertex3D> BeamLines() const { return {m_vertices.data() + kBeamLinesAt, m_beamLineVertices}; }
    std::span<const ViewerVertex3D> ScreenLines() const { return {m_vertices.data() + kScreenLinesAt, m_screenLineVertices}; }

    static constexpr size_t kBeamLinesAt = 3 * kViewerMaxPairs3D;
    static constexpr size_t kScreenLinesAt = kBeamLinesAt + 2 * kViewerMaxPairs3D;

private:
    friend void BuildVertices3D(std::span<const LaserPoint>, bool, ViewerVertices3D&);
    std::vector<ViewerVertex3D> m_vertices;
    size_t m_triangleVertices = 0;
    size_t m_beamLineVertices = 0;
    size_t m_screenLineVertices = 0;
};

// The flat view in a window of width x height pixels: the scan field is the largest centred
// square, x -32768 on the centre of its first column and +32767 on that of its last (y alike,
// +32767 on the top row); each lit point draws a line from the point before it, or a dot when both lie on the
// same x and y. Point 0 only starts the first line; at most 10000 points are used. A window
// without area gives nothing.
void BuildVertices2D(std::span<const LaserPoint> points, int width, int height, ViewerVertices2D& out);

// The beam views: for each pair of consecutive points whose second point is lit, a beam line
// (both points on the same x and y) or a beam triangle from the projector to the audience plane,
// and with withScreen also the line the pair draws on the screen. At most 10000 pairs.
void BuildVertices3D(std::span<const LaserPoint> points, bool withScreen, ViewerVertices3D& out);

// The camera of the beam views as a column-major OpenGL matrix (projection times view): the eye
// at (0, 0, -32700) looking towards +z with +y up and +x to the right of the picture, a vertical
// field of view of 90 degrees, near plane 0.1. Clip x, y and w are those of the left-handed
// camera the views were designed with, so the picture and the near clipping are the same.
std::array<float, 16> BeamViewMatrix(int width, int height);

// The pixel (x right, y down, pixel centres on whole numbers) where a world point shows in a
// window of width x height through BeamViewMatrix; false when it lies behind the near plane.
bool ProjectBeamView(const std::array<float, 16>& matrix, int width, int height, float x, float y, float z,
                     float& pixelX, float& pixelY);
