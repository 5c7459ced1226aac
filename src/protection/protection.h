// The protection reactions around the error list: switching the board's
// protection, the reset action of the error buttons and the remote reset,
// and the end of a reset once the board has taken the reset commands.
#pragma once

struct Works;

// on = 1: protection on ("MP1;" and the 5 dB attenuator); else "MP0;".
void AttivaDisattivaProtezione(Works& works, int on);
// The reset action; 1 when it started a reset.
int GPIO_Errori(Works& works);
void GestErrore(Works& works);
// Queues the commands that re-arm the board.
void ResetBiasCmd(Works& works);
// Re-arms the board and empties the list.
void VerificaEsistonoErrori(Works& works);
// End of a reset, on the first status reply after the queue drained.
void GestErroreSerial(Works& works);
// Starts the remote services again when the client asked for it.
void GestErroreRemote(Works& works);
// Marks the display cleared and drops the tune warnings.
void ClearDisplayError(Works& works);
// The board reports no fault: a latch that a reset cleared from the display
// (ErrFlags bit 1) is released together with it (bits 0 and 1).
void ReleaseProtectionLatch(Works& works);
