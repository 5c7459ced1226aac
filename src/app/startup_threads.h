// The thread bodies that belong to start-up itself.
#pragma once

struct Works;

// The loading countdown over the start picture, while startInitThread is 1.
void LoadThread(Works& works);
