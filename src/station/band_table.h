// Memory banks and the band table.
//
// A memory bank is one band table (this file's business) plus the three
// tune-memory tables of the tuner. The band table says, per amateur band,
// what the amplifier does there: amplifier on or bypassed, antenna output,
// tuner used or bypassed, input attenuator and the drive power asked of the
// transceiver. The first line of its file records the bank's interface type.
#pragma once

#include "tuner/tune_memory.h"

#include <cstdint>
#include <string>

#include "station/band_apply.h"
#include "station/station_state.h"

struct Works;

// The rows of a band file as read, before they reach the record.
struct BandTable {
  BandRow rows[kBandRowsMax] = {};
  int32_t count = 0;
  int32_t type = kIfRix;  // interface type of the "!" line, 1 without one
};

// The band table file of a bank (the tune files: TuneFileName).
std::string AntennaFileName(int bank);

// Parses the lines of a band file into `out`; rows beyond the 11th are
// ignored. False when the file does not open.
bool ReadBandFile(const std::string& path, BandTable& out);
// The text of a band file: the interface header and one line per row.
std::string FormatBandFile(const BandTable& table);

// The 11 default names and limits, tabAntennaNum = 11; keep == 0 also sets
// the option fields to their defaults.
void InitTabAntenna(Works& works, int keep);
// The bank's band table as it is loaded over the `previous` rows: the
// defaults when the file is missing (interface type 1); else the file's
// rows, the previous ones beyond them with AmpEnable cleared, and every
// default name and limit back when a row has a zero limit. `opened` (may
// be null) tells whether the file was there.
BandTable LoadBandTable(int bank, const BandTable& previous, bool* opened);
// Fills tabAntenna from the bank's file and returns the interface type.
int LoadTabConfig(Works& works, int bank);
// Writes `table` as the bank's file, under the interface type of the
// current work mode (ModeWorkIdx).
bool SaveBandTable(Works& works, int bank, BandTable table);
// Writes the bank's file from tabAntenna and ModeWorkIdx.
bool SaveTabConfig(Works& works, int bank);

// Row of the band containing `frequency` (limits inclusive), or -1.
int FindBandRow(Works& works, int32_t frequency);
// A copy of the current rows, for drawing.
BandTable BandTableSnapshot(Works& works);

// Drive power of a band row in mW: watts x 1000 truncated, then truncated
// to a multiple of 100.
int32_t DrivePowerMilliwatts(float pwrIn);
