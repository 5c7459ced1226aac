// The accept value of the opening handshake (RFC 6455, 4.2.2): the Base64
// text of the SHA-1 digest of the client's key followed by the protocol's
// fixed GUID.
#pragma once

#include <cstddef>

// 20 digest bytes make 28 Base64 characters.
constexpr size_t kAcceptValueLen = 28;

// Writes the terminated accept value for `key` into `out`; false when the
// digest cannot be computed (then `out` is empty).
bool WsAcceptValue(const char* key, char (&out)[kAcceptValueLen + 1]);
