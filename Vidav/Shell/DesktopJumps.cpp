#include "Vidav/Shell/DesktopJumps.h"

#include "Vidav/Jump/DesktopTerminalRoutes.h"
#include "Vidav/Jump/SocketHerdrJumpStrategy.h"
#include "Vidav/Platform/X11Workspace.h"

namespace vidav {

namespace {

/// What every jump of the process routes through; shared by the presenter's stored operations.
struct DesktopJumpRoutes {
    std::unique_ptr<X11Workspace> workspace;
    DesktopTerminalRoutes routes;
    SocketHerdrJumpStrategy herdr;
    RouteChoiceDesktop desktop;

    explicit DesktopJumpRoutes(std::unique_ptr<X11Workspace> connected)
        : workspace(std::move(connected)), routes(*workspace),
          desktop(RouteChoiceDesktop::system(*workspace)) {}
};

} // namespace

std::shared_ptr<JumpPresenter> makeDesktopJumpPresenter(MainQueue& queue) {
    auto workspace = X11Workspace::connect();
    if (!workspace)
        return std::make_shared<JumpPresenter>();
    auto desktop = std::make_shared<DesktopJumpRoutes>(std::move(workspace));
    JumpPresenter::Services services;
    services.queue = &queue;
    services.activate = [desktop](const SessionSnapshot& session, const std::string& sessionId,
                                  const std::vector<Environment>& peers, const std::set<std::string>& live,
                                  DeferredFailure onDeferredFailure) {
        return TerminalActivator::activate(session, sessionId, peers, live, std::move(onDeferredFailure),
                                           desktop->routes, desktop->herdr, desktop->desktop);
    };
    services.frontmostPid = [desktop] { return desktop->workspace->frontmostApplicationPid(); };
    return std::make_shared<JumpPresenter>(std::move(services));
}

} // namespace vidav
