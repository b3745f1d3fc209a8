// The reference project of the playback benchmarks: four animation layers playing ILDA frames of
// 1000 to 3000 points through Rotate + Scale/Translate (+ Color Change + Fade where the effect
// factory knows them), two of them the sources of an effect layer whose element turns them
// again, all for the projector "Main Projector", 60 s long.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "core/IldaFile.h"
#include "model/GeometricEffects.h"
#include "model/IldaSource.h"
#include "model/Project.h"
#include "model/ThumbnailWorkers.h"
#include "platform/Xml.h"

namespace bench_reference {

inline LaserFrame MakeFrame(int points, int seed)
{
    LaserFrame frame;
    frame.isEmpty = false;
    for (int i = 0; i < points; ++i) {
        const int16_t x = static_cast<int16_t>((i * 7919 + seed * 31) % 50000 - 25000);
        const int16_t y = static_cast<int16_t>((i * 104729 + seed * 17) % 50000 - 25000);
        frame.points.push_back({x, y, 0, (i % 5 == 0) ? 0u : MakeColour(255, i % 256, (seed * 40) % 256)});
    }
    return frame;
}

// Eight frames of 1000 ... 3000 points.
inline IldaFile MakeFile(const std::wstring& path, int seed)
{
    IldaFile file;
    file.path = path;
    for (int f = 0; f < 8; ++f) file.frames.push_back(MakeFrame(1000 + f * 2000 / 7, seed * 8 + f));
    file.frameCount = 8;
    return file;
}

// An effect by its file type, or null when the factory does not know it yet.
inline std::shared_ptr<CEffect> EffectOfType(const std::string& type, const std::string& attributes = "")
{
    const std::string xml = "<Effect xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"" + type + "\" " + attributes + "/>";
    auto reader = XmlReader::FromMemory(std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
    reader->ReadOrThrow();
    try {
        return CreateEffectFromXml(*reader);
    } catch (const std::exception&) {
        return nullptr;
    }
}

inline EffectChain ReferenceChain()
{
    EffectChain chain;
    auto rotate = std::make_shared<CRotate>();
    rotate->zDegreesPerFrame = 3;
    rotate->xDegreesPerFrame = 1;
    chain.push_back(rotate);
    chain.push_back(std::make_shared<CScaleTranslate>(0.5f, 0.5f, PointF{-2000, 1000}, 1.0f, 1.0f, PointF{3000, 0}, false,
                                                      RepeatType::None));
    // The colour and fade effects join the chain once the factory builds them.
    if (auto colour = EffectOfType("ColorChange", "startType=\"Spectrum\" endType=\"Custom\" endColor=\"65280\"")) chain.push_back(colour);
    if (auto fade = EffectOfType("Fade", "fadeIn=\"20\" fadeOut=\"20\"")) chain.push_back(fade);
    return chain;
}

constexpr int32_t kLength = 60000;

struct ReferenceProject {
    std::unique_ptr<CProject> project;
    size_t chainLength = 0;

    ReferenceProject()
    {
        g_timelineZoom.store(INT32_MAX);  // no strips: only playback is measured
        project = std::make_unique<CProject>(L"Reference", 30, L"", L"");
        project->AddLayer(LayerType::Animation, kProjectorDeviceId, L"Main Projector");
        for (int i = 0; i < 4; ++i) {
            const std::wstring name = L"anim" + std::to_wstring(i) + L".ild";
            project->ildaCache.Store(name, MakeFile(L"/bench/ILDA/" + name, i));
            CLayer& layer = *project->layers[size_t(i)];
            auto animation = MakeAnimation(0, &layer);
            animation->endTime = kLength;
            auto source = std::make_unique<CIldaSource>();
            source->ildaFileName = name;
            source->lastIldaFrame = 7;
            animation->frameSource = std::move(source);
            animation->effects = ReferenceChain();
            chainLength = animation->effects.size();
            layer.elements[0] = animation;
        }
        auto effects = project->AddLayer(LayerType::Effect, L"", L"Main Projector");
        effects->sourceIndices = {2, 3};
        auto element = std::make_shared<CEffectElement>();
        element->endTime = kLength;
        auto rotate = std::make_shared<CRotate>();
        rotate->zDegreesPerFrame = 5;
        element->AddEffect(rotate);
        effects->elements[0] = element;
        project->Bind();
    }
};

}  // namespace bench_reference
