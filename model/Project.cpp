/*
 * Builds, reads, saves and edits the timeline project and answers what each output shows at a
 * time. A file is opened in two steps: Read takes in the XML and the project becomes current, then
 * LoadIldaFiles fills the cache and Bind connects layers, sources and effects. The layers list
 * holds the overall order and layersByType the same layers by kind, so adding and removing must
 * change both and renumber. Frame, TTL and DMX queries only read these lists. The current project,
 * period and rate are process-wide values set by MakeCurrent.
 */
#include "model/Project.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <stdexcept>
#include <system_error>

#include "core/IldaFile.h"
#include "model/DocumentFactory.h"
#include "model/IldaSource.h"
#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "platform/NarrowString.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "platform/Xml.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

namespace {

// A copy kept apart from the project, so that the rate can be read without reaching for a project;
// 30 until one is made current.
std::atomic<int32_t> g_currentFrameRate{30};

constexpr int32_t kDurationWithoutAudio = 600000;

// Integer text read the lenient way the cue records were always read: leading white space and
// a sign, then digits; anything else ends the number, no digits give 0, overflow saturates.
int32_t LenientInt(std::wstring_view text)
{
    // The start of the text decides: "  -12ab" gives -12 and "ab12" gives 0.
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Stops the digits before the 64-bit value can overflow. The bound is one above INT32_MAX
        // because -2147483648 still has to be read exactly; larger numbers are clamped below.
        if (value > int64_t(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The regular file named name in folder: name must be one plain file name; when it is not there
// as written, a name differing only in (ASCII) case is taken. Nothing when neither exists. A
// named pipe or a device of that name counts as missing: reading it would block or never end.
std::optional<std::filesystem::path> FindPlainFile(const std::filesystem::path& folder, const std::wstring& name)
{
    if (!IsPlainFileName(name)) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path exact = folder / PathFromWide(name);
    if (std::filesystem::is_regular_file(exact, ec)) return exact;
    const std::wstring lower = AsciiLower(name);
    // The error codes keep this from throwing: a missing or unreadable folder ends the loop and
    // counts as not found.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (AsciiLower(PathToWide(it->path().filename())) == lower && std::filesystem::is_regular_file(it->path(), kind))
            return it->path();
    }
    return std::nullopt;
}

// The cache name of an animation's ILDA file, or nothing for other elements.
std::optional<std::wstring> IldaUseName(const CTimedElement& element)
{
    // AddIldaUse and ReleaseIldaUse both count by this name, so it must come out the same for an
    // element in both or the counts drift. A bound file goes by its own path, otherwise the stored
    // name serves.
    const auto* animation = dynamic_cast<const CAnimation*>(&element);
    if (!animation) return std::nullopt;
    const auto* source = dynamic_cast<const CIldaSource*>(animation->frameSource.get());
    if (!source) return std::nullopt;
    if (source->ildaFile && !source->ildaFile->path.empty()) return GetFileName(source->ildaFile->path);
    return source->ildaFileName;
}

bool IsOutputLayer(const CLayer& layer)
{
    return layer.layerType == LayerType::Animation || layer.layerType == LayerType::Effect;
}

// Marks a project saved on the exact frame grid; older ones have their edges where the snapping
// of their version put them.
constexpr wchar_t kFrameGridAttribute[] = L"frameGrid";
// WriteXml puts this on each save. Read takes a file with another value or none for one whose
// times may need moving.
constexpr wchar_t kExactGrid[] = L"exact";

// A project without the grid mark comes from the version that snapped in single precision or
// from the first one on the exact grid, which wrote no mark either; its times tell which. A time
// that snapping gave that is no grid time speaks for the earlier version, a grid time it never
// gave for the later one (times put by hand fall anywhere). Far into a show many grid times are
// also where that snapping put a neighbouring frame: they tell nothing. When more times speak for
// the earlier version, each time its snapping gave moves to the grid time of its frame, so that
// the element shows from the frame it was put on and ends where it did; otherwise nothing moves.
// A layer whose elements that would make empty or inside out, reorder, or overlap or meet keeps
// its times, and so do the cues where two would meet.
void MoveEarlierSnapsOntoTheGrid(CProject& project)
{
    const FrameGrid grid(project.frameRate);
    int64_t earlier = 0, exact = 0;
    const auto weigh = [&](int32_t t) {
        // Times that fit both snappings, or neither, add to no side.
        const bool snapped = grid.SinglePrecisionSnapFrame(t).has_value(), onGrid = grid.IsFrameTime(t);
        earlier += snapped && !onGrid;
        exact += onGrid && !snapped;
    };
    for (const auto& layer : project.layers)
        for (const auto& [start, element] : layer->elements)
            if (element) {
                weigh(element->startTime);
                weigh(element->endTime);
            }
    for (const auto& [time, colour] : project.cueTimes) weigh(time);
    if (earlier <= exact) return;

    const auto moved = [&grid](int32_t t) {
        const std::optional<int64_t> frame = grid.SinglePrecisionSnapFrame(t);
        if (!frame) return t;
        const int64_t time = grid.TimeOf(*frame);
        return time >= INT32_MIN && time <= INT32_MAX ? static_cast<int32_t>(time) : t;
    };
    // Each layer is rebuilt beside the old one and taken over whole or not at all, so a rejected
    // layer keeps its times untouched.
    for (const auto& layer : project.layers) {
        std::map<int32_t, std::shared_ptr<CTimedElement>> elements;
        std::vector<int32_t> ends;  // the moved end of each element, in order
        const CTimedElement* previous = nullptr;
        bool kept = true;
        for (const auto& [start, element] : layer->elements) {
            const int32_t to = element ? moved(element->startTime) : start;
            // emplace fails when two starts meet, and the second test fails when a start lands
            // before one already placed, so both a merge and a change of order reject the layer.
            kept = kept && elements.emplace(to, element).second && elements.rbegin()->first == to;
            if (!element) continue;
            const int32_t end = moved(element->endTime);
            // An element that had a length must keep one; one already empty or inside out is not
            // judged.
            if (element->endTime > element->startTime && end <= to) kept = false;
            // Neighbours that did not overlap must not begin to. A pair that overlapped before may
            // go on doing so.
            if (previous && previous->endTime <= element->startTime && ends.back() > to) kept = false;
            ends.push_back(end);
            previous = element.get();
        }
        if (!kept) continue;
        size_t i = 0;
        // The starts kept their order, so ends lines up with the non-null elements here. The times
        // are written into the elements because the map key and startTime must agree.
        for (const auto& [start, element] : elements) {
            if (!element) continue;
            element->startTime = start;
            element->endTime = ends[i++];
        }
        layer->elements = std::move(elements);
    }
    std::map<int32_t, uint32_t> cues;
    bool kept = true;
    for (const auto& [time, colour] : project.cueTimes) {
        const int32_t to = moved(time);
        kept = kept && cues.emplace(to, colour).second && cues.rbegin()->first == to;
    }
    if (kept) project.cueTimes = std::move(cues);
}

void Renumber(std::vector<std::shared_ptr<CLayer>>& list, int32_t CLayer::*index)
{
    for (size_t i = 0; i < list.size(); ++i) (*list[i]).*index = static_cast<int32_t>(i);
}

}  // namespace

int32_t CurrentFrameRate() { return g_currentFrameRate.load(std::memory_order_relaxed); }

CProject::CProject()
{
    // All four lists exist from the start, because the const getters use at(), which throws for a
    // missing key.
    for (LayerType type : {LayerType::Animation, LayerType::Ttl, LayerType::Dmx, LayerType::Effect}) layersByType[type];
}

CProject::CProject(std::wstring projectName, int32_t rate, std::wstring path, std::wstring projectFolder) : CProject()
{
    frameRate = rate > 0 ? rate : 30;
    filePath = std::move(path);
    name = std::move(projectName);
    folder = std::move(projectFolder);
    modified = true;
    SetFramePeriodFromRate(frameRate);
    id = NewGuidString();
    for (int i = 0; i < 3; ++i) AddLayer(LayerType::Animation, kProjectorDeviceId, LoadStringResource(str::MainProjector));
    MakeCurrent();
}

CProject::CProject(XmlReader& reader) : CProject()
{
    // Read sets the process-wide frame period from the file. If it throws, the project that is
    // still current needs its old period back.
    const float oldPeriod = g_framePeriodMs.load();
    try {
        Read(reader);
    } catch (...) {
        g_framePeriodMs.store(oldPeriod);
        throw;
    }
    MakeCurrent();
}

CProject::~CProject()
{
    // Strips are stopped while all layers and elements still exist; then the undo actions go,
    // newest first, before the layers they may refer to.
    CancelRenders();
    while (!undoStack.empty()) undoStack.pop_back();
    selectedElement.reset();
    layersByType.clear();
    layers.clear();
    CProject* self = this;
    // Cleared only while it still names this project; another one made current in the meantime
    // stays.
    g_currentProject.compare_exchange_strong(self, nullptr);
}

void CProject::MakeCurrent()
{
    SetFramePeriodFromRate(frameRate);
    g_currentFrameRate.store(frameRate);
    g_currentProject.store(this);
}

void CProject::CancelRenders()
{
    for (const auto& layer : layers)
        for (const auto& [start, element] : layer->elements)
            if (element) element->StopThumbnailRender();
}

void CProject::Read(XmlReader& reader)
{
    reader.MoveToElement();
    if (auto v = reader.Attribute(L"korvantelVersion")) version = std::move(*v);
    if (auto v = reader.Attribute(L"id")) id = std::move(*v);
    if (auto v = reader.Attribute(L"audioFile")) audioFile = std::move(*v);
    if (auto v = reader.Attribute(L"frameRate")) frameRate = ParseInt(*v);
    const auto grid = reader.Attribute(kFrameGridAttribute);
    // A rate from a damaged file must still give a usable period.
    if (frameRate <= 0) frameRate = 30;
    SetFramePeriodFromRate(frameRate);
    if (reader.IsEmptyElement()) return;

    // Shared by both string lists: cleared at the start tag of a list, filled by its string
    // elements and handed over at its end tag.
    std::vector<std::wstring> strings;
    const int depth = reader.Depth();
    while (reader.ReadOrThrow()) {
        const XmlNodeType type = reader.NodeType();
        if (type == XmlNodeType::EndElement && reader.Depth() == depth) break;
        if (type == XmlNodeType::Element) {
            const std::wstring local = reader.LocalName();
            if (local == L"Comments" || local == L"IldaFileCache") {
                strings.clear();
            } else if (local == L"Layer") {
                // The layer reads on to its own end tag, so nothing inside it comes through this
                // loop. The numbers are the list sizes before it is added: the third layer gets
                // flatIndex 2.
                auto layer = std::make_shared<CLayer>(reader);
                layer->flatIndex = static_cast<int32_t>(layers.size());
                auto& list = layersByType[layer->layerType];
                layer->typeIndex = static_cast<int32_t>(list.size());
                list.push_back(layer);
                layers.push_back(std::move(layer));
            } else if (local == L"Cue") {
                const auto time = reader.Attribute(L"time");
                const auto colour = reader.Attribute(L"color");
                if (!time || !colour) throw std::runtime_error("Unable to load cue.");
                // A negative colour keeps its 32-bit pattern, so -1 becomes 4294967295. A time
                // listed twice keeps the later colour.
                cueTimes[LenientInt(*time)] = static_cast<uint32_t>(LenientInt(*colour));
            }
        } else if (type == XmlNodeType::EndElement) {
            const std::wstring local = reader.LocalName();
            if (local == L"Comments")
                comments = strings;
            else if (local == L"IldaFileCache")
                ildaCacheList = strings;
            else if (local == L"Name")
                name = reader.CurrentText();
            else if (local == L"string")
                strings.push_back(reader.CurrentText());
        }
    }
    // Needs all layers and cues in place, as it weighs their times together before moving any.
    if (grid != kExactGrid) MoveEarlierSnapsOntoTheGrid(*this);
}

void CProject::WriteXml(XmlWriter& writer) const
{
    writer.XsiTypeAttribute(L"Project");
    writer.Attribute(L"id", id);
    writer.Attribute(L"audioFile", audioFile);
    writer.AttributeInt(L"frameRate", frameRate);
    writer.Attribute(kFrameGridAttribute, kExactGrid);
    writer.ElementString(L"Name", name);
    writer.StartElement(L"Comments");
    for (const auto& line : comments) writer.ElementString(L"string", line);
    writer.EndElement();
    writer.StartElement(L"IldaFileCache");
    // Each entry is name:count, such as show.ild:12; LoadIldaFiles checks the count against the
    // file it finds.
    for (const auto& key : ildaCache.GetIldaFilePaths()) {
        const IldaCacheEntry* entry = ildaCache.Find(key);
        writer.ElementString(L"string", key + L":" + FormatInt(entry ? static_cast<long long>(entry->file.frames.size()) : 0));
    }
    writer.EndElement();
    writer.StartElement(L"Layers");
    // The full list goes along because source layers are saved as positions in it, and reading
    // rebuilds it in the same order.
    for (const auto& layer : layers) layer->WriteXml(writer, layers);
    writer.EndElement();
    writer.StartElement(L"CueTimes");
    for (const auto& [time, colour] : cueTimes) {
        writer.StartElement(L"Cue");
        writer.AttributeInt(L"time", time);
        writer.AttributeInt(L"color", colour);
        writer.EndElement();
    }
    writer.EndElement();
}

// The length of the project follows its audio. Without a file name it is the fixed ten minutes;
// when the file is missing or cannot be measured, the earlier duration stays.
void CProject::SetAudioFile(const std::wstring& fileName, IMediaDurationProbe& probe)
{
    audioFile = fileName;
    if (audioFile.empty()) {
        duration = kDurationWithoutAudio;
        return;
    }
    const auto file = FindPlainFile(PathFromWide(folder), audioFile);
    if (!file) return;
    const std::optional<int32_t> length = probe.Probe(*file);
    if (!length) return;
    duration = std::max(*length, 0);
    if (duration != 0) hasAudio = true;
}

void CProject::LoadIldaFiles()
{
    const std::filesystem::path ildaFolder = PathFromWide(folder) / "ILDA";
    // All files are tried before anything is thrown, so that one message can name each bad file.
    std::wstring failures;
    for (const std::wstring& item : ildaCacheList) {
        // Without a colon find gives npos, the whole item is the name and the count check is
        // skipped.
        const size_t colon = item.find(L':');
        const std::wstring fileName = item.substr(0, colon);
        try {
            const auto path = FindPlainFile(ildaFolder, fileName);
            if (!path) throw std::runtime_error("missing");
            IldaFile file = ReadIldaFile(PathToWide(*path));
            if (colon != std::wstring::npos) {
                const int32_t expected = ParseInt(std::wstring_view(item).substr(colon + 1));
                if (static_cast<int64_t>(file.frames.size()) != expected) throw std::runtime_error("Invalid frame count");
            }
            ildaCache.Store(fileName, std::move(file));
        } catch (const std::exception&) {
            failures += fileName + L"\r\n";
        }
    }
    // Thrown before Bind, so no element is bound against a cache with gaps; there an element that
    // fails to load would be removed.
    if (!failures.empty())
        throw std::runtime_error("The following files are corrupt or missing.\r\n" + NarrowString(failures));
    Bind();
}

void CProject::Bind()
{
    // Clearing needs a loop of its own: BindSources marks other layers and follows their sources
    // to find cycles, so old links or a late reset would spoil its result.
    for (const auto& layer : layers) {
        layer->sources.clear();
        layer->isSourceLayer = false;
    }
    // Sources are linked first, then files bound, then strips started, since a strip may draw
    // through any linked layer.
    for (const auto& layer : layers) layer->BindSources(layers);
    for (const auto& layer : layers) layer->LoadElements();
    for (const auto& layer : layers) layer->AttachElements();
}

IldaFile* CProject::AcquireIldaFile(const std::wstring& fileName) { return ildaCache.AcquireIldaFile(fileName); }

std::vector<std::wstring> CProject::GetIldaFilePaths() const { return ildaCache.GetIldaFilePaths(); }

std::vector<IldaFile*> CProject::GetIldaFiles() { return ildaCache.GetIldaFiles(); }

void CProject::AddIldaUse(const CTimedElement& element)
{
    const auto fileName = IldaUseName(element);
    if (!fileName) return;
    IldaCacheEntry* entry = ildaCache.Find(*fileName);
    // A file not in the cache gets an empty entry to carry the count.
    if (!entry) {
        ildaCache.Store(*fileName, IldaFile{});
        entry = ildaCache.Find(*fileName);
    }
    if (entry && entry->useCount < INT32_MAX) ++entry->useCount;
}

void CProject::ReleaseIldaUse(const CTimedElement& element)
{
    const auto fileName = IldaUseName(element);
    if (!fileName) return;
    if (IldaCacheEntry* entry = ildaCache.Find(*fileName); entry && entry->useCount > 0) --entry->useCount;
}

std::shared_ptr<CLayer> CProject::AddLayer(LayerType type, std::wstring device, std::wstring instance)
{
    auto layer = std::make_shared<CLayer>(type, std::move(device), std::move(instance));
    auto& list = layersByType[type];
    layer->flatIndex = static_cast<int32_t>(layers.size());
    layer->typeIndex = static_cast<int32_t>(list.size());
    layers.push_back(layer);
    list.push_back(layer);
    return layer;
}

std::shared_ptr<CLayer> CProject::InsertLayer(int32_t position, std::wstring device, std::wstring instance)
{
    auto layer = std::make_shared<CLayer>(LayerType::Effect, std::move(device), std::move(instance));
    PutBackLayer(layer, position);
    return layer;
}

void CProject::PutBackLayer(const std::shared_ptr<CLayer>& layer, int32_t position)
{
    if (!layer || std::find(layers.begin(), layers.end(), layer) != layers.end()) return;
    position = std::clamp<int32_t>(position, 0, static_cast<int32_t>(layers.size()));
    layers.insert(layers.begin() + position, layer);
    // Must come before the search below, which compares flatIndex.
    Renumber(layers, &CLayer::flatIndex);
    auto& list = layersByType[layer->layerType];
    // The place among its kind is before the first layer standing further down. With Animation,
    // Dmx, Animation and a new Animation put at 1, the old ones now have flatIndex 0, 2 and 3, so
    // the new one goes between the two Animation layers.
    const auto at = std::find_if(list.begin(), list.end(), [&](const auto& l) { return l->flatIndex > position; });
    list.insert(at, layer);
    Renumber(list, &CLayer::typeIndex);
}

// The layer's own source list is left alone, so that PutBackLayer can return it complete. The
// argument must not be an item of layers itself, since the erase would shift another layer into
// it.
void CProject::RemoveLayer(const std::shared_ptr<CLayer>& layer)
{
    const auto it = std::find(layers.begin(), layers.end(), layer);
    if (!layer || it == layers.end()) return;
    // Strips of layers that draw through this one must not run while their sources change.
    for (const auto& other : layers) {
        if (std::find(other->sources.begin(), other->sources.end(), layer.get()) == other->sources.end()) continue;
        for (const auto& [start, element] : other->elements)
            if (element) element->StopThumbnailRender();
    }
    layers.erase(it);
    Renumber(layers, &CLayer::flatIndex);
    auto& list = layersByType[layer->layerType];
    list.erase(std::remove(list.begin(), list.end(), layer), list.end());
    Renumber(list, &CLayer::typeIndex);
    // Sources that no other layer draws through lose their mark and go straight to their projector
    // again.
    UpdateSourceLayerFlags();
    for (const auto& other : layers) {
        // Plain pointers to the layer must go, as it may be destroyed once its last owner lets go.
        const auto source = std::find(other->sources.begin(), other->sources.end(), layer.get());
        if (source != other->sources.end()) other->sources.erase(source);
    }
}

void CProject::UpdateSourceLayerFlags()
{
    for (const auto& layer : layers) {
        layer->isSourceLayer = std::any_of(layers.begin(), layers.end(), [&](const std::shared_ptr<CLayer>& other) {
            return other != layer && std::find(other->sources.begin(), other->sources.end(), layer.get()) != other->sources.end();
        });
    }
}

std::vector<std::wstring> CProject::GetProjectorNames() const
{
    std::vector<std::wstring> names;
    // Only Animation layers are asked, and a name shared by several comes once, in order of first
    // use. The device lists below keep repeats.
    for (const auto& layer : layersByType.at(LayerType::Animation)) {
        if (layer->instanceName.empty()) continue;
        if (std::find(names.begin(), names.end(), layer->instanceName) == names.end()) names.push_back(layer->instanceName);
    }
    return names;
}

std::vector<std::wstring> CProject::GetTtlDeviceNames() const
{
    std::vector<std::wstring> names;
    for (const auto& layer : layersByType.at(LayerType::Ttl)) names.push_back(layer->instanceName);
    return names;
}

std::vector<std::wstring> CProject::GetDmxDeviceNames() const
{
    std::vector<std::wstring> names;
    for (const auto& layer : layersByType.at(LayerType::Dmx)) names.push_back(layer->instanceName);
    return names;
}

std::vector<std::unique_ptr<CTtlDeviceConfiguration>> CProject::GetTtlDeviceConfigurations() const
{
    std::vector<std::unique_ptr<CTtlDeviceConfiguration>> out;
    for (const auto& layer : layersByType.at(LayerType::Ttl)) {
        auto configuration = std::make_unique<CTtlDeviceConfiguration>();
        configuration->id = layer->deviceID;
        configuration->instanceName = layer->instanceName;
        out.push_back(std::move(configuration));
    }
    return out;
}

std::vector<CDmxDeviceConfiguration> CProject::GetDmxDeviceConfigurations() const
{
    std::vector<CDmxDeviceConfiguration> out;
    for (const auto& layer : layersByType.at(LayerType::Dmx)) {
        CDmxDeviceConfiguration configuration;
        configuration.id = layer->deviceID;
        configuration.instanceName = layer->instanceName;
        out.push_back(std::move(configuration));
    }
    return out;
}

LaserFrame CProject::GetFrameAt(std::wstring_view projector, int32_t t) const
{
    thread_local EvalScratch scratch;
    LaserFrame out;
    GetFrameInto(projector, t, out, scratch);
    return out;
}

void CProject::GetFrameInto(std::wstring_view projector, int32_t t, LaserFrame& out, EvalScratch& scratch) const
{
    // Level 0 belongs to this join and the layers start at depth 1, so their buffers stay apart.
    // Depth 1 also gives each layer a fresh visit budget.
    EvalScratch::Level& level = scratch.At(0);
    FrameJoiner joined(out, level.parts);
    for (const auto& layer : layers) {
        // A source layer shows through the layers that use it; drawn here too, its frame could
        // come twice.
        if (!IsOutputLayer(*layer) || layer->isSourceLayer || layer->instanceName != projector) continue;
        layer->GetFrameInto(t, joined.Next(), scratch, 1);
        joined.Add();
    }
    joined.Finish();
}

// Has to pass over the same layers in the same order as GetFrameInto, so that equal keys mean
// equal frames.
void CProject::GetFrameKey(std::wstring_view projector, int32_t t, FrameKey& key) const
{
    key.Clear();
    int32_t visitsLeft = kMaxLayerVisits;
    for (const auto& layer : layers) {
        if (!IsOutputLayer(*layer) || layer->isSourceLayer || layer->instanceName != projector) continue;
        layer->AppendFrameKey(t, key, visitsLeft, 1);
    }
}

// The first layer with the device's name decides, even when nothing covers t there: the answer is
// then 0 and later layers of that name are not asked.
int32_t CProject::GetTtlValueAt(std::wstring_view device, int32_t t) const
{
    for (const auto& layer : layersByType.at(LayerType::Ttl)) {
        if (layer->instanceName != device) continue;
        const auto* element = dynamic_cast<const CTtlElement*>(layer->ElementAt(t));
        return element ? element->ttlValue : 0;
    }
    return 0;
}

std::vector<uint8_t> CProject::GetDmxValuesAt(std::wstring_view device, int32_t t, int32_t channelCount) const
{
    std::vector<uint8_t> out;
    GetDmxValuesInto(device, t, channelCount, out);
    return out;
}

// As for TTL, the first matching layer decides. When no layer matches, channelCount sets the
// length, and a negative one gives an empty list.
void CProject::GetDmxValuesInto(std::wstring_view device, int32_t t, int32_t channelCount, std::vector<uint8_t>& out) const
{
    for (const auto& layer : layersByType.at(LayerType::Dmx)) {
        if (layer->instanceName != device) continue;
        return layer->GetDmxValuesInto(t, channelCount, out);
    }
    out.assign(static_cast<size_t>(std::max(channelCount, 0)), 0);
}

std::shared_ptr<CTimedElement> CProject::SelectElement(CLayer* layer, std::shared_ptr<CTimedElement> element, bool force)
{
    // An unchanged selection is not passed to the timeline unless force is set. From here on the
    // element is read from the member, because the parameter may have been moved from.
    const bool changed = layer != selectedLayer || element != selectedElement;
    if (changed) {
        selectedLayer = layer;
        selectedElement = std::move(element);
    }
    if ((changed || force) && timeline) timeline->SelectElement(layer ? layer->panelId : 0, nullptr, false, selectedElement);
    return selectedElement;
}

void CProject::PushAction(std::unique_ptr<CAction> action)
{
    if (action) undoStack.push_back(std::move(action));
}

// Gives the factory a reader and a step to run after it. The static_cast holds because the reader
// of this kind makes a CProject and nothing else.
void RegisterProjectDocument(CDocumentKinds& kinds)
{
    // The ILDA files are read from the project's folder, known only once the file is read.
    kinds.RegisterXmlType(
        L"Project",
        [](XmlReader& reader) -> std::unique_ptr<CKorvantelFile> { return std::make_unique<CProject>(reader); },
        [](CKorvantelFile& document) { static_cast<CProject&>(document).LoadIldaFiles(); });
}
