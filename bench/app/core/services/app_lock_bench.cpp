// One app-lock PIN check at the stored hash's limits: costly enough to make guessing a 4-digit
// PIN from a copied store slow, short enough for the lock screen (it runs off the UI thread).

#include "core/services/pin_hash.h"

#include <benchmark/benchmark.h>

namespace {

void BM_AppLockVerifyPin(benchmark::State& state)
{
    const QString stored = kivora::PinHash::hashNow(QStringLiteral("4821"));
    bool matched = false;
    for (auto _ : state) {
        matched = kivora::PinHash::verifyNow(QStringLiteral("4821"), stored);
        benchmark::DoNotOptimize(matched);
    }
    if (!matched) {
        state.SkipWithError("the PIN did not match its hash");
    }
}
BENCHMARK(BM_AppLockVerifyPin)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
