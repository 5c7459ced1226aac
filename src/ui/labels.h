// The captions that show live values: each operation rewrites the second
// line of one button of one screen from the record.
#pragma once

#include "core/operating_point.h"   // AttVectStr
#include "station/station_state.h"  // StationLabel

struct Works;

// A main-screen label the band handling changed: the antenna's "Auto %d"
// (screen 0, button 3), or (text null) the bypass and attenuator caption.
void LabelChanged(Works& works, StationLabel label, const char* text);
// Screen 0, button 1: "BANK%i".
void SetModeWorkLabel(Works& works);
// Screen 0, button 2: "  %sdB" of attWanted, "  StdBy" while bypassed.
void SetAttenuatorLabel(Works& works);
// Screen 13, button 3: " %s" of the filter step.
void SetFilterStepLbl(Works& works);
// Screen 3, button 4: "NotInst", "   ByP" or "   On".
void LabelByPassATU(Works& works);
void LabelByPassKelo(Works& works, const char* text);
// Screen 8, buttons 2 and 3: bank and antenna (0-based) of the tune being
// saved; the key dispatch holds them.
void LabelSAVEATU(Works& works, int bank, int antenna);
// Screen 10, buttons 2 and 3: origin and destination bank.
void LblCOPY(Works& works, int origin, int destination);
// Screen 11, button 2: "  ALL" when `bank` equals the bank count.
void LblRESET(Works& works, int bank);
// Screen 6, button 2: the interface name of ModeWorkIdx.
void LblMenuAntenna(Works& works);
// Screen 4: network mode, inductor and capacitor steps.
void ImpostaLblManuale(Works& works);
// Copies the interface name of `number` (0..2, 8 characters); other numbers
// leave `destination` alone.
void GetLblInterface(int number, char* destination);

// The live second lines of `screen`, refreshed on every frame.
void RefreshLiveLabels(Works& works, int screen);
