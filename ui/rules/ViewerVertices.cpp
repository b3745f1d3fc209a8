#include "ui/rules/ViewerVertices.h"

#include <algorithm>

namespace {

inline bool Lit(const LaserPoint& p) { return p.colour != 0; }
inline bool SamePlace(const LaserPoint& a, const LaserPoint& b) { return a.x == b.x && a.y == b.y; }

template <typename V>
inline void SetColour(V& v, uint32_t colour, uint8_t alpha)
{
    v.r = static_cast<uint8_t>(colour & 0xFF);
    v.g = static_cast<uint8_t>((colour >> 8) & 0xFF);
    v.b = static_cast<uint8_t>((colour >> 16) & 0xFF);
    v.a = alpha;
}

inline ViewerVertex3D World(float x, float y, float z, uint32_t colour, uint8_t alpha)
{
    ViewerVertex3D v;
    v.x = x;
    v.y = y;
    v.z = z;
    SetColour(v, colour, alpha);
    return v;
}

// Seen facing the projector, the laser's +x is the audience's left.
inline float MirroredX(const LaserPoint& p) { return -static_cast<float>(p.x) - 1.0f; }

// The left-handed camera of the views: eye at z -32700 looking along +z.
constexpr float kEyeZ = -32700.0f;
constexpr float kFovScale = 0.99999994f;  // cot(45 degrees) in single precision
constexpr float kDepthScale = 1.0000002f;
constexpr float kDepthOffset = -0.10000002f;  // near plane 0.1

}  // namespace

void BuildVertices2D(std::span<const LaserPoint> points, int width, int height, ViewerVertices2D& out)
{
    out.m_lineVertices = 0;
    out.m_dots = 0;
    if (width <= 0 || height <= 0) return;

    const int side = std::min(width, height);
    // The field's edges fall on the centres of the square's first and last pixels: a line
    // along them is drawn inside the window.
    const float scale = static_cast<float>(side - 1) / 65535.0f;
    const float offsetX = width > height ? static_cast<float>((width - height) / 2) : 0.0f;
    const float offsetY = height > width ? static_cast<float>((height - width) / 2) : 0.0f;
    auto place = [&](ViewerVertex2D& v, const LaserPoint& p, uint32_t colour) {
        v.x = static_cast<float>(p.x + 32768) * scale + offsetX;
        v.y = static_cast<float>(32767 - p.y) * scale + offsetY;
        v.z = 0.0f;
        v.rhw = 1.0f;
        SetColour(v, colour, 0xFF);
    };

    const size_t n = std::min<size_t>(points.size(), kViewerMaxPoints2D);
    ViewerVertex2D* lines = out.m_vertices.data();
    ViewerVertex2D* dots = out.m_vertices.data() + ViewerVertices2D::kDotsAt;
    for (size_t k = 1; k < n; ++k) {
        const LaserPoint& p = points[k];
        if (!Lit(p)) continue;
        if (SamePlace(p, points[k - 1])) {
            place(dots[out.m_dots++], p, p.colour);
        } else {
            place(lines[out.m_lineVertices++], points[k - 1], p.colour);
            place(lines[out.m_lineVertices++], p, p.colour);
        }
    }
}

void BuildVertices3D(std::span<const LaserPoint> points, bool withScreen, ViewerVertices3D& out)
{
    out.m_triangleVertices = 0;
    out.m_beamLineVertices = 0;
    out.m_screenLineVertices = 0;
    if (points.size() < 2) return;

    ViewerVertex3D* triangles = out.m_vertices.data();
    ViewerVertex3D* beamLines = out.m_vertices.data() + ViewerVertices3D::kBeamLinesAt;
    ViewerVertex3D* screenLines = out.m_vertices.data() + ViewerVertices3D::kScreenLinesAt;
    const size_t pairs = std::min<size_t>(points.size() - 1, kViewerMaxPairs3D);
    for (size_t k = 0; k < pairs; ++k) {
        const LaserPoint& a = points[k];
        const LaserPoint& b = points[k + 1];
        if (!Lit(b)) continue;
        const uint32_t c = b.colour;
        const ViewerVertex3D source = World(0.0f, 0.0f, kProjectorZ, c, kBeamSourceAlpha);
        if (SamePlace(a, b)) {
            beamLines[out.m_beamLineVertices++] = source;
            beamLines[out.m_beamLineVertices++] = World(MirroredX(a), a.y, kBeamEndZ, c, kBeamEndAlpha);
        } else {
            triangles[out.m_triangleVertices++] = source;
            triangles[out.m_triangleVertices++] = World(MirroredX(a), a.y, kBeamEndZ, c, kBeamEndAlpha);
            triangles[out.m_triangleVertices++] = World(MirroredX(b), b.y, kBeamEndZ, c, kBeamEndAlpha);
        }
        if (withScreen) {
            screenLines[out.m_screenLineVertices++] = World(MirroredX(a), a.y, kScreenZ, c, 0xFF);
            screenLines[out.m_screenLineVertices++] = World(MirroredX(b), b.y, kScreenZ, c, 0xFF);
        }
    }
}

std::array<float, 16> BeamViewMatrix(int width, int height)
{
    std::array<float, 16> m{};
    if (width <= 0 || height <= 0) return m;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float xScale = kFovScale / (w / h);
    const float yScale = kFovScale;
    // View: x, y unchanged, depth = z - kEyeZ. Projection of the left-handed camera: clip x =
    // xScale x, clip y = yScale y, clip z = kDepthScale depth + kDepthOffset in [0, w], clip w = depth.
    // OpenGL wants clip z in [-w, w]: 2 z - w. Its pixel centres lie half a pixel right of and
    // below those of the original, which the +w/width and -w/height terms make up for.
    const float depthZ = 2.0f * kDepthScale - 1.0f;
    const float depthC = depthZ * -kEyeZ + 2.0f * kDepthOffset;
    m[0] = xScale;
    m[5] = yScale;
    m[8] = 1.0f / w;
    m[9] = -1.0f / h;
    m[10] = depthZ;
    m[11] = 1.0f;
    m[12] = -kEyeZ / w;
    m[13] = kEyeZ / h;
    m[14] = depthC;
    m[15] = -kEyeZ;
    return m;
}

bool ProjectBeamView(const std::array<float, 16>& m, int width, int height, float x, float y, float z,
                     float& pixelX, float& pixelY)
{
    const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const float cz = m[2] * x + m[6] * y + m[10] * z + m[14];
    const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (cw <= 0.0f || cz < -cw) return false;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    pixelX = (cx / cw + 1.0f) * 0.5f * w - 0.5f;
    pixelY = h - (cy / cw + 1.0f) * 0.5f * h - 0.5f;
    return true;
}
