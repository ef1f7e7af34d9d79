// A sound output that records what it was asked: each file loaded, each play with its volume, each stop, each
// beep. A file loads when its text begins with "RIFF"; anything else is not audio.
#pragma once

#include "Vidav/Visibility/SoundOutput.h"

#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vidav::testing {

struct RecordingSoundOutput : SoundOutput {
    std::vector<std::string> calls;

    struct Sound : PlayableSound {
        RecordingSoundOutput& output;
        std::string name;
        bool playing = false;
        double volume = 1;
        Sound(RecordingSoundOutput& output, std::string name) : output(output), name(std::move(name)) {}
        bool isPlaying() const override { return playing; }
        void stop() override {
            playing = false;
            output.calls.push_back("stop " + name);
        }
        void setVolume(double value) override { volume = value; }
        void play() override {
            playing = true;
            std::ostringstream line;
            line << "play " << name << " at " << std::setprecision(3) << volume;
            output.calls.push_back(line.str());
        }
    };

    std::shared_ptr<PlayableSound> load(const std::filesystem::path& path) override {
        calls.push_back("load " + path.filename().string());
        std::ifstream file(path, std::ios::binary);
        std::string head(4, '\0');
        if (!file.read(head.data(), 4) || head != "RIFF")
            return nullptr;
        return std::make_shared<Sound>(*this, path.filename().string());
    }
    void beep() override { calls.push_back("beep"); }

    /// The calls since the last look.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

} // namespace vidav::testing
