// The compiled show (".kvls"): a small XML document naming its audio file, its show frame file,
// the frame rate of the frame index, its length, its projectors and its TTL and DMX devices.
// The projector list gives the projector indexes of the show frame file, the device lists the
// order of its TTL and DMX sections. A show lives on the UI thread; the show player reads its
// fields while it plays and writes nothing but a missing duration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DeviceConfiguration.h"
#include "model/KorvantelFile.h"

class XmlReader;

class CShowFile : public CKorvantelFile {
public:
    CShowFile() = default;
    // The reader stands on the root element "KorvantelFile" (or one of its attributes). Reads
    // the root's attributes, then every node to the end of the input; broken XML ends reading
    // with what was read. Bad numbers throw the standard conversion errors.
    explicit CShowFile(XmlReader& reader);

    void WriteXml(XmlWriter& writer) const override;

    std::wstring id;         // document id (GUID text); the key of the show map
    std::wstring audioFile;  // relative to folder; empty: the show plays on the stopwatch
    std::wstring frameFile;  // show frame file, relative to folder
    int32_t frameRate = 0;   // frames per second of the frame index
    int32_t duration = 0;    // ms; 0: the media's duration
    int32_t offset = 0;      // ms; kept with the document, nothing depends on it
    std::vector<std::wstring> ProjectorNames;
    std::vector<std::unique_ptr<CTtlDeviceConfiguration>> TtlDeviceConfigurations;
    std::vector<CDmxDeviceConfiguration> DmxDeviceConfigurations;
};

// The show frame file of a show: folder joined with frameFile, where frameFile must be one
// plain file name ('\' read as '/'); a different letter case is found in the same folder.
// Throws "Unable to open file." when the name is not a plain file name.
std::wstring ShowFrameFilePath(const CShowFile& show);

// Converts a show written before "1.9.0.0": an empty id gets a new one, the projectors become
// the single "Main Projector", the ILDA frame file is converted in place (its old bytes kept as
// ".old") and the show document is saved, so that the next open finds it converted. The frame
// file must lie inside the show's folder. Throws "Invalid frame rate." for a rate of 0 or less,
// "Unable to open file." for a frame file outside the folder, or the reader's and writer's
// errors; the show file is written only after the frame file was converted.
void ConvertOldShow(CShowFile& show);
