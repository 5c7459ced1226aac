// The desk page's files (sim/web), built into the bench.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

struct WebAsset {
  const char* url;  // "/", "/desk.js", ...
  const char* contentType;
  const unsigned char* data;
  size_t size;
};

// The file served at `url`, or null.
const WebAsset* FindWebAsset(const std::string& url);

}  // namespace sim
