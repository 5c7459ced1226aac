// The remote CAT relay: finds the transceiver's CAT port and passes every
// CAT line it sends to the remote client.
#pragma once

struct Works;

// The relay thread: started by StartThreadCAT while EnableCAT is '1'.
void Cat(Works& works);

// Stops the relay: closes the CAT port (once, whoever calls), catFD = 0,
// RemoteBlocked = 1, EnableCAT = '0', error 20. Also called by the remote
// server when a CAT write fails.
void ExitCAT(Works& works);
