#pragma once

// The slow method the fast responses replace: a 16384-sample unit impulse
// filtered through each section in the time domain, then a real FFT
// (FFTW). Kept here to measure against.

#include <complex>
#include <vector>

#include "model/records.h"
#include "model/response.h"

namespace t5::bench {

class ReferenceResponse {
 public:
  ReferenceResponse();
  ~ReferenceResponse();
  ReferenceResponse(const ReferenceResponse&) = delete;
  ReferenceResponse& operator=(const ReferenceResponse&) = delete;

  // Filters signal (kImpulseLength samples) through the sections in place.
  static void filter(const BiquadSection* sections, int count, std::vector<double>& signal);
  static void impulse(std::vector<double>& signal);

  // Transforms a signal and writes the shown band in dB.
  void shownDb(const std::vector<double>& signal, float* y, bool clampFloor);

 private:
  double* in_;
  std::complex<double>* out_;
  void* plan_;
};

}  // namespace t5::bench
