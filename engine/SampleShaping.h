#pragma once

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// The engine's two per-sample limits, inline because the processor runs the
// soft clipper twice on every sample around the engine and the engine runs
// the clamp at every stage; as out-of-line calls they were most of the cost
// of the gain stages. The block forms give the same bits as the sample forms.
namespace SampleShaping
{
    // Limits to [-1, 1]. NaN reads as silence so it cannot reach the filters
    // or the delay line and stay there.
    inline float clampUnit (float v) noexcept
    {
        if (v > 1.0f)   return 1.0f;
        if (v >= -1.0f) return v;
        if (v < -1.0f)  return -1.0f;
        return 0.0f;
    }

    // Cubic soft clipper on input limited to [-1, 1], the cubic in double; NaN gives 0.
    inline float softClip (float x) noexcept
    {
        const double c = clampUnit (x);
        const auto y = static_cast<float> ((1.5 * c) - (((0.5 * c) * c) * c));
        return clampUnit (y);
    }

#if defined(__SSE2__)
    // clampUnit on four samples: the compiler can't turn its NaN-safe
    // branches into vector code by itself.
    inline __m128 clampUnit4 (__m128 v) noexcept
    {
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 minusOne = _mm_set1_ps (-1.0f);
        const __m128 inRangeOrAbove = _mm_cmpge_ps (v, minusOne); // false for NaN
        const __m128 below = _mm_cmplt_ps (v, minusOne);          // false for NaN
        return _mm_or_ps (_mm_and_ps (inRangeOrAbove, _mm_min_ps (v, one)),
                          _mm_and_ps (below, minusOne));
    }

    inline __m128d cubic2 (__m128d c) noexcept
    {
        const __m128d half = _mm_set1_pd (0.5);
        const __m128d oneAndHalf = _mm_set1_pd (1.5);
        return _mm_sub_pd (_mm_mul_pd (oneAndHalf, c),
                           _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (half, c), c), c));
    }

    // softClip on four samples.
    inline __m128 softClip4 (__m128 x) noexcept
    {
        const __m128 c = clampUnit4 (x);
        const __m128 low = _mm_cvtpd_ps (cubic2 (_mm_cvtps_pd (c)));
        const __m128 high = _mm_cvtpd_ps (cubic2 (_mm_cvtps_pd (_mm_movehl_ps (c, c))));
        return clampUnit4 (_mm_movelh_ps (low, high));
    }
#endif

    // samples[i] = softClip (gain * samples[i]).
    inline void softClipScaled (float* samples, int count, float gain) noexcept
    {
        int i = 0;
#if defined(__SSE2__)
        const __m128 g = _mm_set1_ps (gain);
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps (samples + i, softClip4 (_mm_mul_ps (g, _mm_loadu_ps (samples + i))));
#endif
        for (; i < count; ++i)
            samples[i] = softClip (gain * samples[i]);
    }

    // dry[i] = softClip ((gain * ((1 - mix) * dry[i] + mix * wet[i])) * trim).
    inline void softClipMixed (float* dry, const float* wet, int count, float mix, float gain, float trim) noexcept
    {
        const float dryShare = 1.0f - mix;
        int i = 0;
#if defined(__SSE2__)
        const __m128 d = _mm_set1_ps (dryShare), m = _mm_set1_ps (mix);
        const __m128 g = _mm_set1_ps (gain), t = _mm_set1_ps (trim);
        for (; i + 4 <= count; i += 4)
        {
            const __m128 o = _mm_add_ps (_mm_mul_ps (d, _mm_loadu_ps (dry + i)), _mm_mul_ps (m, _mm_loadu_ps (wet + i)));
            _mm_storeu_ps (dry + i, softClip4 (_mm_mul_ps (_mm_mul_ps (g, o), t)));
        }
#endif
        for (; i < count; ++i)
        {
            const float o = dryShare * dry[i] + mix * wet[i];
            dry[i] = softClip ((gain * o) * trim);
        }
    }
}
