#pragma once
// Where the line feeds are in 64 bytes: bit i set when byte i is LF. With SSE2 four
// vector compares; elsewhere a loop the compiler may vectorise.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace nifcheck {

#endif

[[gnu::always_inline]] inline std::uint64_t LineFeedMask(const char* bytes) noexcept
{
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (int part = 0; part < 4; ++part) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes) + part);
        mask |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lineFeed))))
                << (16 * part);
    }
#else
    for (int i = 0; i < 64; ++i)
        mask |= std::uint64_t(bytes[i] == '\n') << i;
#endif
    return mask;
}

} // namespace nifcheck
