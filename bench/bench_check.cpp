#include "ValidarNIF.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

namespace {

// A mix of valid numbers, wrong check digits, wrong starts and non-digits.
constexpr std::array<std::u16string_view, 8> Texts = {
    u"123456789", u"123456780", u"500000000", u"300000006",
    u"450000001", u"012345679", u"12345 789", u"99999999\uff19",
};

void BM_ValidarNIF(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ValidarNIF(Texts[i++ % Texts.size()]));
    }
}
BENCHMARK(BM_ValidarNIF);

} // namespace
