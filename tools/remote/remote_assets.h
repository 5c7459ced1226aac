// The page's files (tools/remote/web), built into hfamp-remote.
#pragma once

#include <cstddef>
#include <string>

namespace remote_client {

struct WebAsset {
  const char* url;  // "/", "/remote.js", ...
  const char* contentType;
  const unsigned char* data;
  size_t size;
};

// The file served at `url`, or null.
const WebAsset* FindWebAsset(const std::string& url);

}  // namespace remote_client
