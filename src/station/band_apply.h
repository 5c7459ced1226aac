// Applying the band row of the operating frequency, and recording the
// present settings into it.
#pragma once

struct Works;

// Applies the band row of the operating frequency (antenna, tuner, drive
// power, amplifier bypass and attenuator).
void GestioneAntennaAutomatica(Works& works);
// Records the present antenna, tuner, attenuator and amplifier settings in
// the row of the present band, then writes the bank's file.
void SaveToBank(Works& works, int bank, int antenna);
// Sets every row to the fixed service configuration of `level` and writes
// the file; then brings attenuator, antenna and tuner to their rest state.
void SaveToBankDebug(Works& works, int bank, int level);
// Steps one field of the row selected on the band-table screen
// (antennaRow, antennaField); down != 0 decreases. Memory only.
void ModifytabAntenna(Works& works, int down);
