// The measurement steps of the tune search and the operations on its
// records: history, best point, coarse and refined tables.
#pragma once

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
void WaitTune2(Works& works);
