#pragma once
// Two sides of a comparison measured in turns. One sample of each, taken one after the other,
// mostly measures what else the machine did meanwhile; alternating the order over several
// rounds and reporting the median ratio with its range shows how far the figure can be trusted.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace corvane::bench {

struct RatioSummary {
    std::vector<double> ratios; // in round order
    double median = 0;
    double lowest = 0;
    double highest = 0;
};

[[nodiscard]] inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

[[nodiscard]] inline RatioSummary summariseRatios(std::vector<double> ratios)
{
    RatioSummary summary;
    summary.ratios = ratios;
    if (ratios.empty())
        return summary;
    summary.median = median(ratios);
    summary.lowest = *std::min_element(ratios.begin(), ratios.end());
    summary.highest = *std::max_element(ratios.begin(), ratios.end());
    return summary;
}

// Runs `baseline` and `candidate` `rounds` times, the baseline first in even rounds and second
// in odd ones; each returns its rate (higher is better). Gives the candidate/baseline ratios.
[[nodiscard]] inline RatioSummary alternate(
    int rounds, const std::function<double()>& baseline, const std::function<double()>& candidate)
{
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double base = 0;
        double other = 0;
        if (round % 2 == 0) {
            base = baseline();
            other = candidate();
        } else {
            other = candidate();
            base = baseline();
        }
        ratios.push_back(base > 0 ? other / base : 0);
    }
    return summariseRatios(std::move(ratios));
}

// "<label> median 0.91 (lowest 0.86, highest 0.95 over 5 alternating rounds)", then each round's.
inline void printRatio(const char* label, const RatioSummary& summary, const char* target)
{
    std::printf("%s median %.2f (lowest %.2f, highest %.2f over %zu alternating rounds)%s%s\n", label,
        summary.median, summary.lowest, summary.highest, summary.ratios.size(), target ? "  " : "",
        target ? target : "");
    std::printf("  per round:");
    for (double ratio : summary.ratios)
        std::printf(" %.2f", ratio);
    std::printf("\n");
}

} // namespace corvane::bench
