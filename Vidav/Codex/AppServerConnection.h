// The app-server client of this moment, as the desktop app's threads send their requests and answers on it.
// The app-server watcher owns it; it is built after the threads (it hands them its traffic), so the threads
// are bound to it once, where the state connects the two.
#pragma once

#include "Vidav/Codex/CodexAppServerClient.h"
#include "ZovirOrez/Support/Port.h"

#include <memory>

namespace vidav {

class AppServerConnection : public virtual PortProvider {
public:
    virtual ~AppServerConnection() = default;
    /// Null while none runs.
    virtual const std::shared_ptr<CodexAppServerClient>& client() const = 0;
};

} // namespace vidav
