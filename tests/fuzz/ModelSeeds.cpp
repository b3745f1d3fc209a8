// Writes the seed documents of the model's XML fuzz target: frame sources of every mode with
// and without a morph, every effect kind and every DMX channel kind, written by the model's own
// writers, plus a few hand-made hostile ones.
#include <filesystem>
#include <iostream>
#include <string>

#include "model/ColorChange.h"
#include "model/DmxChannel.h"
#include "model/DrawFadeStrobe.h"
#include "model/GeometricEffects.h"
#include "model/IldaSource.h"
#include "model/TextSource.h"
#include "platform/FileIo.h"
#include "platform/Xml.h"

namespace fs = std::filesystem;

namespace {

// Produces one well-behaved document and a numbered set of hostile ones in the given folder.
// Everything fills model objects with chosen values and lets their WriteXml methods produce the
// text, so that seed follows the writers when they change. The hostile bodies are literal XML,
// which main wraps in the root element from kRoot, because they hold values and names the writers
// are not asked for here.
void Save(const fs::path& path, const std::string& text)
{
    WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Frame sources go directly under the root, while effects and DMX channels each sit in a group
// element of their own. Each StartElement here needs its EndElement, or the following items would
// end up nested inside the open one.
std::string Everything()
{
    XmlWriter w;
    w.StartRootWithSchemaNamespaces(L"KorvantelFile");
    // Counts along with the loop so that each mode gets different numbers.
    int mode = 0;
    for (AnimationMode m : {AnimationMode::TimeBased, AnimationMode::FrameBased, AnimationMode::Morph, AnimationMode::MultiMorph}) {
        CIldaSource source;
        // ModelXmlFuzz stores a.ild with five frames and b.ild with three in its cache, so these
        // names can be found there.
        source.ildaFileName = L"a.ild";
        source.animationMode = m;
        source.firstIldaFrame = mode;
        // The range shrinks from both sides as mode grows: 0 to 4, 1 to 3, 2 to 2, and at last 3
        // to 1, where the last frame lies before the first.
        source.lastIldaFrame = 4 - mode;
        source.repeatValue = 1 + mode;
        // Only this mode gets a morph. The MultiMorph source is written without one, which gives
        // the reader that case too.
        if (m == AnimationMode::Morph) {
            source.morph = std::make_unique<IldaMorph>();
            source.morph->ildaFileName = L"b.ild";
            source.morph->endFrameNumber = 2;
        }
        source.WriteXml(w);
        ++mode;
    }
    // Indexed by fit, like the cast to TextFitType below, so the wording matches the fit only as
    // long as both keep the same order. The line break in the first text also puts a newline
    // through the writer.
    const wchar_t* texts[] = {L"Best fit\nof two lines", L"Width", L"Height", L"Scrolling left", L"Scrolling right"};
    for (int fit = 0; fit < 5; ++fit) {
        CTextSource source;
        source.text = texts[fit];
        source.fitType = static_cast<TextFitType>(fit);
        // The two alignments run through the values 0 to 2 one step apart, so no source has the
        // same number for both: fit 2 gives 2 and 0.
        source.horizAlignment = static_cast<TextAlignment>(fit % 3);
        source.vertAlignment = static_cast<TextAlignment>((fit + 1) % 3);
        source.centerX = 1000.0f * fit;
        // Green grows by 32 per source and ends at 128, inside the range of a colour byte.
        source.color = MakeColour(255, 32 * fit, 0);
        source.WriteXml(w);
    }
    // The objects below set just a few fields each and leave the others at their defaults, so the
    // seed holds both kinds of value.
    w.StartElement(L"Effects");
    CRotate rotate;
    rotate.zDegreesPerFrame = 5;
    rotate.xDegreesOffset = 30;
    CWaves waves;
    waves.xAmplitude = 3, waves.xFrequency = 4, waves.yPhaseSpeed = 90;
    const CScaleTranslate scale(0.5f, 2, {100, -50}, 1, 1, {0, 20}, false, RepeatType::Frames);
    const CRotateToAngle to(90, 0, 45);
    const CPerspective perspective;
    // Start and end use different source types, so one element carries both a spectrum count and a
    // custom colour.
    CColorChange colours;
    colours.startType = ColorSourceType::Spectrum;
    colours.startSpectrumCount = 3;
    colours.endType = ColorSourceType::Custom;
    colours.endColor = 0xFF8000;
    colours.displayByCount = false;
    colours.displayValue = 0.5f;
    CDraw draw;
    draw.drawMode = DrawMode::EraseFromEnd;
    // Only the start hold has its ByTime flag switched off here; the end hold keeps the default
    // flag.
    draw.startHoldByTime = false;
    draw.startHold = 0.25;
    draw.endHold = 1;
    CFade fade;
    fade.fadeIn = 1;
    fade.fadeOutByTime = false;
    fade.fadeOut = 20;
    CStrobe strobe;
    strobe.displayByCount = false;
    strobe.strobeRate = 120;
    // Pointers to the base class let one loop write the different kinds through the virtual
    // WriteXml. They point at the locals above, which outlive the loop.
    for (const CEffect* e : std::initializer_list<const CEffect*>{&rotate, &to, &scale, &perspective, &waves, &colours,
                                                                   &draw, &fade, &strobe}) {
        w.StartElement(L"Effect");
        e->WriteXml(w);
        w.EndElement();
    }
    w.EndElement();
    w.StartElement(L"DmxChannels");
    CDmxRamp ramp;
    ramp.start = 10, ramp.end = 250;
    CDmxWave wave;
    wave.waveType = 2, wave.maximum = 99;
    const CDmxConstant constant(7);
    // The same pattern as for the effects: one wrapper element per channel, filled by the channel
    // itself.
    for (const CDmxChannel* c : std::initializer_list<const CDmxChannel*>{&constant, &ramp, &wave}) {
        w.StartElement(L"DmxChannel");
        c->WriteXml(w);
        w.EndElement();
    }
    w.EndElement();
    // The root is still open at this point, with both group elements already closed.
    return w.Finish();
}

// Declares the xsi prefix that the hostile bodies use in xsi:type. Without it a namespace-aware
// parser would reject the document before an item is reached. The closing tag is added in main.
constexpr const char* kRoot =
    "<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">";

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: ModelSeeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    fs::create_directories(root);
    Save(root / "everything.xml", Everything());
    // Each entry is one document body and may hold several sibling items. The numbers sit at the
    // edges of their types: -2147483648 and 2147483647 for 32-bit integers, values near 3.4e38 for
    // float and near 1.8e308 for double, along with nan and negative zero. Other entries use
    // unknown type or mode names, leave out attributes or children, or repeat a child. The bodies
    // must stay well-formed, since a parse error would hide the values behind it.
    const std::string hostile[] = {
        "<FrameSource xsi:type=\"IldaSource\" ildaFileName=\"A.ILD\" firstIldaFrame=\"-2147483648\" "
        "lastIldaFrame=\"2147483647\" repeatValue=\"-1\" animationMode=\"MultiMorph\"/>",
        "<FrameSource xsi:type=\"IldaSource\" ildaFileName=\"a.ild\" repeatValue=\"2147483647\" animationMode=\"Morph\">"
        "<Morph ildaFileName=\"empty.ild\" endFrameNumber=\"-9\"/><Morph ildaFileName=\"b.ild\"/></FrameSource>",
        "<Effect xsi:type=\"ScaleTranslate\" x1Scale=\"1e38\" y2Scale=\"-0\"><StartCenter><X>3.4e38</X>"
        "<Y>nan</Y></StartCenter><EndCenter><Y>-1e30</Y></EndCenter></Effect>",
        "<Effect xsi:type=\"Rotate\" zDegreesPerFrame=\"2147483647\" xDegreesOffset=\"-2147483648\"/>"
        "<Effect xsi:type=\"Waves\" xAmplitude=\"2147483647\" xFrequency=\"-2147483648\" zPhaseSpeed=\"99999\"/>"
        "<Effect xsi:type=\"Perspective\"/><Effect xsi:type=\"Fade\"/>",
        "<FrameSource xsi:type=\"TextSource\" font=\"No Such Font\" xScale=\"1e30\" yScale=\"-0.5\" fitType=\"BestFit\">"
        "<Text>huge</Text><Center><X>nan</X><Y>-3e38</Y></Center></FrameSource>"
        "<FrameSource xsi:type=\"TextSource\" xScale=\"-2\" fitType=\"ScrollRight\" color=\"-2147483648\"><Text>\t\r\n"
        "&#x7F;&#xFFFD;&#x10FFFF;</Text><Center/></FrameSource><FrameSource xsi:type=\"TextSource\" fitType=\"Bogus\"/>"
        "<FrameSource xsi:type=\"TextSource\" xScale=\"3\" yScale=\"1e6\"><Text>Tall</Text></FrameSource>",
        "<Effect xsi:type=\"ColorChange\" startColor=\"-1\" endColor=\"2147483647\" startType=\"Spectrum\" "
        "endType=\"Spectrum\" displayByCount=\"false\" displayValue=\"0.0001\" startSpectrumCount=\"2147483647\" "
        "endSpectrumCount=\"-2147483648\"/><Effect xsi:type=\"ColorChange\" displayValue=\"1e38\" startType=\"x\"/>"
        "<Effect xsi:type=\"ColorChange\" displayValue=\"nan\" endType=\"Custom\"/>",
        "<Effect xsi:type=\"Draw\" drawMode=\"EraseFromStart\" startHoldByTime=\"false\" startHold=\"1e308\" "
        "endHold=\"-1e308\"/><Effect xsi:type=\"Draw\" drawMode=\"Erase\"/>"
        "<Effect xsi:type=\"Fade\" fadeInByTime=\"false\" fadeIn=\"3e38\" fadeOut=\"nan\"/>"
        "<Effect xsi:type=\"Strobe\" flashCount=\"0\" onTime=\"-1e308\"/>"
        "<Effect xsi:type=\"Strobe\" displayByCount=\"false\" strobeRate=\"-2147483648\" onTime=\"nan\"/>",
        "<DmxChannel xsi:type=\"DmxRamp\" start=\"300\" end=\"-1\"/><DmxChannel xsi:type=\"DmxLaser\"><x/></DmxChannel>"
        "<DmxChannel xsi:type=\"DmxWave\" waveType=\"Square\" minimum=\"1\" maximum=\"2\" rate=\"3\"/>",
    };
    // Names follow the position in the array, hostile0.xml to hostile7.xml, so an entry inserted
    // in the middle renames those after it.
    int i = 0;
    for (const std::string& body : hostile)
        Save(root / ("hostile" + std::to_string(i++) + ".xml"), std::string(kRoot) + body + "</KorvantelFile>");
    return 0;
}
