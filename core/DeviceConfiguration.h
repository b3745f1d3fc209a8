// Device entries of the configuration file, documents and show maps: the abstract
// CDeviceConfiguration and the TTL and DMX device records. A TTL entry names its TtlDeviceType
// by `id`, a DMX entry its DMX device definition by `id`; `instanceName` is the device's own
// name. Copies share the controller. Plain values; one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/DeviceController.h"

class XmlReader;
class XmlWriter;

class CDeviceConfiguration {
public:
    virtual ~CDeviceConfiguration() = default;
    // Writes the record as one element named elementName, with its controller when
    // withController is set and there is one.
    virtual void WriteXml(XmlWriter& writer, std::wstring_view elementName, bool withController) const = 0;

protected:
    CDeviceConfiguration() = default;
    CDeviceConfiguration(const CDeviceConfiguration&) = default;
    CDeviceConfiguration& operator=(const CDeviceConfiguration&) = default;
    CDeviceConfiguration(CDeviceConfiguration&&) = default;
    CDeviceConfiguration& operator=(CDeviceConfiguration&&) = default;
};

class CTtlDeviceConfiguration : public CDeviceConfiguration {
public:
    CTtlDeviceConfiguration() = default;
    // The reader stands on the start tag of elementName; the element is consumed to its end.
    CTtlDeviceConfiguration(XmlReader& reader, std::wstring_view elementName);
    void WriteXml(XmlWriter& writer, std::wstring_view elementName, bool withController) const override;
    // Equal `id` and `instanceName`; the controller is not compared.
    bool operator==(const CTtlDeviceConfiguration& other) const { return id == other.id && instanceName == other.instanceName; }

    std::shared_ptr<CTtlDeviceController> controller;  // none = not assigned
    std::wstring id;                                   // TtlDeviceType id
    std::wstring instanceName;
};

class CDmxDeviceConfiguration : public CDeviceConfiguration {
public:
    CDmxDeviceConfiguration() = default;
    CDmxDeviceConfiguration(XmlReader& reader, std::wstring_view elementName);
    void WriteXml(XmlWriter& writer, std::wstring_view elementName, bool withController) const override;
    bool operator==(const CDmxDeviceConfiguration& other) const { return id == other.id && instanceName == other.instanceName; }

    std::shared_ptr<CDmxDeviceController> controller;  // none = not assigned
    std::wstring id;                                   // DmxDeviceDef id
    std::wstring instanceName;
};
