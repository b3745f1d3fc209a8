// The project document: a timeline of layers bound to projectors, TTL devices and DMX devices,
// the audio or video file that sets its length, cues, the ILDA files its animations play, and
// the undo history. Read from and written to ".kvlp" files (root "KorvantelFile", xsi:type
// "Project"), built new by the New Project dialog, edited by the timeline through actions.
// For any time in ms it answers the laser frame of a named projector, the TTL value of a named
// TTL device and the DMX bytes of a named DMX device.
// Threads: built, edited, read and written on the UI thread. While it plays nothing edits it,
// and the players' threads call the Get...At / Get...Into operations at once without a lock;
// each thread brings its own EvalScratch so that a warm call allocates nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DeviceConfiguration.h"
#include "core/LaserFrame.h"
#include "model/Action.h"
#include "model/CurrentProject.h"
#include "model/KorvantelFile.h"
#include "model/Layer.h"
#include "model/MediaDurationProbe.h"
#include "model/TimedElement.h"
#include "model/TimelineView.h"

class CDocumentKinds;
class XmlReader;
class XmlWriter;

// The frame rate of the current project (30 before any); any thread.
int32_t CurrentFrameRate();

class CProject : public CKorvantelFile, public IIldaFileProvider {
public:
    // A new project: three animation layers for "Main Projector", a new id, modified. Sets the
    // frame period and becomes the current project.
    CProject(std::wstring projectName, int32_t rate, std::wstring path, std::wstring projectFolder);
    // From a reader on the root's xsi:type attribute. Becomes the current project only when the
    // whole document was read; a failure leaves the current project and the frame period as
    // they were. A frame rate missing or below 1 reads as 30.
    explicit CProject(XmlReader& reader);
    // Stops every strip rendering, deletes the undo actions newest first, and stops being the
    // current project.
    ~CProject() override;

    void WriteXml(XmlWriter& writer) const override;

    // audioFile = name; an empty name makes the project ten minutes long; otherwise the media's
    // duration, when the file (a plain name in folder) opens, and hasAudio when it is not 0.
    void SetAudioFile(const std::wstring& fileName, IMediaDurationProbe& probe);

    // Reads the ILDA files of ildaCacheList from <folder>/ILDA, then binds the layers. Throws
    // "The following files are corrupt or missing.\r\n" + one name and "\r\n" per failing file,
    // leaving the layers unbound.
    void LoadIldaFiles();
    // Binding in passes: source layers (bad indices and cycles dropped), every frame source,
    // then effects and strips. Elements that fail are removed (recorded for undo).
    void Bind();

    IldaFile* AcquireIldaFile(const std::wstring& fileName) override;
    std::vector<std::wstring> GetIldaFilePaths() const;
    std::vector<IldaFile*> GetIldaFiles();
    // The use count of an animation's ILDA file (by the file-name part of its path) up, making
    // an empty entry when there is none; or down when there is one. Other elements: nothing.
    void AddIldaUse(const CTimedElement& element);
    void ReleaseIldaUse(const CTimedElement& element);

    std::shared_ptr<CLayer> AddLayer(LayerType type, std::wstring device, std::wstring instance);
    // An Effect layer at position of layers (clamped), before the first Effect layer below it.
    std::shared_ptr<CLayer> InsertLayer(int32_t position, std::wstring device, std::wstring instance);
    void RemoveLayer(const std::shared_ptr<CLayer>& layer);
    // Puts a layer that is not in the project back at position of layers (clamped), and into
    // its type's list before the first layer below it; both lists renumbered.
    void PutBackLayer(const std::shared_ptr<CLayer>& layer, int32_t position);
    void UpdateSourceLayerFlags();

    std::vector<std::wstring> GetProjectorNames() const;
    std::vector<std::wstring> GetTtlDeviceNames() const;
    std::vector<std::wstring> GetDmxDeviceNames() const;
    std::vector<std::unique_ptr<CTtlDeviceConfiguration>> GetTtlDeviceConfigurations() const;
    std::vector<CDmxDeviceConfiguration> GetDmxDeviceConfigurations() const;

    // The frames of the projector's Animation and Effect layers at t (source layers only
    // through the layers that use them), joined with blanked travel.
    LaserFrame GetFrameAt(std::wstring_view projector, int32_t t) const;
    void GetFrameInto(std::wstring_view projector, int32_t t, LaserFrame& out, EvalScratch& scratch) const;
    // key becomes what GetFrameInto(projector, t, ...) depends on at t: while the project does
    // not change, equal keys give equal frames (see FrameKey).
    void GetFrameKey(std::wstring_view projector, int32_t t, FrameKey& key) const;
    // The value of the TTL element covering t on the device's first Ttl layer, else 0.
    int32_t GetTtlValueAt(std::wstring_view device, int32_t t) const;
    // The bytes of the device's first Dmx layer at t, else channelCount zeros.
    std::vector<uint8_t> GetDmxValuesAt(std::wstring_view device, int32_t t, int32_t channelCount) const;
    void GetDmxValuesInto(std::wstring_view device, int32_t t, int32_t channelCount, std::vector<uint8_t>& out) const;

    // Stores a changed selection and tells the timeline (also unchanged when force).
    std::shared_ptr<CTimedElement> SelectElement(CLayer* layer, std::shared_ptr<CTimedElement> element, bool force);
    // Takes an applied action onto the undo stack.
    void PushAction(std::unique_ptr<CAction> action);

    int32_t frameRate = 30;
    IldaCache ildaCache;
    std::vector<std::wstring> ildaCacheList;  // "name" or "name:frames" as read
    std::vector<std::shared_ptr<CLayer>> layers;
    std::map<LayerType, std::vector<std::shared_ptr<CLayer>>> layersByType;
    std::wstring audioFile;  // relative to folder
    ITimelineView* timeline = nullptr;              // not owned; set by the project frame
    std::shared_ptr<IStripListener> stripListener;  // told of finished strips, from any thread
    std::shared_ptr<CTimedElement> selectedElement;
    CLayer* selectedLayer = nullptr;  // not owned
    std::deque<std::unique_ptr<CAction>> undoStack;  // newest at the back
    std::map<int32_t, uint32_t> cueTimes;            // ms -> colour 0x00BBGGRR
    bool hasAudio = false;
    std::wstring id;
    int32_t duration = 0;  // ms
    CTimedElement* clipboardElement = nullptr;  // not owned

    // Becomes the current project (the one recorded edits go to) and sets the frame period and
    // rate from its frame rate; UI thread, while nothing plays.
    void MakeCurrent();

private:
    CProject();
    void Read(XmlReader& reader);
    void CancelRenders();
};

// Adds the project kind (xsi:type "Project") to the document kinds.
void RegisterProjectDocument(CDocumentKinds& kinds);
