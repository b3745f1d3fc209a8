/*
 * Moves the vertices of a laser path for the rotating, scaling, perspective and wave effects and
 * passes the colours through unchanged. The two rotations and the scaling reduce a frame to one
 * VertexStep; GetVertexStep hands it out and ApplyInto runs the same step through ApplyStep, so
 * the two agree. Perspective and waves compute each vertex in ApplyInto. The field tables drive
 * reading, writing and copying of the settings, except for the centres of the scaling, which are
 * handled by hand beside them.
 */
#include "model/GeometricEffects.h"

#include <cmath>

#include "platform/Numbers.h"
#include "platform/Saturate.h"
#include "platform/Xml.h"
#include "platform/XmlFields.h"

namespace {

// Pi / 180 in single precision.
constexpr float kDegreesToRadians = 0.017453292f;

// a * b + c with int32 wrap-around, as the angle and phase products of large file values give.
int32_t WrapMulAdd(int32_t a, int32_t b, int32_t c)
{
    // Signed overflow is undefined in C++, so the sum is done unsigned: 100000 * 50000 + 0 wraps
    // to 705032704.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b) + static_cast<uint32_t>(c));
}

// Wraps in the same way: 2147483647 - (-1) gives -2147483648.
int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Roll, then pitch, then yaw, each left-handed, applied to row vectors.
struct Rotation {
    // The first digit is the input axis and the second the output axis, so m11, m21 and m31 weigh
    // x, y and z in the new x. The matrix entry m32 is -sp; the field holds the sine without the
    // minus, so z * sp has to be subtracted in the new y.
    float m11, m21, m31, m12, m22, sp, m13, m23, m33;

    // Angles in degrees; all three are negated before use.
    Rotation(float ax, float ay, float az)
    {
        // Because of the negation, az = 90 alone gives sr = -1 and cr = 0, hence m21 = 1 and m12 =
        // -1: the point (100, 0, 0) goes to (0, -100, 0).
        const float p = -ax * kDegreesToRadians;
        const float y = -ay * kDegreesToRadians;
        const float r = -az * kDegreesToRadians;
        sp = std::sin(p);
        const float cp = std::cos(p), sy = std::sin(y), cy = std::cos(y), sr = std::sin(r), cr = std::cos(r);
        m11 = cr * cy + sr * sp * sy;
        m21 = cr * sp * sy - sr * cy;
        m31 = cp * sy;
        m12 = sr * cp;
        m22 = cr * cp;
        m13 = sr * sp * cy - cr * sy;
        m23 = sr * sy + cr * sp * cy;
        m33 = cp * cy;
    }

    // The values go output axis by output axis, three for x, three for y, three for z. The order
    // is a contract with RunVertexSteps and must not change on one side alone.
    VertexStep Step() const { return VertexStep{VertexStep::Kind::Rotation, {m11, m21, m31, m12, m22, sp, m13, m23, m33}}; }
};

// The step's move of every vertex into output; colours copied.
void ApplyStep(const VertexStep& step, const VertexPath& input, VertexPath& output)
{
    const size_t n = input.vertices.size();
    output.vertices.resize(n);
    RunVertexSteps(std::span(&step, 1), input.vertices.data(), output.vertices.data(), n);
    // assign copies into the storage output already has when it is large enough, so a reused path
    // needs no new allocation.
    output.colours.assign(input.colours.begin(), input.colours.end());
}

// From a at frame 0 to b at frame totalFrames; b for an element without frames.
float Interpolate(float a, float b, int32_t totalFrames, int32_t frameIndex)
{
    if (totalFrames <= 0) return b;
    // From 1 to 2 over 100 frames, frame 25 gives 1.25 and frame 99 gives 1.99; b itself is
    // reached only at index 100.
    return (b - a) / static_cast<float>(totalFrames) * static_cast<float>(frameIndex) + a;
}

// Interpolate for whole degrees, with the difference taken in int32 so that extreme file values
// wrap. From offset 30 to final 120 over 90 frames, frame 45 gives 90 / 90 * 45 + 30 = 75.
float AngleAt(int32_t finalAngle, int32_t offset, int32_t totalFrames, int32_t frameIndex)
{
    if (totalFrames <= 0) return static_cast<float>(finalAngle);
    return static_cast<float>(WrapSub(finalAngle, offset)) / static_cast<float>(totalFrames) *
               static_cast<float>(frameIndex) +
           static_cast<float>(offset);
}

// Writes the nested X and Y elements that the reading constructor of CScaleTranslate collects
// again.
void WriteCenter(XmlWriter& writer, std::wstring_view name, PointF centre)
{
    writer.StartElement(name);
    writer.ElementString(L"X", FormatFixed(centre.X));
    writer.ElementString(L"Y", FormatFixed(centre.Y));
    writer.EndElement();
}

using RotateField = XmlField<CRotate>;
// Each row ties a name in the file to a member. Renaming one makes older files lose that setting,
// and a member without a row would be neither read, written nor copied.
constexpr RotateField kRotateFields[] = {
    RotateField::Int(L"xDegreesPerFrame", &CRotate::xDegreesPerFrame),
    RotateField::Int(L"yDegreesPerFrame", &CRotate::yDegreesPerFrame),
    RotateField::Int(L"zDegreesPerFrame", &CRotate::zDegreesPerFrame),
    RotateField::Int(L"xDegreesOffset", &CRotate::xDegreesOffset),
    RotateField::Int(L"yDegreesOffset", &CRotate::yDegreesOffset),
    RotateField::Int(L"zDegreesOffset", &CRotate::zDegreesOffset),
};

using RotateToAngleField = XmlField<CRotateToAngle>;
constexpr RotateToAngleField kRotateToAngleFields[] = {
    RotateToAngleField::Int(L"xDegreesFinal", &CRotateToAngle::xDegreesFinal),
    RotateToAngleField::Int(L"yDegreesFinal", &CRotateToAngle::yDegreesFinal),
    RotateToAngleField::Int(L"zDegreesFinal", &CRotateToAngle::zDegreesFinal),
    RotateToAngleField::Int(L"xDegreesOffset", &CRotateToAngle::xDegreesOffset),
    RotateToAngleField::Int(L"yDegreesOffset", &CRotateToAngle::yDegreesOffset),
    RotateToAngleField::Int(L"zDegreesOffset", &CRotateToAngle::zDegreesOffset),
    RotateToAngleField::Bool(L"backAndForth", &CRotateToAngle::backAndForth),
    RotateToAngleField::Bool(L"displayByCount", &CRotateToAngle::displayByCount),
    RotateToAngleField::Float(L"displayValue", &CRotateToAngle::displayValue),
};

// The names carry no numbers, so only their position ties them to the values of repeatType; keep
// the order.
constexpr std::wstring_view kRepeatTypeNames[] = {L"None", L"Milliseconds", L"Frames"};

// The centres are child elements, read and written by the effect itself.
using ScaleTranslateField = XmlField<CScaleTranslate>;
// The NotCopied rows are read and written like the others, but CopyFrom leaves the target's own
// values in them.
constexpr ScaleTranslateField kScaleTranslateFields[] = {
    ScaleTranslateField::Float(L"x1Scale", &CScaleTranslate::x1Scale),
    ScaleTranslateField::Float(L"y1Scale", &CScaleTranslate::y1Scale),
    ScaleTranslateField::Float(L"x2Scale", &CScaleTranslate::x2Scale),
    ScaleTranslateField::Float(L"y2Scale", &CScaleTranslate::y2Scale),
    ScaleTranslateField::Bool(L"keepSameSize", &CScaleTranslate::keepSameSize),
    ScaleTranslateField::Bool(L"backAndForth", &CScaleTranslate::backAndForth).NotCopied(),
    ScaleTranslateField::Bool(L"displayByCount", &CScaleTranslate::displayByCount).NotCopied(),
    ScaleTranslateField::Float(L"displayValue", &CScaleTranslate::displayValue).NotCopied(),
    ScaleTranslateField::Enum<&CScaleTranslate::repeatType>(L"repeatType", kRepeatTypeNames),
};

using WavesField = XmlField<CWaves>;
constexpr WavesField kWavesFields[] = {
    WavesField::Int(L"xAmplitude", &CWaves::xAmplitude),
    WavesField::Int(L"yAmplitude", &CWaves::yAmplitude),
    WavesField::Int(L"zAmplitude", &CWaves::zAmplitude),
    WavesField::Int(L"xFrequency", &CWaves::xFrequency),
    WavesField::Int(L"yFrequency", &CWaves::yFrequency),
    WavesField::Int(L"zFrequency", &CWaves::zFrequency),
    WavesField::Int(L"xPhaseSpeed", &CWaves::xPhaseSpeed),
    WavesField::Int(L"yPhaseSpeed", &CWaves::yPhaseSpeed),
    WavesField::Int(L"zPhaseSpeed", &CWaves::zPhaseSpeed),
};

}  // namespace

// Rotate

CRotate::CRotate(XmlReader& reader) { ReadXmlFields(reader, kRotateFields, *this); }

namespace {

// Turns at a fixed speed whatever the element's length: 5 degrees per frame with an offset of 30
// stands at 80 in frame 10. The angle is not reduced to 360, and beyond 16777216 a float no longer
// holds every whole degree.
Rotation RotateAt(const CRotate& e, int32_t frameIndex)
{
    const int32_t ax = WrapMulAdd(e.xDegreesPerFrame, frameIndex, e.xDegreesOffset);
    const int32_t ay = WrapMulAdd(e.yDegreesPerFrame, frameIndex, e.yDegreesOffset);
    const int32_t az = WrapMulAdd(e.zDegreesPerFrame, frameIndex, e.zDegreesOffset);
    return Rotation(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az));
}

}  // namespace

void CRotate::ApplyInto(const VertexPath& input, VertexPath& output, int32_t, int32_t frameIndex, int32_t) const
{
    ApplyStep(RotateAt(*this, frameIndex).Step(), input, output);
}

// The step holds for this frameIndex only and has to be fetched again for the next frame.
bool CRotate::GetVertexStep(VertexStep& step, int32_t, int32_t frameIndex, int32_t) const
{
    step = RotateAt(*this, frameIndex).Step();
    return true;
}

void CRotate::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"Rotate");
    WriteXmlFields(writer, kRotateFields, *this);
}

// An effect of another kind fails the cast and changes nothing.
void CRotate::CopyFrom(const CEffect& other)
{
    if (const auto* o = dynamic_cast<const CRotate*>(&other)) CopyXmlFields(kRotateFields, *o, *this);
}

// Rotate to Angle

CRotateToAngle::CRotateToAngle(XmlReader& reader) { ReadXmlFields(reader, kRotateToAngleFields, *this); }

namespace {

// The speed follows the element's length, unlike RotateAt: 90 degrees take 3 a frame over 30
// frames and 1 a frame over 90.
Rotation RotateToAngleAt(const CRotateToAngle& e, int32_t totalFrames, int32_t frameIndex)
{
    return Rotation(AngleAt(e.xDegreesFinal, e.xDegreesOffset, totalFrames, frameIndex),
                    AngleAt(e.yDegreesFinal, e.yDegreesOffset, totalFrames, frameIndex),
                    AngleAt(e.zDegreesFinal, e.zDegreesOffset, totalFrames, frameIndex));
}

}  // namespace

void CRotateToAngle::ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                               int32_t) const
{
    ApplyStep(RotateToAngleAt(*this, totalFrames, frameIndex).Step(), input, output);
}

bool CRotateToAngle::GetVertexStep(VertexStep& step, int32_t totalFrames, int32_t frameIndex, int32_t) const
{
    step = RotateToAngleAt(*this, totalFrames, frameIndex).Step();
    return true;
}

void CRotateToAngle::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"RotateToAngle");
    WriteXmlFields(writer, kRotateToAngleFields, *this);
}

void CRotateToAngle::CopyFrom(const CEffect& other)
{
    if (const auto* o = dynamic_cast<const CRotateToAngle*>(&other)) CopyXmlFields(kRotateToAngleFields, *o, *this);
}

// Scale/Translate

CScaleTranslate::CScaleTranslate(float x1, float y1, PointF startCenter, float x2, float y2, PointF endCenter,
                                 bool keep, RepeatType repeat)
    : x1Scale(x1), y1Scale(y1), StartCenter(startCenter), x2Scale(x2), y2Scale(y2), keepSameSize(keep),
      EndCenter(endCenter), repeatType(repeat)
{
}

// Reads the table's fields while the reader still stands on the start tag, then walks the children
// for the two centres.
CScaleTranslate::CScaleTranslate(XmlReader& reader)
{
    ReadXmlFields(reader, kScaleTranslateFields, *this);
    // An empty element has no end tag of its own, so the loop would run on into what follows it.
    // Both centres keep their initial values.
    if (reader.IsEmptyElement()) return;
    const int depth = reader.Depth();
    PointF pending;
    float current = 0;
    while (reader.ReadOrThrow()) {
        const XmlNodeType node = reader.NodeType();
        // The depth tells the effect's own end tag from those of its children; the reader is left
        // standing on it.
        if (node == XmlNodeType::EndElement && reader.Depth() == depth) break;
        if (node == XmlNodeType::Element) {
            const std::wstring name = reader.LocalName();
            // Starting each centre afresh keeps an EndCenter without a Y from taking over the Y of
            // StartCenter.
            if (name == L"StartCenter" || name == L"EndCenter") pending = PointF{};
            else if (name == L"X" || name == L"Y") current = 0;
        } else if (node == XmlNodeType::Text) {
            // The number waits in current until the end tag tells whether it was an X or a Y;
            // pending in turn waits for the end tag of its centre.
            current = ParseFloat(reader.CurrentText());
        } else if (node == XmlNodeType::EndElement) {
            const std::wstring name = reader.LocalName();
            if (name == L"X") pending.X = current;
            else if (name == L"Y") pending.Y = current;
            else if (name == L"StartCenter") StartCenter = pending;
            else if (name == L"EndCenter") EndCenter = pending;
        }
    }
}

void CScaleTranslate::ApplyInto(const VertexPath& input, VertexPath& output, int32_t totalFrames, int32_t frameIndex,
                                int32_t frameRate) const
{
    VertexStep step;
    // Uses the step that GetVertexStep builds, so the formula stands in one place.
    GetVertexStep(step, totalFrames, frameIndex, frameRate);
    ApplyStep(step, input, output);
}

// Scales about the field's centre, then adds the offset.
bool CScaleTranslate::GetVertexStep(VertexStep& step, int32_t totalFrames, int32_t frameIndex, int32_t) const
{
    // With scales 1 to 0.5 and centres 0 to 8000 over 200 frames, frame 100 has sx = 0.75 and tx =
    // 4000, so a vertex at x = 10000 lands on 11500.
    const float sx = Interpolate(x1Scale, x2Scale, totalFrames, frameIndex);
    const float sy = Interpolate(y1Scale, y2Scale, totalFrames, frameIndex);
    const float tx = Interpolate(StartCenter.X, EndCenter.X, totalFrames, frameIndex);
    const float ty = Interpolate(StartCenter.Y, EndCenter.Y, totalFrames, frameIndex);
    step = VertexStep{VertexStep::Kind::ScaleShift, {sx, sy, tx, ty}};
    return true;
}

void CScaleTranslate::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"ScaleTranslate");
    WriteXmlFields(writer, kScaleTranslateFields, *this);
    // The centres come after the table's fields because attributes cannot follow child elements in
    // XML.
    WriteCenter(writer, L"StartCenter", StartCenter);
    WriteCenter(writer, L"EndCenter", EndCenter);
}

void CScaleTranslate::CopyFrom(const CEffect& other)
{
    const auto* o = dynamic_cast<const CScaleTranslate*>(&other);
    if (!o) return;
    CopyXmlFields(kScaleTranslateFields, *o, *this);
    // The centres have no row in the table, so CopyXmlFields does not reach them.
    StartCenter = o->StartCenter;
    EndCenter = o->EndCenter;
}

// Perspective

void CPerspective::ApplyInto(const VertexPath& input, VertexPath& output, int32_t, int32_t, int32_t) const
{
    const size_t n = input.vertices.size();
    output.vertices.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const PathVertex v = input.vertices[i];
        // The scale factor is 79108 / (z + 111876): 1 at z = -32768 and about 0.707 at z = 0,
        // where x = 10000 becomes 7071. The result is flat, with z = 0, except for a vertex at the
        // pole, z = -111876, where the division would be by zero.
        const float d = (v.z + 79108.0f) + 32768.0f;
        // A vertex at the projection's pole has no image; it stays where it is.
        output.vertices[i] = d == 0.0f ? v : PathVertex{v.x * 79108.0f / d, v.y * 79108.0f / d, 0.0f};
    }
    output.colours.assign(input.colours.begin(), input.colours.end());
}

// The effect has no settings to write, so its type name is all that is stored.
void CPerspective::WriteXml(XmlWriter& writer) const { writer.XsiTypeAttribute(L"Perspective"); }

// Waves

CWaves::CWaves(XmlReader& reader) { ReadXmlFields(reader, kWavesFields, *this); }

// Shifts x by a sine over the vertex's y, and both y and z by sines over its x. The shifts are
// computed from the input position, so one axis does not disturb another.
void CWaves::ApplyInto(const VertexPath& input, VertexPath& output, int32_t, int32_t frameIndex, int32_t) const
{
    const float fx = static_cast<float>(xFrequency), fy = static_cast<float>(yFrequency), fz = static_cast<float>(zFrequency);
    // Phases are in radians: a speed of 90 has moved the wave by 1 radian in frame 10. A speed of
    // 0 gives a standing wave.
    const float phaseX = static_cast<float>(WrapMulAdd(xPhaseSpeed, frameIndex, 0)) / 900.0f;
    const float phaseY = static_cast<float>(WrapMulAdd(yPhaseSpeed, frameIndex, 0)) / 900.0f;
    const float phaseZ = static_cast<float>(WrapMulAdd(zPhaseSpeed, frameIndex, 0)) / 900.0f;
    // One unit of amplitude is 200 coordinate units, so 10 shifts a vertex by up to 2000.
    const float ampX = static_cast<float>(WrapMulAdd(xAmplitude, 200, 0));
    const float ampY = static_cast<float>(WrapMulAdd(yAmplitude, 200, 0));
    const float ampZ = static_cast<float>(WrapMulAdd(zAmplitude, 200, 0));
    auto sine = [](float argument) { return static_cast<float>(std::sin(static_cast<double>(argument))); };
    const size_t n = input.vertices.size();
    output.vertices.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const PathVertex v = input.vertices[i];
        // Maps the coordinates -32768 to 32768 onto 0 to 1, so the centre of the field is 0.5.
        const float u = (v.x + 32768.0f) * (1.0f / 65536.0f);
        const float w = (v.y + 32768.0f) * (1.0f / 65536.0f);
        // A frequency of 4 spans 2 radians across the field. With frequency and phase both 0 the
        // sine is 0 and the axis is not shifted.
        const float sx = sine(w * fx * 0.5f + phaseX);
        const float sy = sine(fy * u * 0.5f + phaseY);
        const float sz = sine(fz * u * 0.5f + phaseZ);
        // Shifts are cut to whole units towards zero. At y = 0 with frequency 4, phase 0 and
        // amplitude 10 the sine of 1 radian is 0.8415, and 1682.9 becomes 1682.
        const int dx = TruncSaturate<int>(ampX * sx);
        const int dy = TruncSaturate<int>(ampY * sy);
        const int dz = TruncSaturate<int>(ampZ * sz);
        output.vertices[i] = PathVertex{v.x + static_cast<float>(dx), v.y + static_cast<float>(dy), v.z + static_cast<float>(dz)};
    }
    output.colours.assign(input.colours.begin(), input.colours.end());
}

void CWaves::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"Waves");
    WriteXmlFields(writer, kWavesFields, *this);
}

void CWaves::CopyFrom(const CEffect& other)
{
    if (const auto* o = dynamic_cast<const CWaves*>(&other)) CopyXmlFields(kWavesFields, *o, *this);
}
