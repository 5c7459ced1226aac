// The fan decision after each status reply.
#pragma once

struct Works;

// The fan decision after a status reply (Linear thread).
void searchPercentVentola(Works& works);

float ConversionCelsius_to_Fahrenheit(float c);
