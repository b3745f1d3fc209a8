// What the tests of the program's dialogs start from: the configuration loaded with one
// projector ("Main Laser"), the given prompts as the program's, and a media probe that finds
// nothing.
#pragma once

#include <filesystem>
#include <optional>

#include "app/KorvantelApp.h"
#include "core/AppConfiguration.h"
#include "model/MediaDurationProbe.h"
#include "tests/support/GuiTestSupport.h"
#include "ui/rules/ShellConfiguration.h"

class NoProbe : public IMediaDurationProbe {
public:
    std::optional<int32_t> Probe(const std::filesystem::path&) override { return std::nullopt; }
};

inline void LoadConfigurationWithAProjector(IShellPrompts& prompts)
{
    shellconfig::Load();
    TestApp().SetPrompts(&prompts);
    CAppConfiguration::Edit([](CAppConfiguration& c) {
        CProjectorConfiguration projector;
        projector.Name = L"Main Laser";
        c.ProjectorConfigs.push_back(std::move(projector));
    });
}
