// Service actions of the update scheme: the start confirmation, the update
// markers and the remote service shell.
#pragma once

struct Works;

inline constexpr const char* kRootMarkerPath = "/opt/good";
inline constexpr const char* kSetMarkerPath = "/opt/set/good";

// Thread body: 30 s after start, confirms the start by removing the markers.
void AggFWThread(Works& works);
// Removes the update markers "/opt/good" and "/opt/set/good".
void DeleteLastGoodLink(Works& works);
// Opens the remote service shell "/opt/sshshell" and waits for it.
void RemoteConnection(Works& works);
