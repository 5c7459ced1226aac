// The front panel: six buttons under the screen, numbered 1 to 6 from the
// left, each with its caption on the screen above it.
#pragma once

constexpr int kButtons = 6;
