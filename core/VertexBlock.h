// Internal to the per-vertex loops of the output pass: four records of three 32-bit fields
// (PathVertex x y z, or a LaserPoint's x|y, z|pad and colour) moved between their interleaved
// layout in memory and one SSE register per field. Only shuffles: the values pass unchanged, so
// the packed arithmetic done between them is the scalar arithmetic lane by lane.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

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

}  // namespace vertexblock

#endif
