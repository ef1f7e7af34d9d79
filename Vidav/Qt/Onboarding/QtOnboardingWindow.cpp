#include "Vidav/Qt/Onboarding/QtOnboardingWindow.h"

#include "Vidav/Qt/Onboarding/QmlOnboardingCard.h"

namespace vidav::QtOnboardingWindow {

QtDeskWindowHost::ContentBuilder contentBuilder(OnboardingWindowController& controller) {
    return [&controller] {
        DeskWindowContent content;
        if (!controller.model())
            return content;
        auto card = std::make_unique<QmlOnboardingCard>(controller.model(), controller.environment().trust,
                                                        controller.environment().showsMoveNote);
        content.document = "import Vidav\nOnboardingCard {}\n";
        content.initialProperties = {{"model", QVariant::fromValue(static_cast<QObject*>(card.get()))}};
        content.owned.push_back(std::move(card));
        return content;
    };
}

} // namespace vidav::QtOnboardingWindow
