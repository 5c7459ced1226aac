// The remote server thread: listens on TcpPort, serves one client at a
// time through the handshake, the login and its frames, and writes "RX;" to
// the CAT port when the client goes, so that the transceiver returns to
// receive.
#pragma once

struct Works;

// The thread body (started by StartThreadSoket while WebSocket is '1').
// Ends with the program, or when the socket cannot be set up.
void Wsocket(Works& works);
