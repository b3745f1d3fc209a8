// Controller records: which driver family (`name`), which device of it (`data`, opaque text that
// may be empty) and which instance (`instanceNumber`) serve a projector, TTL or DMX device. The
// same record is an entry of a family's device list. Stored as XML in the configuration file,
// documents and show maps. Plain values; one thread at a time.
#pragma once

#include <cstdint>
#include <string>

class XmlReader;
class XmlWriter;

class CDeviceController {
public:
    CDeviceController() = default;
    CDeviceController(std::wstring familyName, std::wstring deviceData, int32_t instance);
    virtual ~CDeviceController() = default;
    CDeviceController(const CDeviceController&) = default;
    CDeviceController& operator=(const CDeviceController&) = default;
    CDeviceController(CDeviceController&&) = default;
    CDeviceController& operator=(CDeviceController&&) = default;

    // The base writes nothing; each kind writes its own element.
    virtual void WriteXml(XmlWriter& writer) const;
    // Same family and device; the instance number counts only when `data` is empty.
    virtual bool Equals(const CDeviceController& other) const;
    virtual bool NotEquals(const CDeviceController& other) const { return !Equals(other); }

    std::wstring name;           // driver family name, as OpenDeviceDriver knows it
    std::wstring data;           // the device's id within its family; may be empty
    int32_t instanceNumber = 0;  // which device of the family

protected:
    // Takes the attributes `name`, `instanceNumber` and `data` that are present.
    void ReadAttributes(const XmlReader& reader);
    void WriteAttributes(XmlWriter& writer, bool dataWhenEmpty) const;
};

// Element "ProjectorController": attributes only, `data` only when not empty.
class CProjectorController : public CDeviceController {
public:
    using CDeviceController::CDeviceController;
    CProjectorController() = default;
    // The reader stands on the element's start tag and stays there.
    explicit CProjectorController(XmlReader& reader);
    void WriteXml(XmlWriter& writer) const override;
};

// Element "TtlDeviceController": `data` always written (also empty), child "StartBit".
class CTtlDeviceController : public CDeviceController {
public:
    using CDeviceController::CDeviceController;
    CTtlDeviceController() = default;
    // Consumes the element up to its end tag.
    explicit CTtlDeviceController(XmlReader& reader);
    void WriteXml(XmlWriter& writer) const override;

    int32_t StartBit = 0;  // first TTL output bit of the device, counted from 0
};

// Element "DmxDeviceController": `data` only when not empty, child "StartChannel".
class CDmxDeviceController : public CDeviceController {
public:
    using CDeviceController::CDeviceController;
    CDmxDeviceController() = default;
    // Consumes the element up to its end tag; StartChannel is kept within 1..512.
    explicit CDmxDeviceController(XmlReader& reader);
    void WriteXml(XmlWriter& writer) const override;

    int32_t StartChannel = 1;  // first DMX channel of the device, 1..512
};
