#pragma once
// ValidarNIF on a line of exactly nine bytes, the common line of a list of numbers, judged
// with SSE2 vectors and without branches: the digit test, the weighted sum and the table
// look-ups at once. Elsewhere it is ValidarNIF itself.

#include "check/NifRules.h"
#include "check/ValidarNIF.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace nifcheck {

#endif

// `text` must have 16 readable bytes; only the first nine are judged.
[[gnu::always_inline]] inline bool IsValidNineBytes(const char* text) noexcept
{
#if defined(__SSE2__)
    const __m128i values =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), _mm_set1_epi8('0'));
    const __m128i nine = _mm_set1_epi8(9);
    const unsigned digitMask =
        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(values, nine), nine)));
    const bool nineDigits = (digitMask & 0x1ff) == 0x1ff;

    // The weighted sum of the first eight values, in 32-bit lanes.
    const auto weight = [](unsigned i) { return short(NifWeights[i]); };
    const __m128i products =
        _mm_madd_epi16(_mm_unpacklo_epi8(values, _mm_setzero_si128()),
                       _mm_setr_epi16(weight(0), weight(1), weight(2), weight(3), weight(4),
                                      weight(5), weight(6), weight(7)));
    __m128i sums = _mm_add_epi32(products, _mm_shuffle_epi32(products, _MM_SHUFFLE(1, 0, 3, 2)));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));

    // Bytes that are not digits look the tables up at index 0.
    const auto value = [&](unsigned i) { return nineDigits ? unsigned(text[i] - '0') : 0; };
    const unsigned weightedSum = nineDigits ? unsigned(_mm_cvtsi128_si32(sums)) : 0;
    return nineDigits & FollowsNifRules(value(0), value(1), weightedSum, value(8));
#else
    return ValidarNIF(std::string_view(text, NifLength));
#endif
}

} // namespace nifcheck
