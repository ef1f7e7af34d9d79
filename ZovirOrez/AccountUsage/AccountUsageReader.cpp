#include "ZovirOrez/AccountUsage/AccountUsageReader.h"

#include <algorithm>
#include <numeric>

namespace vidav::AccountUsageReader {

std::vector<AccountMeter> current(const std::vector<AccountMeter>& meters, TimePoint now) {
    std::vector<AccountMeter> fresh;
    std::ranges::copy_if(meters, std::back_inserter(fresh), [&](const AccountMeter& meter) {
        return meter.fetchedAt && now - *meter.fetchedAt <= freshness;
    });
    return fresh;
}

double pressure(const AccountMeter& meter, TimePoint now) {
    const auto share = [&](const std::optional<RateWindow>& window) {
        if (!window || window->resetsAt <= now)
            return 0.0;
        return static_cast<double>(std::clamp<std::int64_t>(window->usedPercentage, 0, 100)) / 100;
    };
    if (!meter.windows)
        return 0;
    return std::max(share(meter.windows->fiveHour), share(meter.windows->sevenDay));
}

std::vector<AccountMeter> capped(const std::vector<AccountMeter>& meters, std::size_t limit, TimePoint now) {
    if (meters.size() <= limit)
        return meters;
    std::vector<std::size_t> order(meters.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The header echo's order: higher pressure first, then the smaller key, so the echoed account is
    // always among the rows.
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        const double pressureA = pressure(meters[a], now);
        const double pressureB = pressure(meters[b], now);
        if (pressureA != pressureB)
            return pressureA > pressureB;
        return meters[a].accountKey < meters[b].accountKey;
    });
    order.resize(limit);
    std::ranges::sort(order);
    std::vector<AccountMeter> kept;
    for (std::size_t index : order)
        kept.push_back(meters[index]);
    return kept;
}

std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string label(const AccountMeter& meter) {
    if (meter.provider == MeterProvider::codex) {
        const std::string home = lastPathComponent(meter.accountKey);
        return home == ".codex" ? "Codex" : "Codex \u00b7 " + home;
    }
    if (meter.email)
        return meter.email->substr(0, meter.email->find('@'));
    if (meter.accountKey.starts_with('/') || meter.accountKey.size() < 8)
        return lastPathComponent(meter.accountKey);
    return meter.accountKey.substr(0, 8);
}

} // namespace vidav::AccountUsageReader
