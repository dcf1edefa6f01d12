#pragma once
// What tests and benchmarks may ask of the Wayland shell beyond the window's own interface;
// the program itself never calls these.

// Whether Wayland windows opened from now on paint at the compositor's preferred fractional
// scale where it offers one (as the program always does), or only at whole output scales.
enum class FractionalScaleUse { when_offered, never };
void set_fractional_scale_use(FractionalScaleUse use);
