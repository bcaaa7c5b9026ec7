#include "gen_capture/turn_sine.h"

#include <cmath>

namespace qib2::gen {

double TurnSine(double turns) {
  double t = turns - std::floor(turns);
  double sign = 1.0;
  if (t >= 0.5) {
    t -= 0.5;
    sign = -1.0;
  }
  if (t > 0.25) {
    t = 0.5 - t;
  }
  // On [0, pi/2] the Taylor series through x^15 is good to about 1e-12.
  const double x = t * 6.283185307179586;
  const double x_squared = x * x;
  double term = x;
  double sum = x;
  for (int k = 1; k <= 7; ++k) {
    term = -term * x_squared / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sign * sum;
}

}  // namespace qib2::gen
