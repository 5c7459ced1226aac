// The one-byte mailbox to the front-panel controller, served by the GPIO
// thread.
#pragma once

struct Works;

// Hands `code` to the GPIO thread and waits until it has been shifted out.
void CmandoTiny(Works& works, int code);
// The same, twice, then reports the status byte read back.
void CmandoTinyconAttesaStato(Works& works, int code);
