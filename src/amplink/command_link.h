// The command ring of the amplifier link and the rules that choose what the
// Linear thread sends next: priority, retry and give-up, the start-up queue
// and the threshold update.
#pragma once

#include <cstdint>
#include <vector>

struct Works;

// Queues a link state; any thread may call it. A full ring (29 states
// waiting) refuses the new state with a log line rather than overwrite the
// queue. Returns whether the state was queued.
bool IncPNTIn_CMDLinear(int state, Works& works);
// Takes the oldest queued state; false when the ring is empty. Linear thread.
bool PopCmdLinear(Works& works, int32_t& state);
// Number of states waiting.
int CmdRingCount(Works& works);
// The states waiting, oldest first (for tests and diagnostics).
std::vector<int32_t> CmdRingSnapshot(Works& works);

// Records the command just sent for a resend.
void LastCmdSent(Works& works, char letter1, char letter2, int state);
// Chooses the next state after a reply other than the status reply.
void NextCmdPriority(Works& works, int fallback);
// Resends the last command, or gives up after three resends.
void GestRetrayCMD(Works& works);
// Fills the ring with the start-up queue.
void InitMicroCmd(Works& works);
// Sends new thresholds when the frequency enters another calibration segment.
void SearchCambioSoglie_TS(Works& works);
