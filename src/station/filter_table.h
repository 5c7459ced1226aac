// Receive filter table: eight frequency ranges, one per receive relay of the
// amplifier board, with an enable flag each. The first enabled row holding
// the operating frequency picks the relay.
#pragma once

#include <cstdint>
#include <string>

#include "station/filter_usb.h"
#include "station/station_state.h"

struct Works;

constexpr const char* kFilterPath = "/opt/set/filter.txt";
constexpr const char* kUsbFolder = "/mnt";

// One non-comment line of a filter file: start and stop with automatic base
// (0x hexadecimal, leading 0 octal), enabled in decimal. `fields` counts the
// numbers found (0..3); a missing one reads as 0.
struct FilterLine {
  int64_t start = 0;
  int64_t stop = 0;
  int64_t enabled = 0;
  int fields = 0;
};
FilterLine ParseFilterLine(const std::string& line);

// The first 8 rows of the filter file; every row is disabled first, and
// all stay disabled when the file is missing.
void LoadTabFiltri(Works& works);
// Writes the comment line and the 8 rows to the filter file.
bool SaveTabFiltri(Works& works);
// The text SaveTabFiltri writes.
std::string FormatFilterFile(const FilterRow (&rows)[kFilterRows]);

// Picks the relay of Frequency and stores it in relayByte; true when
// relayByte changed and the board must be told.
bool SelectFilterFromFreq(Works& works);
// SelectFilterFromFreq, and the relay command to the board on a change.
void SetFilterFromfreq(Works& works);
// Sets the enabled byte of the selected row (filterRow), then selects the
// relay again and saves the table.
void EnDisFilter(Works& works, int enabled);

// The row edit of the filter screen.
// Selects the row before (delta -1) or after (+1), cyclic over 0..7.
void FilterSelectRow(Works& works, int delta);
// Next field (start, stop, enabled) and next step (10 kHz .. 10 MHz).
void FilterNextField(Works& works);
void FilterNextStep(Works& works);
// Copies the selected row into the edit values.
void FilterOpenRow(Works& works);
// Steps the selected field of the edit values up or down by the step (the
// enabled field toggles); marks a start above the stop.
void FilterEditValue(Works& works, bool up);
// Writes the edit values into the row when they are valid.
void FilterSaveRow(Works& works);
