// The common base of effects and frame sources: the configuration window shows either kind
// and deletes them through this base.
#pragma once

class CConfigurable {
public:
    virtual ~CConfigurable() = default;
};
