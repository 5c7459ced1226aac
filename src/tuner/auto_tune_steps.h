// The measurement steps of the tune search and the operations on its
// records: history, best point, coarse and refined tables.
#pragma once

#include <cstdint>

struct Works;

// Evaluate the latest measurement (grid scan, candidate refinement, fine
// search); 1 when the search ended because the target was reached.
int TuneStep(Works& works);
int TuneStepComplete(Works& works);
int TuneStepCompleteFine(Works& works);

// Support operations. The caller holds tuneSearchMutex (TuneTask does).
void Clr_vTuneParam(Works& works);
void Clr_vTuneParam_fast(Works& works);
void TuneEnd(Works& works);
void CtrlNuovoTune(Works& works);
void TuneTableSearchL(Works& works);
void SortTuneTab(Works& works);
void SortTuneTab2(Works& works);
void StampaTuneTabL(Works& works);
void WaitTune1(Works& works);
// The first state of a search: its records cleared, `note` traced, then
// the wait for drive at state `next`.
void StartSearchRecords(Works& works, const char* note, int32_t next);
void WaitTune2(Works& works);
