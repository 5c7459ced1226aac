// The tune memory: per bank and antenna, the tune that matched each
// frequency slot, and its files under /opt/set.
#pragma once

#include <string>

#include "tuner/tune_memory_state.h"

struct Works;

// The file of one bank and antenna (0-based; above 1 is the third).
std::string TuneFileName(int bank, int antenna);

void SaveTuneValsuTabRam(const TuneMemEntry& entry, int slot, int antenna, Works& works);
// The entry of a slot; a stored bypass comes back as CL.
TuneMemEntry LoadTuneValFromTabRam(int slot, int antenna, Works& works);
// The present slot in [first, end) nearest to `slot` (ties to the lower), or -1.
int SearchBestTune(Works& works, int slot, int first, int end, int antenna);
// 0 when a memory is available for the slot, 1 when none is.
int EsisteTuneValInTabRam(Works& works, int slot, int first, int end, int antenna);

// The memory of the operating frequency's slot, else the nearest one in its
// segment (not present when there is none); `slot` gets the frequency's slot.
TuneMemEntry NearestTuneMem(Works& works, int antenna, int* slot = nullptr);

// Asks the amplifier link for the tune of the operating frequency: the
// stored one (or the nearest in its segment), else the default tune.
// Nothing while a search runs.
void GestioneLoadTuneVal(Works& works);
// Applies the memory of the operating frequency to TuneVal; the amplifier
// link calls it under the tune-value lock and then sends the tune value.
// Returns true when TuneVal changed.
bool LoadTuneFromMEM(Works& works, int antenna);
// Stores the present tune for the operating frequency and rewrites the file
// of `bank` (whose tables must be the ones in memory).
void InsertTuneToMem(Works& works, int bank, int antenna);

void LoadTabAtu(Works& works, int bank, int antenna);
void SaveTabAtu(Works& works, int bank, int antenna);
