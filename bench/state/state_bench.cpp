// One write told to many watchers: the state container against plain value notifiers doing
// the same fan-out.

#include "core/state/providers.h"
#include "core/utils/value_notifier.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kivora;

namespace {

// The subscribers are spread evenly: 1000 / 100 gives a step of 10, so they listen to nodes 0, 10,
// 20 up to 990. The subscriber count should divide the node count and not exceed it, or the step
// becomes uneven or 0.
constexpr int kComputed = 1000;
constexpr int kSubscribers = 100;

const StateProvider<int> source("source", [](Ref) { return 0; });
// Each member adds its own index to the source, so a write that changes the source changes all of
// them: with the source at 3, member 10 holds 13.
const Family<int, Provider<int>> derived(
    "derived", [](const int& i) { return [i](Ref ref) { return ref.watch(source) + i; }; });

// Median time per write of each benchmark, for the ratio printed at the end.
struct Medians {
    double provider = 0;
    double notifier = 0;
    // Runs when the program exits, after the benchmarks; if a filter left one of them out, its
    // median is still 0 and no ratio is printed.
    ~Medians()
    {
        if (provider > 0 && notifier > 0)
            std::printf("BM_ProviderFanout / BM_ValueNotifierFanout = %.2f\n", provider / notifier);
    }
} medians;

// Takes a copy because nth_element reorders it. An even count gives the upper middle: {4, 1, 3, 2}
// yields 3.
double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

void BM_ProviderFanout(benchmark::State& state)
{
    ProviderContainer container;
    long long told = 0;
    // Reads every member before the timed loop, so that their first computation is not measured.
    for (int i = 0; i < kComputed; ++i)
        container.read(derived(i));
    for (int i = 0; i < kSubscribers; ++i)
        container.listen(derived(i * (kComputed / kSubscribers)), nullptr,
            [&told](const auto&, int) { ++told; });
    int value = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        source.set(container, ++value);
        samples.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // Five writes must give 500 calls. No event loop runs in between, so the calls have to arrive
    // within set() itself.
    if (told != static_cast<long long>(value) * kSubscribers)
        state.SkipWithError("not every subscriber was told");
    // The library may call this function several times while it settles the iteration count; the
    // last run's median stays.
    medians.provider = median(samples);
    state.counters["median_ms"] = medians.provider;
}
BENCHMARK(BM_ProviderFanout)->Unit(benchmark::kMicrosecond);

void BM_ValueNotifierFanout(benchmark::State& state)
{
    ValueNotifier<int> root(0);
    std::vector<std::unique_ptr<ValueNotifier<int>>> nodes;
    nodes.reserve(kComputed);
    for (int i = 0; i < kComputed; ++i) {
        auto node = std::make_unique<ValueNotifier<int>>(i);
        ValueNotifier<int>* n = node.get();
        // Mirrors the derived providers by hand: each node recomputes root + i on every change,
        // whether or not it has a subscriber.
        QObject::connect(&root, &ValueNotifierBase::changed, n,
            [n, &root, i] { n->setValue(root.value() + i); });
        nodes.push_back(std::move(node));
    }
    long long told = 0;
    // The same every tenth node as in the provider benchmark, so both sides make equal numbers of
    // calls.
    for (int i = 0; i < kSubscribers; ++i)
        QObject::connect(nodes[size_t(i * (kComputed / kSubscribers))].get(),
            &ValueNotifierBase::changed, [&told] { ++told; });
    int value = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        root.setValue(++value);
        samples.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    if (told != static_cast<long long>(value) * kSubscribers)
        state.SkipWithError("not every subscriber was told");
    medians.notifier = median(samples);
    state.counters["median_ms"] = medians.notifier;
}
BENCHMARK(BM_ValueNotifierFanout)->Unit(benchmark::kMicrosecond);

} // namespace
