// What the program does before its application object exists, and right after: each step has to come
// before something later (the lock before any file is written, the process-wide choices while this is the
// only thread, the migrations before any setting is read), so they run here, in one order, apart from the
// parts the shell builds once there is an application.
#pragma once

#include "Vidav/Shell/InstanceLock.h"
#include "ZovirOrez/Support/SaveQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <memory>
#include <optional>

namespace vidav {

class StartUp {
public:
    /// Runs every step up to the application object. Answers the status to exit with when the program ends
    /// here (help, the version, no display, another instance running), else nothing.
    [[nodiscard]] std::optional<int> begin(int argc, char* argv[]);
    /// The steps that need the application object; call it right after the object exists.
    void settleApplication() const;

    /// The settings, the sessions file and the census are encoded on the main thread and written and flushed
    /// here; the end of the program waits for the last write.
    SaveQueue& saves() const { return *saves_; }
    /// The read end of the termination signals' pipe; negative when they could not be caught.
    int signalPipe() const { return signalPipe_; }

private:
    // Held to the end of the process, and released after everything else: nothing this instance does
    // outlives its claim to the user's files.
    std::optional<InstanceLock> instanceLock_;
    std::optional<SerialQueue> fontConfiguration_;
    std::shared_ptr<SaveQueue> saves_;
    int signalPipe_ = -1;
    bool softwareSceneGraph_ = false;
};

} // namespace vidav
