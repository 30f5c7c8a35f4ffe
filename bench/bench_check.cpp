#include "check/ValidarNIF.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

namespace nifcheck {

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

// The same texts as bytes, as the command line reads them.
constexpr std::array<std::string_view, 8> ByteTexts = {
    "123456789", "123456780", "500000000", "300000006",
    "450000001", "012345679", "12345 789", "99999999\xef\xbc\x99",
};

void BM_ValidarNIF_Bytes(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ValidarNIF(ByteTexts[i++ % ByteTexts.size()]));
    }
}
BENCHMARK(BM_ValidarNIF_Bytes);

} // namespace

} // namespace nifcheck
