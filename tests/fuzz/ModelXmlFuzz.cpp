// An XML fragment of frame sources, effects and DMX channels through the model's factories;
// each item read is then bound to a small ILDA cache, evaluated at hostile times and written.
#include <cstdint>
#include <exception>

#include "model/CurrentProject.h"
#include "model/DmxChannel.h"
#include "model/Effect.h"
#include "model/FrameSource.h"
#include "platform/Xml.h"

namespace {

LaserFrame Points(int count)
{
    LaserFrame f;
    f.isEmpty = false;
    for (int i = 0; i < count; ++i)
        f.points.push_back({int16_t(i * 997 - 20000), int16_t(i * 331), int16_t(i * 7), uint32_t(i * 0x10203) & 0xFFFFFF});
    return f;
}

IldaFile FileOf(std::initializer_list<int> pointCounts)
{
    IldaFile file;
    for (int n : pointCounts) file.frames.push_back(Points(n));
    file.frameCount = static_cast<int32_t>(file.frames.size());
    return file;
}

IldaCache& Cache()
{
    static IldaCache* cache = [] {
        auto* c = new IldaCache;
        c->Store(L"a.ild", FileOf({1, 4, 9, 0, 2}));
        c->Store(L"b.ild", FileOf({3, 0, 12}));
        c->Store(L"empty.ild", IldaFile{});
        return c;
    }();
    return *cache;
}

constexpr int32_t kTimes[][2] = {{0, 1000}, {17, 1000}, {999, 1000}, {59999, 60000}, {5, 1}, {0, 0},
                                 {-40, 100}, {2000000000, INT32_MAX}, {INT32_MIN, INT32_MAX}};

void Exercise(CFrameSource& source)
{
    try {
        source.Load(Cache());
    } catch (const std::exception&) {
    }
    // Into one frame, as the players fill theirs: a new frame per call spends the run on fresh
    // memory instead of on the source.
    LaserFrame frame;
    for (const auto& tl : kTimes) source.GetFrameInto(ElementTimeAt(0, tl[1], tl[0]), frame);
    source.GetFrameCount();
    source.Clone()->GetFrameAt(10, 1000);
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
    source.WriteXml(writer);
    writer.Finish();
}

void Exercise(const std::shared_ptr<CEffect>& effect)
{
    const EffectChain chain{effect, effect};
    const LaserFrame frame = Points(40);
    for (const auto& [total, index] : {std::pair{30, 0}, {30, 29}, {0, 0}, {1, 1}, {-5, 7}, {INT32_MAX, INT32_MIN}})
        ApplyEffectChain(frame, chain, -1, total, index, 30);
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
    writer.StartElement(L"Effect");
    effect->WriteXml(writer);
    writer.Finish();
}

void Exercise(const CDmxChannel& channel)
{
    for (const auto& t : kTimes) channel.GetValue(t[0], t[1], t[0] / 2 + t[1] / 2);
    channel.Clone()->GetValue(0, 100, 50);
    XmlWriter writer;
    writer.StartRootWithSchemaNamespaces(L"KorvantelFile");
    writer.StartElement(L"DmxChannel");
    channel.WriteXml(writer);
    writer.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The frame period as before any project, and at two rates.
    static constexpr float kPeriods[] = {1000.0f / 30.0f, 0.0f, 1000.0f};
    g_framePeriodMs.store(kPeriods[size % 3]);
    try {
        auto reader = XmlReader::FromMemory(std::span(data, size));
        int items = 0;
        while (reader->ReadOrThrow() && items < 64) {
            if (reader->NodeType() != XmlNodeType::Element) continue;
            const std::wstring name = reader->LocalName();
            try {
                if (name == L"FrameSource") {
                    ++items;
                    if (auto source = CreateFrameSourceFromXml(*reader)) Exercise(*source);
                } else if (name == L"Effect") {
                    ++items;
                    Exercise(CreateEffectFromXml(*reader));
                } else if (name == L"DmxChannel") {
                    ++items;
                    Exercise(*CreateDmxChannelFromXml(*reader));
                }
            } catch (const XmlError&) {
                throw;
            } catch (const std::exception&) {
                // A bad item ends reading the document in the program; here the next one is tried.
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
