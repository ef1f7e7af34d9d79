#include "Vidav/Shell/UsageStatisticsService.h"

#include "Vidav/Shell/AppVersion.h"
#include "Vidav/UsageStatistics/HTTPUsageStatisticsTransport.h"
#include "ZovirOrez/Host/SettingsStore.h"

namespace vidav::UsageStatisticsService {

std::string_view configuredBaseURL() {
#ifdef VIDAV_USAGE_STATISTICS_URL
    return VIDAV_USAGE_STATISTICS_URL;
#else
    return {};
#endif
}

std::unique_ptr<UsageStatistics> makeShipped(MainQueue& mainQueue, asio::io_context& io) {
    UsageStatistics::Setup setup;
    setup.defaults = &SettingsStore::defaults();
    setup.mainQueue = &mainQueue;
    if (const auto endpoint = UsageStatisticsEndpoint::resolve(configuredBaseURL()))
        setup.transport = std::make_shared<HTTPUsageStatisticsTransport>(io, *endpoint);
    setup.facts = [] { return UsageStatisticsFacts::live(AppVersion::current(), AppVersion::build()); };
    setup.buildAllowsSending =
        setup.transport != nullptr && !UsageStatisticsGate::isRunningUnderTests(processEnvironment());
    return std::make_unique<UsageStatistics>(std::move(setup));
}

} // namespace vidav::UsageStatisticsService
