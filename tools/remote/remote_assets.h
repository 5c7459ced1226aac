// The page's files (tools/remote/web), built into hfamp-remote as the
// desk's are into the bench.
#pragma once

#include <string>

#include "desk/web_assets.h"

namespace remote_client {

using sim::WebAsset;

// The file served at `url`, or null.
const WebAsset* FindWebAsset(const std::string& url);

}  // namespace remote_client
