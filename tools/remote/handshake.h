// The client's side of the opening handshake: the request with the seven
// header lines the amplifier looks for, a fresh random key each time, and
// the reply checked against the accept value that key calls for (RFC 6455).
#pragma once

#include <string>

namespace remote_client {

// 16 random bytes in Base64 (24 characters); empty when the system has no
// random bytes to give.
std::string NewClientKey();
// The request for `host` with `key`, its empty line included.
std::string HandshakeRequest(const std::string& host, const std::string& key);
// Whether `reply` (up to its empty line) switches protocols with the accept
// value of `key`; otherwise `why` says what is wrong.
bool CheckHandshakeReply(const std::string& reply, const std::string& key, std::string& why);

}  // namespace remote_client
