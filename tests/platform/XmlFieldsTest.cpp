/*
 * Checks the table-driven reading, writing and copying of a record's fields as XML attributes. One
 * record, Sample, and one table describe a field of every kind, and Read and Write wrap a single
 * element S around them, so a test hands over just attribute text or a record. The tests share
 * that table, and its order matters: the written text follows it and the range test picks entries
 * by position.
 */
#include "platform/XmlFields.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// The values are positions in kShapeNames, so Dot = 1 is written as the second name. Change both
// together.
enum class Shape : int32_t { Line = 0, Dot = 1, Circle = 2 };

// A record with one field of every kind, defaults that differ from a zeroed record.
struct Sample {
    int32_t width = 10;  // 1..100
    uint8_t level = 7;
    float scale = 1.5f;  // 0..2
    double gain = 0.25;
    bool blanked = true;
    std::wstring name = L"beam";
    Shape shape = Shape::Dot;
    int32_t count = 3;  // required
    int32_t kept = 4;   // not copied
};

constexpr std::wstring_view kShapeNames[] = {L"Line", L"Dot", L"Circle"};
using F = XmlField<Sample>;
// OtherwiseWrite(2) is again a position in kShapeNames, so a value without a name is written as
// Circle.
constexpr F kFields[] = {
    F::Int(L"width", &Sample::width).Range(1, 100),
    F::Byte(L"level", &Sample::level),
    F::Float(L"scale", &Sample::scale).Range(0, 2),
    F::Double(L"gain", &Sample::gain),
    F::Bool(L"blanked", &Sample::blanked),
    F::Text(L"name", &Sample::name),
    F::Enum<&Sample::shape>(L"shape", kShapeNames).OtherwiseWrite(2),
    F::Int(L"count", &Sample::count).Required(),
    F::Int(L"kept", &Sample::kept).NotCopied(),
};

// Compares floating point exactly. That works because the values used, such as 0.125 and -3.5, are
// exact in binary and survive six decimals. A field added to Sample must be added here too, or the
// round trip passes without looking at it.
bool Same(const Sample& a, const Sample& b)
{
    return a.width == b.width && a.level == b.level && a.scale == b.scale && a.gain == b.gain &&
           a.blanked == b.blanked && a.name == b.name && a.shape == b.shape && a.count == b.count && a.kept == b.kept;
}

std::unique_ptr<XmlReader> ReaderOnRoot(const std::string& xml)
{
    auto reader = XmlReader::FromMemory(std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
    // Steps over whatever stands before the root, such as the XML declaration that Write cuts off
    // but a full document has.
    while (reader->ReadOrThrow() && reader->NodeType() != XmlNodeType::Element) {
    }
    return reader;
}

// Starts from a default Sample, so an attribute that is left out shows up as its default. Parse
// errors pass through to the test.
Sample Read(const std::string& attributes)
{
    Sample sample;
    ReadXmlFields(*ReaderOnRoot("<S " + attributes + "/>"), kFields, sample);
    return sample;
}

std::string Write(const Sample& sample)
{
    XmlWriter writer;
    writer.StartElement(L"S");
    WriteXmlFields(writer, kFields, sample);
    writer.EndElement();
    const std::string doc = writer.Finish();
    // Drops the XML declaration by cutting at the first "<S"; the line break after the element
    // stays in the result.
    return doc.substr(doc.find("<S"));
}

}  // namespace

// Each value differs from its default, so a field that is skipped on reading cannot pass. Level
// 200 needs the full unsigned byte, and kept shows that NotCopied still lets a field be written
// and read.
TEST(XmlFields, WritesEveryFieldInTableOrderAndReadsItBack)
{
    Sample sample;
    sample.width = 42, sample.level = 200, sample.scale = 0.125f, sample.gain = -3.5, sample.blanked = false;
    sample.name = L"a \"b\" & <c> \u00e9", sample.shape = Shape::Circle, sample.count = -9, sample.kept = 11;
    const std::string xml = Write(sample);
    EXPECT_EQ(xml, "<S width=\"42\" level=\"200\" scale=\"0.125000\" gain=\"-3.500000\" blanked=\"false\" "
                   "name=\"a &quot;b&quot; &amp; &lt;c&gt; \xC3\xA9\" shape=\"Circle\" count=\"-9\" kept=\"11\"/>\n");
    Sample back;
    ReadXmlFields(*ReaderOnRoot(xml), kFields, back);
    EXPECT_TRUE(Same(back, sample)) << xml;
}

TEST(XmlFields, MissingAttributesKeepTheDefaultsAndValuesFollowTheFieldRules)
{
    const Sample defaults;
    // The required count has to be given even here; 3 is also its default, so the whole record
    // still equals the defaults.
    EXPECT_TRUE(Same(Read("count='3'"), defaults));
    // Out of range numbers are handled in two ways: a field with a Range is clamped, while the
    // byte field wraps, so 300 becomes 300 - 256 = 44 and -1 becomes 255.
    const struct {
        const char* attributes;
        std::function<bool(const Sample&)> expected;
    } cases[] = {
        {"count='3' width='500'", [](const Sample& s) { return s.width == 100; }},  // clamped into the range
        {"count='3' width='-7'", [](const Sample& s) { return s.width == 1; }},
        {"count='3' width=' +55xyz'", [](const Sample& s) { return s.width == 55; }},  // stoi rules
        {"count='3' scale='9.5'", [](const Sample& s) { return s.scale == 2.0f; }},
        {"count='3' scale='nan'", [](const Sample& s) { return s.scale == 0.0f; }},
        {"count='3' level='300'", [](const Sample& s) { return s.level == 44; }},  // low 8 bits
        {"count='3' level='-1'", [](const Sample& s) { return s.level == 255; }},
        {"count='3' blanked='True'", [](const Sample& s) { return !s.blanked; }},  // only exactly "true"
        {"count='3' shape='Square'", [](const Sample& s) { return s.shape == Shape::Dot; }},  // unknown name ignored
        {"count='3' shape='Line'", [](const Sample& s) { return s.shape == Shape::Line; }},
        {"count='3' name=''", [](const Sample& s) { return s.name.empty(); }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.expected(Read(c.attributes))) << c.attributes;
}

TEST(XmlFields, BadNumbersAndMissingRequiredFieldsFailWithTheParserTexts)
{
    const struct {
        const char* attributes;
        const char* text;
    } cases[] = {
        {"", "invalid stoi argument"},  // the required count is missing
        {"count='x'", "invalid stoi argument"},
        {"count='3' width='99999999999'", "stoi argument out of range"},
        {"count='3' scale='abc'", "invalid stof argument"},
        {"count='3' gain=''", "invalid stod argument"},
    };
    for (const auto& c : cases) {
        try {
            Read(c.attributes);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "no error for " << c.attributes;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.text) << c.attributes;
        }
    }
    // The loop catches the common base class, so the exact exception types are checked separately
    // here.
    EXPECT_THROW(Read("count='x'"), std::invalid_argument);
    EXPECT_THROW(Read("count='3' width='99999999999'"), std::out_of_range);
}

TEST(XmlFields, AValueWithoutANameWritesTheOtherName)
{
    Sample sample;
    // 7 lies past the end of the names and -1 before their start, so both ends of the lookup are
    // tried. The default shape is Dot, so Circle can only come from OtherwiseWrite.
    sample.shape = static_cast<Shape>(7);
    EXPECT_NE(Write(sample).find("shape=\"Circle\""), std::string::npos);
    sample.shape = static_cast<Shape>(-1);
    EXPECT_NE(Write(sample).find("shape=\"Circle\""), std::string::npos);
}

TEST(XmlFields, CopyTakesCopiedFieldsAndResetsTheOthers)
{
    Sample from;
    from.width = 77, from.name = L"other", from.shape = Shape::Line, from.kept = 99;
    Sample to;
    // Three different values tell the outcomes apart: 55 would mean the target was left alone, 99
    // that the source was copied, and 4 that the field was reset to its default.
    to.kept = 55;
    CopyXmlFields(kFields, from, to);
    Sample expected = from;
    expected.kept = Sample{}.kept;
    EXPECT_TRUE(Same(to, expected));
}

TEST(XmlFields, RangeIsReadableForValidators)
{
    ASSERT_TRUE(kFields[0].range);
    EXPECT_TRUE(kFields[0].range->Contains(1));
    EXPECT_TRUE(kFields[0].range->Contains(100));
    // 100.5 shows that the check does not cut the value down to a whole number first, since 100 is
    // still inside.
    EXPECT_FALSE(kFields[0].range->Contains(100.5));
    EXPECT_FALSE(kFields[1].range);
}
