/*
 * Builds reference responses in three steps: impulse fills a signal with a unit impulse, filter
 * runs it through biquad sections in place, and shownDb transforms it and writes the shown bins in
 * dB. The constructor allocates the FFTW buffers and plans the transform once, so each shownDb
 * call only copies and executes; filter and impulse are static and need no instance.
 */
#include "reference_response.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

namespace t5::bench {

// FFTW_MEASURE tries algorithms while planning and may overwrite in_ and out_, so the plan is made
// here, before any signal is copied in.
ReferenceResponse::ReferenceResponse() {
  in_ = fftw_alloc_real(kImpulseLength);
  // A real transform of N samples gives N/2 + 1 complex bins.
  out_ = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(kImpulseLength / 2 + 1));
  plan_ = fftw_plan_dft_r2c_1d(kImpulseLength, in_, reinterpret_cast<fftw_complex*>(out_), FFTW_MEASURE);
}

ReferenceResponse::~ReferenceResponse() {
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(in_);
  fftw_free(out_);
}

void ReferenceResponse::impulse(std::vector<double>& signal) {
  signal.assign(kImpulseLength, 0.0);
  signal[0] = 1.0;
}

void ReferenceResponse::filter(const BiquadSection* sections, int count, std::vector<double>& x) {
  for (int s = 0; s < count; ++s) {
    const BiquadSection& sec = sections[s];
    const int m = sectionTaps(sec);
    const double a0 = sec.a[0];
    // These arrays hold 13 entries, so sectionTaps must never exceed 12.
    double b[13], a[13], state[13] = {};
    for (int k = 0; k <= m; ++k) {
      b[k] = sec.b[k] / a0;
      a[k] = sec.a[k] / a0;
    }
    // Transposed direct form II: y = b0 x + s0; s_k = b_{k+1} x - a_{k+1} y + s_{k+1}.
    for (double& v : x) {
      const double in = v;
      const double y = b[0] * in + state[0];
      for (int k = 0; k < m - 1; ++k) state[k] = b[k + 1] * in - a[k + 1] * y + state[k + 1];
      if (m > 0) state[m - 1] = b[m] * in - a[m] * y;
      v = y;
    }
  }
}

void ReferenceResponse::shownDb(const std::vector<double>& signal, float* y, bool clampFloor) {
  std::copy(signal.begin(), signal.end(), in_);
  fftw_execute(static_cast<fftw_plan>(plan_));
  // With clampFloor a zero magnitude reads as the floor itself; without it the floor is added,
  // which barely moves any magnitude far above it.
  for (int k = kFirstShownBin; k <= kLastShownBin; ++k) {
    const double mag = std::abs(out_[k]);
    y[k - kFirstShownBin] = static_cast<float>(
        clampFloor ? 20 * std::log10(std::max(mag, kMagnitudeFloor)) : 20 * std::log10(mag + kMagnitudeFloor));
  }
}

}  // namespace t5::bench
