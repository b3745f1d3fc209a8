#include "ui/MediaPlayerHost.h"

#include <wx/dcclient.h>
#include <wx/nativewin.h>

#include "platform/Gst.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "ui/MediaLengthDlg.h"
#include "ui/MediaLengthProgress.h"

const wxColour CMFPlayerHost::kBackground(6, 0, 0);

CMFPlayerHost::CMFPlayerHost(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    MediaPlayerSetup setup;
    setup.events = this;
    GstRef<GstElement> sink;
    if (!FakeMediaSinkForced(MediaSinkKind::Video)) {
        sink = MakeElement("gtksink");
        if (!sink) LogWarning("Media: no GTK video sink (gstreamer1.0-gtk3); video is not shown");
    }
    if (sink) {
        GtkWidget* widget = nullptr;
        g_object_get(sink.get(), "widget", &widget, nullptr);
        if (widget) {
            m_video = new wxNativeWindow(this, wxID_ANY, widget);
            g_object_unref(widget);  // the wx window holds a reference of its own
            m_video->Hide();
            // A click on the video is a click on the host (the full-screen host gives the video
            // back to its pane on a click).
            m_video->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
                wxMouseEvent click(event);
                click.SetEventObject(this);
                click.SetId(GetId());
                ProcessWindowEvent(click);
                event.Skip();
            });
            setup.videoSink = sink.get();
        }
    }
    m_player = std::make_unique<CMFPlayer>(setup);

    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        if (ShowsVideo()) return;
        dc.SetBackground(wxBrush(kBackground));
        dc.Clear();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (m_video) m_video->SetSize(GetClientSize());
        event.Skip();
    });
}

CMFPlayerHost::~CMFPlayerHost()
{
    // The media thread ends before the window goes, so no event is posted to a dead window;
    // the sink lets go of its widget before the widget is destroyed with this window.
    m_player.reset();
}

bool CMFPlayerHost::OpenMedia(const std::filesystem::path& path)
{
    // Off the window's thread, behind the progress window and its Cancel when it takes long: a
    // sound server that stopped answering holds an open up to its limit. GStreamer's GTK sink
    // does its part on this thread, whose events run meanwhile.
    MediaLengthSearch search(CMFPlayer::kDefaultOpenLimit);
    bool opened = false;
    RunWithMediaProgress(nullptr, L"Opening \"" + PathToWide(path.filename()) + L"\"...", CMediaLengthDlg::kOpenName, search,
                         [&] { opened = m_player->Open(path, true, search); });
    UpdateVideoWindow();
    Refresh();
    return opened;
}

bool CMFPlayerHost::ShowsVideo() const { return m_video && m_video->IsShown(); }

void CMFPlayerHost::UpdateVideoWindow()
{
    if (!m_video) return;
    const bool video = m_player->State() != MediaState::Closed && m_player->HasVideo();
    if (video) m_video->SetSize(GetClientSize());
    m_video->Show(video);
}

void CMFPlayerHost::PostMediaEvent(MediaEvent event)
{
    CallAfter([this, event] { OnMediaEvent(event); });
}

void CMFPlayerHost::OnMediaEvent(MediaEvent event)
{
    if (event == MediaEvent::Ended && m_sink) m_sink->OnMediaPlayerEvent(kMediaEndedCode);
}
