// Service actions of the update scheme: the update markers and the remote
// service shell.
#pragma once

struct Works;

// Removes the update markers "/opt/good" and "/opt/set/good".
void DeleteLastGoodLink(Works& works);
// Opens the remote service shell "/opt/sshshell" and waits for it.
void RemoteConnection(Works& works);
