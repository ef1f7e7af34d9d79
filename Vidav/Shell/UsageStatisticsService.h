// The application's usage statistics: where a build sends them, if anywhere.
#pragma once

#include "Vidav/UsageStatistics/UsageStatistics.h"

#include <asio/io_context.hpp>

#include <memory>
#include <string_view>

namespace vidav::UsageStatisticsService {

/// The base address the build names ("VIDAV_USAGE_STATISTICS_URL"); empty when it names none, and then
/// nothing is ever sent.
std::string_view configuredBaseURL();

/// The service over the shared settings: sending only with an https address from the build and outside
/// the test programs.
std::unique_ptr<UsageStatistics> makeShipped(MainQueue& mainQueue, asio::io_context& io);

} // namespace vidav::UsageStatisticsService
