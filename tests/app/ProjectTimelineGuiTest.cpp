// The timeline of a project as it first shows, made new or opened: every layer's name on its
// strip can be read, nothing of the timeline's own drawn over it.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/rawbmp.h>

#include "tests/app/ShellGuiTestSupport.h"

using namespace shelltest;

namespace {

class ProjectTimelineTest : public ShellFixture {
protected:
    // The red pixels of each strip's name, as the timeline paints itself now: the band at the
    // top of each strip, from its left edge.
    std::vector<int> NamePixels(CTimeline& timeline)
    {
        const wxSize size = timeline.GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC dc(bitmap);
            timeline.PaintTo(dc);
        }
        wxNativePixelData data(bitmap);
        std::vector<int> counts;
        int top = timescale::kRulerHeight - timeline.Controller().VerticalLayout().verticalOffset;
        for (const auto& panel : timeline.Controller().Panels()) {
            int red = 0;
            wxNativePixelData::Iterator p(data);
            for (int y = std::max(top, 0); y < std::min(top + 14, size.y); ++y)
                for (int x = 0; x < std::min(160, size.x); ++x) {
                    p.MoveTo(data, x, y);
                    if (p.Red() > 120 && p.Green() < 80 && p.Blue() < 80) ++red;
                }
            counts.push_back(red);
            top += panel->Height();
        }
        return counts;
    }
    // The first strip's name shows as whole as the others' of the same length ("A1: Main
    // Projector" beside "A2: Main Projector").
    void ExpectNamesWhole(CProjectFrame* project, const char* when)
    {
        ASSERT_NE(project, nullptr) << when;
        CTimeline* timeline = project->Timeline();
        ASSERT_NE(timeline, nullptr) << when;
        ASSERT_TRUE(PumpUntil([&] { return timeline->IsShownOnScreen() && timeline->GetClientSize().x > 200; })) << when;
        const std::vector<int> counts = NamePixels(*timeline);
        ASSERT_GE(counts.size(), 2u) << when;
        EXPECT_GT(counts[1], 20) << when << ": no name painted on the second strip";
        EXPECT_GE(counts[0] * 10, counts[1] * 9) << when << ": the first strip's name is covered (" << counts[0]
                                                  << " red pixels against " << counts[1] << ")";
    }
};

}  // namespace

TEST_F(ProjectTimelineTest, TheFirstLayersNameShowsWholeAfterNewAndAfterOpen)
{
    CProjectFrame* made = NewProject("Names");
    ExpectNamesWhole(made, "after New");
    ASSERT_NE(made, nullptr);
    Command(cmd::FileSave);
    const std::wstring path = made->Project().filePath;
    ASSERT_FALSE(path.empty());

    OpenThroughMenu(path);
    ExpectNamesWhole(dynamic_cast<CProjectFrame*>(frame->CurrentFrame()), "after Open");
}
