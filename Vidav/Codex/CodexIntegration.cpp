#include "Vidav/Codex/CodexIntegration.h"

#include "Vidav/Codex/CodexCLIQuestionsSocketController.h"

#include "Vidav/CodexTrust/CodexPermissionRules.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"

namespace vidav {

bool CodexIntegration::rolloutIsInternal(const std::string& rolloutPath) {
    const auto meta = CodexRolloutReaders::meta(rolloutPath);
    return meta && meta->kind.isInternal();
}

bool CodexIntegration::canPersistAlwaysAllowRule(const HookEvent& event) {
    return CodexPermissionRules::canPersistAlwaysAllowRule(event, ConfigInstaller::codexHome());
}

bool CodexIntegration::persistAlwaysAllowRule(const HookEvent& event) {
    return CodexPermissionRules::persistAlwaysAllowRule(event, ConfigInstaller::codexHome());
}

CodexCLIQuestionsController*
CodexIntegration::startCLIQuestionsController(std::weak_ptr<CodexCLIQuestionsHost> host) {
    if (!cliQuestions_)
        cliQuestions_ =
            std::make_unique<CodexCLIQuestionsSocketController>(std::move(host), cliQuestionsSetup);
    return cliQuestionsController();
}

} // namespace vidav
