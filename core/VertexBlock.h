// Internal to the per-vertex loops of the output pass: four (SSE) or eight (AVX2) records of
// three 32-bit fields (PathVertex x y z, or a LaserPoint's x|y, z|pad and colour) moved between
// their interleaved layout in memory and one register per field. Only shuffles: the values pass
// unchanged, so the packed arithmetic done between them is the scalar arithmetic lane by lane.
// The AVX2 forms run only where HasAvx2() is true.
#pragma once

#if defined(__SSE2__)
#include <immintrin.h>

#include <atomic>

namespace vertexblock {

struct Fields {
    __m128 a, b, c;  // field 0, 1 and 2 of records 0..3
};

// 12 floats at p: a0 b0 c0 a1 | b1 c1 a2 b2 | c2 a3 b3 c3.
inline Fields Load(const void* p)
{
    const float* f = static_cast<const float*>(p);
    const __m128 r0 = _mm_loadu_ps(f), r1 = _mm_loadu_ps(f + 4), r2 = _mm_loadu_ps(f + 8);
    const __m128 r12 = _mm_shuffle_ps(r1, r2, _MM_SHUFFLE(1, 0, 3, 2));                        // a2 b2 c2 a3
    const __m128 a = _mm_shuffle_ps(r0, r12, _MM_SHUFFLE(3, 0, 3, 0));                         // a0 a1 a2 a3
    const __m128 b = _mm_shuffle_ps(_mm_shuffle_ps(r0, r1, _MM_SHUFFLE(0, 0, 1, 1)),           // b0 b0 b1 b1
                                    _mm_shuffle_ps(r1, r2, _MM_SHUFFLE(2, 2, 3, 3)),           // b2 b2 b3 b3
                                    _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 c = _mm_shuffle_ps(_mm_shuffle_ps(r0, r1, _MM_SHUFFLE(1, 1, 2, 2)),           // c0 c0 c1 c1
                                    _mm_shuffle_ps(r2, r2, _MM_SHUFFLE(3, 3, 0, 0)),           // c2 c2 c3 c3
                                    _MM_SHUFFLE(2, 0, 2, 0));
    return Fields{a, b, c};
}

// The inverse of Load.
inline void Store(void* p, const Fields& s)
{
    float* f = static_cast<float*>(p);
    const __m128 ab01 = _mm_unpacklo_ps(s.a, s.b);                                            // a0 b0 a1 b1
    const __m128 r0 = _mm_shuffle_ps(ab01, _mm_shuffle_ps(s.c, s.a, _MM_SHUFFLE(1, 1, 0, 0)),  // c0 c0 a1 a1
                                     _MM_SHUFFLE(2, 0, 1, 0));
    const __m128 r1 = _mm_shuffle_ps(_mm_shuffle_ps(s.b, s.c, _MM_SHUFFLE(1, 1, 1, 1)),        // b1 b1 c1 c1
                                     _mm_shuffle_ps(s.a, s.b, _MM_SHUFFLE(2, 2, 2, 2)),        // a2 a2 b2 b2
                                     _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 r2 = _mm_shuffle_ps(_mm_shuffle_ps(s.c, s.a, _MM_SHUFFLE(3, 3, 2, 2)),        // c2 c2 a3 a3
                                     _mm_shuffle_ps(s.b, s.c, _MM_SHUFFLE(3, 3, 3, 3)),        // b3 b3 c3 c3
                                     _MM_SHUFFLE(2, 0, 2, 0));
    _mm_storeu_ps(f, r0);
    _mm_storeu_ps(f + 4, r1);
    _mm_storeu_ps(f + 8, r2);
}

// AVX2: the same shuffles within each 128-bit half; the low half holds records 0..3, the high
// half records 4..7.
struct Fields8 {
    __m256 a, b, c;
};

// Whether the AVX2 forms run: true where the processor has AVX2; tests turn it off to check the
// SSE forms against the same references.
inline std::atomic<bool> g_useAvx2{[] {
    __builtin_cpu_init();  // may run before the library's own constructor
    return __builtin_cpu_supports("avx2") != 0;
}()};

inline bool HasAvx2() { return g_useAvx2.load(std::memory_order_relaxed); }

__attribute__((target("avx2"))) inline __m256 LoadHalves(const float* lo, const float* hi)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
}

__attribute__((target("avx2"))) inline Fields8 Load8(const void* p)
{
    const float* f = static_cast<const float*>(p);
    const __m256 r0 = LoadHalves(f, f + 12), r1 = LoadHalves(f + 4, f + 16), r2 = LoadHalves(f + 8, f + 20);
    const __m256 r12 = _mm256_shuffle_ps(r1, r2, _MM_SHUFFLE(1, 0, 3, 2));
    const __m256 a = _mm256_shuffle_ps(r0, r12, _MM_SHUFFLE(3, 0, 3, 0));
    const __m256 b = _mm256_shuffle_ps(_mm256_shuffle_ps(r0, r1, _MM_SHUFFLE(0, 0, 1, 1)),
                                       _mm256_shuffle_ps(r1, r2, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 c = _mm256_shuffle_ps(_mm256_shuffle_ps(r0, r1, _MM_SHUFFLE(1, 1, 2, 2)),
                                       _mm256_shuffle_ps(r2, r2, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    return Fields8{a, b, c};
}

__attribute__((target("avx2"))) inline void Store8(void* p, const Fields8& s)
{
    float* f = static_cast<float*>(p);
    const __m256 ab01 = _mm256_unpacklo_ps(s.a, s.b);
    const __m256 r0 = _mm256_shuffle_ps(ab01, _mm256_shuffle_ps(s.c, s.a, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(2, 0, 1, 0));
    const __m256 r1 = _mm256_shuffle_ps(_mm256_shuffle_ps(s.b, s.c, _MM_SHUFFLE(1, 1, 1, 1)),
                                        _mm256_shuffle_ps(s.a, s.b, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 r2 = _mm256_shuffle_ps(_mm256_shuffle_ps(s.c, s.a, _MM_SHUFFLE(3, 3, 2, 2)),
                                        _mm256_shuffle_ps(s.b, s.c, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    _mm_storeu_ps(f, _mm256_castps256_ps128(r0));
    _mm_storeu_ps(f + 4, _mm256_castps256_ps128(r1));
    _mm_storeu_ps(f + 8, _mm256_castps256_ps128(r2));
    _mm_storeu_ps(f + 12, _mm256_extractf128_ps(r0, 1));
    _mm_storeu_ps(f + 16, _mm256_extractf128_ps(r1, 1));
    _mm_storeu_ps(f + 20, _mm256_extractf128_ps(r2, 1));
}

}  // namespace vertexblock

#endif
