// The two needle meters of the main screen: the scale arithmetic (SWR
// scale, dBm, peak hold), the needle angles and their drawing.
#pragma once

#include <cstddef>

struct Works;

// SWR to scale position 0..60 by the CONV_SWR pairs.
float CalcolaSWR(float swr);
// dBm of a power in watts: 10 log10(W x 1000).
float ConvertW_to_dBm(float watts);
// Feed one value into the left (forward) and the right peak hold.
void CalcolaPwrPeak(Works& works, float value);
void CalcolaPwrPeak2(Works& works, float value);

// Needle angle of value v on a scale of n steps: the left meter computes in
// double precision, the right one in single precision.
double NeedleAngleLeft(double v, int n);
float NeedleAngleRight(float v, int n);

// Tip of a needle of angle theta on the pivot (cx, 260); false when the
// angle is not a number (nothing is drawn then).
bool NeedleTip(int cx, double theta, int& x, int& y);

// The value text of a power: "%02.01fW", or in dBm ("---dBm" below 1 mW)
// when PowerUnits is set.
void FormatPower(const Works& works, float watts, char* out, size_t size);

// Draws both meters with their labels, values and (when enabled) peak
// needles, and the frequency. `firstCycle`: the loop's first pass, when
// the peaks are not fed but set. The drawing lock must be held.
void DrawMeters(Works& works, bool firstCycle);
