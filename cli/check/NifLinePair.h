#pragma once
// Two lines judged at once with AVX2, one in each 128-bit half: whether each is a valid NIF
// of nine digits followed by its line end (LF or CR LF). The same verdict as ValidarNIF on
// a line of nine bytes, all in vector registers, without branches and without tables in
// memory. Callers check at run time that the processor has AVX2.

#include "check/NifRules.h"

#include <immintrin.h>

namespace nifcheck {

// How many of the lines at `first` and `second` are valid: 0, 1 or 2. Each must have 16
// readable bytes and end at its first LF.
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned ValidNifLineCount(const char* first,
                                                                              const char* second)
{
    const __m256i text = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
    // Each byte's value as a digit; any other byte comes out above 9.
    const __m256i values = _mm256_sub_epi8(text, _mm256_set1_epi8('0'));
    const __m256i nine = _mm256_set1_epi8(9);
    const __m256i digits = _mm256_cmpeq_epi8(_mm256_max_epu8(values, nine), nine);

    // The weighted sum of the eight digits plus the check digit (weight 1), in 32-bit lane
    // 2 of each half: products summed in pairs (for digits at most 9 * 9 + 9 * 8, so each
    // 16-bit pair sum fits its low byte), those bytes summed per 64-bit lane [digits 0-7,
    // check digit], then the two lanes added. Lane 2 of `parts` keeps the check digit alone.
    const auto w = [](unsigned i) { return char(NifWeights[i]); };
    const __m256i weights =
        _mm256_setr_epi8(w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7), 1, 0, 0, 0, 0, 0, 0, 0,
                         w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7), 1, 0, 0, 0, 0, 0, 0, 0);
    const __m256i parts =
        _mm256_sad_epu8(_mm256_maddubs_epi16(values, weights), _mm256_setzero_si256());
    const __m256i sum =
        _mm256_add_epi64(parts, _mm256_shuffle_epi32(parts, _MM_SHUFFLE(1, 0, 3, 2)));

    // The sum modulo 11, as sum - 11 * (sum * 5958 >> 16): exact for sums of nine digits.
    static_assert(NifRules::Modulus == 11);
    const __m256i quotient = _mm256_mulhi_epu16(sum, _mm256_set1_epi32(5958));
    const __m256i remainder =
        _mm256_sub_epi32(sum, _mm256_mullo_epi16(quotient, _mm256_set1_epi32(11)));
    // The check digit is right when the remainder is 0, or 1 with a check digit of 0 (the
    // rule's 10 and 11 both give 0): wrong when remainder + (check digit == 0 ? -1 : 0) > 0.
    // Only lane 2, the check digit's, counts.
    const __m256i wrongCheckDigit = _mm256_and_si256(
        _mm256_cmpgt_epi32(
            _mm256_add_epi32(remainder, _mm256_cmpeq_epi32(parts, _mm256_setzero_si256())),
            _mm256_setzero_si256()),
        _mm256_setr_epi32(0, 0, -1, 0, 0, 0, -1, 0));

    // An allowed first digit (looked up by its value), or the first two digits "45".
    const auto allowedFirst = [](char digit) {
        return char(-(NifRules::AllowedFirstDigits.find(digit) != std::string_view::npos));
    };
    const __m256i firstDigits =
        _mm256_setr_epi8(allowedFirst('0'), allowedFirst('1'), allowedFirst('2'), allowedFirst('3'),
                         allowedFirst('4'), allowedFirst('5'), allowedFirst('6'), allowedFirst('7'),
                         allowedFirst('8'), allowedFirst('9'), 0, 0, 0, 0, 0, 0, allowedFirst('0'),
                         allowedFirst('1'), allowedFirst('2'), allowedFirst('3'), allowedFirst('4'),
                         allowedFirst('5'), allowedFirst('6'), allowedFirst('7'), allowedFirst('8'),
                         allowedFirst('9'), 0, 0, 0, 0, 0, 0);
    const short firstTwo =
        short(NifRules::AllowedFirstTwoDigits[0] | NifRules::AllowedFirstTwoDigits[1] << 8);
    const __m256i start = _mm256_or_si256(_mm256_shuffle_epi8(firstDigits, values),
                                          _mm256_cmpeq_epi16(text, _mm256_set1_epi16(firstTwo)));
    const __m256i allButFirstByte =
        _mm256_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);

    // The line end right after the ninth byte: LF, or CR and then LF.
    const __m256i lineFeeds = _mm256_cmpeq_epi8(text, _mm256_set1_epi8('\n'));
    const __m256i lineEnds =
        _mm256_or_si256(lineFeeds, _mm256_and_si256(_mm256_cmpeq_epi8(text, _mm256_set1_epi8('\r')),
                                                    _mm256_bsrli_epi128(lineFeeds, 1)));

    // Bytes 0 to 8 hold whether all is well with them, byte 9 whether the line ends there.
    const __m256i nineBytes = _mm256_and_si256(_mm256_andnot_si256(wrongCheckDigit, digits),
                                               _mm256_or_si256(start, allButFirstByte));
    const __m256i byteNine = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0);
    const unsigned mask =
        unsigned(_mm256_movemask_epi8(_mm256_blendv_epi8(nineBytes, lineEnds, byteNine)));
    // A line's ten bits all set: adding 1 to them carries into bit 10 of its 16 only then.
    const unsigned carries = (mask & 0x03ff03ffu) + 0x00010001u;
    return (carries >> 10 & 1) + (carries >> 26 & 1);
}

} // namespace nifcheck
