#include "Vidav/Codex/CodexIntegration.h"

#include "Vidav/Codex/CodexCLIQuestionsSocketController.h"

#include "Vidav/CodexTrust/CodexPermissionRules.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/InstallerQueue.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"

namespace vidav {

bool CodexIntegration::rolloutIsInternal(const std::string& rolloutPath) {
    const auto meta = CodexRolloutReaders::meta(rolloutPath);
    return meta && meta->kind.isInternal();
}

bool CodexIntegration::canPersistAlwaysAllowRule(const HookEvent& event) {
    return CodexPermissionRules::canPersistAlwaysAllowRule(event, ConfigInstaller::codexHome());
}

void CodexIntegration::persistAlwaysAllowRule(const HookEvent& event, std::function<void(bool)> done) {
    auto write = [event, codexHome = ConfigInstaller::codexHome()] {
        return CodexPermissionRules::persistAlwaysAllowRule(event, codexHome);
    };
    if (installer == nullptr) {
        done(write());
        return;
    }
    installer->run<bool>(std::move(write), std::move(done));
}

bool CodexIntegration::ownsQuestionSession(const std::string& sessionId) {
    const auto* controller = cliQuestionsController();
    return controller != nullptr && controller->ownsSession(sessionId);
}

void CodexIntegration::receiveRolloutQuestionEvents(const std::vector<CodexQuestionLifecycleEvent>& events,
                                                    const std::string& sessionId, bool isBackfill,
                                                    const std::optional<std::string>& legacyCallId) {
    if (auto* controller = cliQuestionsController())
        controller->receiveRolloutEvents(events, sessionId, isBackfill, legacyCallId);
}

CodexCLIQuestionsController*
CodexIntegration::startCLIQuestionsController(std::weak_ptr<CodexCLIQuestionsHost> host) {
    if (!cliQuestions_)
        cliQuestions_ =
            std::make_unique<CodexCLIQuestionsSocketController>(std::move(host), cliQuestionsSetup);
    return cliQuestionsController();
}

} // namespace vidav
