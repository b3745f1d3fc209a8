/*
 * Painting begins on the plain control, which clears itself to black and queues the making of a
 * child GL canvas; from then on the canvas's paint handler calls back into Render and swaps the
 * buffers. Render makes the shared context current, sets up the GL state and builds vertices from
 * the points while holding the mutex. New points come in through SetFrame, which copies them first
 * and then asks for a repaint, directly on the UI thread or through a single queued call from
 * other threads. Capture goes through the same Render and reads the back buffer before it is
 * swapped.
 */
#include "ui/DxViewer.h"

#include <wx/dcclient.h>
#include <wx/glcanvas.h>

#include <GL/gl.h>

#include <algorithm>

namespace {

// The context every preview canvas draws with; made by the first canvas, deleted with the last.
wxGLContext* g_sharedContext = nullptr;
// The canvas's constructor and destructor keep this count; the step down to 0 deletes the shared
// context. The context itself is only made later, in Render.
int g_canvasCount = 0;

wxGLAttributes CanvasAttributes()
{
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
    return attributes;
}

// V must hold its coordinates as consecutive floats from x and its colour as four consecutive
// bytes from r; sizeof(V) as the stride leads from one vertex to the next. GL reads the caller's
// memory during glDrawArrays, so the span must stay valid until then.
template <typename V>
void DrawArray(GLenum mode, std::span<const V> vertices, int coordinates)
{
    // The data pointer of an empty span may be null, and the lines below dereference it to take
    // member addresses.
    if (vertices.empty()) return;
    glVertexPointer(coordinates, GL_FLOAT, sizeof(V), &vertices.data()->x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(V), &vertices.data()->r);
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
}

}  // namespace

// The GL window over the whole control; the control draws into it.
class CDxViewer::Canvas : public wxGLCanvas {
public:
    explicit Canvas(CDxViewer* owner)
        : wxGLCanvas(owner, CanvasAttributes(), wxID_ANY, wxPoint(0, 0), owner->GetClientSize(),
                     wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS, "DXViewerCanvas"),
          m_owner(owner)
    {
        ++g_canvasCount;
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &Canvas::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, &Canvas::OnLeftDown, this);
        // The second press of a quick pair arrives as a double click instead of a left-down, so
        // both are bound and each press steps the mode.
        Bind(wxEVT_LEFT_DCLICK, &Canvas::OnLeftDown, this);
    }

    ~Canvas() override
    {
        if (--g_canvasCount == 0) {
            delete g_sharedContext;
            g_sharedContext = nullptr;
        }
    }

private:
    void OnPaint(wxPaintEvent&)
    {
        // A paint handler has to create its wxPaintDC even when Render then draws nothing;
        // otherwise some platforms keep the area invalid and send paint events without end.
        wxPaintDC dc(this);
        if (!m_owner->Render()) return;
        SwapBuffers();
        m_owner->m_canvasDrawn = true;
    }

    void OnLeftDown(wxMouseEvent& event)
    {
        m_owner->Click();
        event.Skip();
    }

    CDxViewer* m_owner;
};

CDxViewer::CDxViewer(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS, "DXViewerCtrl")
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CDxViewer::OnPaint, this);
    Bind(wxEVT_SIZE, &CDxViewer::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CDxViewer::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CDxViewer::OnLeftDown, this);
}

CDxViewer::~CDxViewer() = default;

void CDxViewer::MakeCanvas()
{
    m_canvasQueued = false;
    // This runs from the event queue, after the paint that asked for it, so the control may
    // already be closing. The parent window owns the canvas and deletes it.
    if (m_canvas || IsBeingDeleted()) return;
    m_canvas = new Canvas(this);
}

void CDxViewer::RefreshPicture(bool now)
{
    wxWindow* target = m_canvas ? static_cast<wxWindow*>(m_canvas) : this;
    target->Refresh(false);
    if (now) target->Update();
}

void CDxViewer::SetFrame(std::span<const LaserPoint> points, bool updateNow)
{
    {
        // The lock ends before the repaint is requested: Update can paint at once on this same
        // thread, and Render takes the same non-recursive mutex.
        std::lock_guard lock(m_pointsMutex);
        m_points.assign(points.begin(), points.end());
    }
    if (wxThread::IsMain()) {
        RefreshPicture(updateNow);
        return;
    }
    // One request at a time: a worker that sends frames faster than the screen paints them
    // does not flood the UI thread.
    if (!m_repaintPending.exchange(true)) {
        CallAfter([this] {
            // Cleared before the refresh, so a frame that arrives from here on queues a request of
            // its own. A frame that found the flag still set is not lost: its points were stored
            // first, and painting reads the latest ones.
            m_repaintPending = false;
            RefreshPicture(false);
        });
    }
}

std::vector<LaserPoint> CDxViewer::Points() const
{
    std::lock_guard lock(m_pointsMutex);
    return m_points;
}

void CDxViewer::SetViewMode(int32_t mode)
{
    // Out-of-range modes go to the nearest end: -1 becomes 0 and 7 becomes 2.
    m_viewMode = std::clamp(mode, int32_t{Flat}, int32_t{BeamsAndScreen});
    RefreshPicture(false);
}

void CDxViewer::Click()
{
    if (m_cycleOnClick) SetViewMode((m_viewMode + 1) % 3);
}

void CDxViewer::OnLeftDown(wxMouseEvent& event)
{
    Click();
    event.Skip();
}

void CDxViewer::OnSize(wxSizeEvent& event)
{
    if (m_canvas) m_canvas->SetSize(GetClientSize());
    RefreshPicture(false);
    event.Skip();
}

void CDxViewer::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // Painted means on screen: the window around it has appeared, so the GL driver may load now.
    // Not inside the paint itself, which must not add windows.
    if (!m_canvas && !m_canvasQueued) {
        m_canvasQueued = true;
        CallAfter(&CDxViewer::MakeCanvas);
    }
}

bool CDxViewer::Render()
{
    if (!m_canvas || !m_canvas->IsShownOnScreen()) return false;
    // GL counts in physical pixels: a client area of 400 by 300 at a scale factor of 2 needs a
    // viewport of 800 by 600.
    const wxSize size = m_canvas->GetClientSize() * m_canvas->GetContentScaleFactor();
    if (size.x <= 0 || size.y <= 0) return false;
    if (!g_sharedContext) {
        g_sharedContext = new wxGLContext(m_canvas);
        if (!g_sharedContext->IsOK()) {
            // A context that failed is dropped again, so the next paint makes a fresh attempt.
            delete g_sharedContext;
            g_sharedContext = nullptr;
            return false;
        }
    }
    if (!m_canvas->SetCurrent(*g_sharedContext)) return false;

    // The viewport belongs to the context, which canvases of different sizes share, so it is set
    // again at every paint.
    glViewport(0, 0, size.x, size.y);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glPointSize(1.0f);
    glLineWidth(1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    {
        std::lock_guard lock(m_pointsMutex);
        if (!m_points.empty()) {
            if (m_viewMode == Flat)
                Draw2D(size.x, size.y);
            else
                Draw3D(size.x, size.y, m_viewMode == BeamsAndScreen);
        }
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFlush();
    return true;
}

void CDxViewer::Draw2D(int width, int height)
{
    BuildVertices2D(m_points, width, height, m_vertices2D);
    // Window pixels with y down and pixel centres on whole numbers, as the vertices are built.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With a width of 100 the range is -0.5 to 99.5, which puts x = 0 in the middle of the first
    // pixel column.
    glOrtho(-0.5, width - 0.5, height - 0.5, -0.5, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    DrawArray(GL_POINTS, m_vertices2D.Dots(), 2);
    DrawArray(GL_LINES, m_vertices2D.Lines(), 2);
}

void CDxViewer::Draw3D(int width, int height, bool withScreen)
{
    BuildVertices3D(m_points, withScreen, m_vertices3D);
    const auto matrix = BeamViewMatrix(width, height);
    glMatrixMode(GL_PROJECTION);
    // The whole view goes into the projection matrix. GL reads the 16 floats column by column, the
    // layout BeamViewMatrix has to deliver.
    glLoadMatrixf(matrix.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Depth testing is off, so the order of these calls decides what covers what: the triangles
    // blend over the beams, and the screen lines come last.
    DrawArray(GL_LINES, m_vertices3D.BeamLines(), 3);
    DrawArray(GL_TRIANGLES, m_vertices3D.Triangles(), 3);
    DrawArray(GL_LINES, m_vertices3D.ScreenLines(), 3);
}

bool CDxViewer::Capture(RgbaRaster& out)
{
    if (!Render()) return false;
    const wxSize size = m_canvas->GetClientSize() * m_canvas->GetContentScaleFactor();
    std::vector<uint32_t> rows(static_cast<size_t>(size.x) * static_cast<size_t>(size.y));
    // The back buffer is read before the swap, after which its contents are undefined.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    m_canvas->SwapBuffers();
    out = RgbaRaster(size.x, size.y);
    for (int y = 0; y < size.y; ++y) {
        // GL delivers the bottom row first: in a picture 3 rows high, y = 0 takes row 2 and y = 2
        // takes row 0.
        const uint32_t* row = rows.data() + static_cast<size_t>(size.y - 1 - y) * static_cast<size_t>(size.x);
        for (int x = 0; x < size.x; ++x) {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(row + x);
            // Put together byte by byte, so red lands in the low byte on any byte order; alpha is
            // forced to 255 whatever the buffer held.
            out.SetPixel(x, y, uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | 0xFF000000u);
        }
    }
    return true;
}
