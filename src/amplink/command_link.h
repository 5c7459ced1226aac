// The rules that choose what the Linear thread sends next: priority, retry
// and give-up, and the start-up queue. The ring they take the states from is
// core/command_ring.h.
#pragma once

#include "core/command_ring.h"

struct Works;

// Records the command just sent for a resend.
void LastCmdSent(Works& works, char letter1, char letter2, int state);
// Chooses the next state after a reply other than the status reply.
void NextCmdPriority(Works& works, int fallback);
// Resends the last command, or gives up after three resends.
void GestRetrayCMD(Works& works);
// Fills the ring with the start-up queue.
void InitMicroCmd(Works& works);
