/*
 * Produces the opening request with a fresh Base64 key and checks the amplifier's reply. The
 * reply's status line must start with "HTTP/1.1 101", and its Sec-WebSocket-Accept value must
 * equal what WsAcceptValue computes from the same key. The key from NewClientKey therefore has to
 * be kept and passed to both calls.
 */
#include "handshake.h"

#include <openssl/evp.h>

#include "pc_seam.h"
#include "remote/accept_key.h"

namespace remote_client {

std::string NewClientKey() {
  unsigned char raw[16];
  if (!RandomBytes(raw, sizeof raw)) return {};
  unsigned char text[25];
  // For 16 bytes, EVP_EncodeBlock writes 24 characters plus a terminating NUL, hence the 25-byte
  // buffer.
  if (EVP_EncodeBlock(text, raw, sizeof raw) != 24) return {};
  return std::string(reinterpret_cast<char*>(text), 24);
}

std::string HandshakeRequest(const std::string& host, const std::string& key) {
  // The amplifier matches each line's start exactly, these seven and the
  // empty line: "Connection: Upgrade" alone would not do.
  return "GET /chat HTTP/1.1\r\n"
         "Host: " +
         host +
         "\r\n"
         "Sec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Protocol: chat\r\n"
         "Sec-WebSocket-Key: " +
         key +
         "\r\n"
         "Connection: keep-alive, Upgrade\r\n"
         "Upgrade: websocket\r\n"
         "\r\n";
}

bool CheckHandshakeReply(const std::string& reply, const std::string& key, std::string& why) {
  if (reply.rfind("HTTP/1.1 101", 0) != 0) {
    why = "the answer is not \"HTTP/1.1 101 Switching Protocols\": " +
          reply.substr(0, reply.find('\r'));
    return false;
  }
  // The leading CRLF means a match must start a line, so the status line itself never matches.
  static const std::string kAccept = "\r\nSec-WebSocket-Accept: ";
  const size_t at = reply.find(kAccept);
  if (at == std::string::npos) {
    why = "the answer has no Sec-WebSocket-Accept line";
    return false;
  }
  const size_t from = at + kAccept.size();
  // The value runs to the next CR; when none follows, npos minus from still reaches the end of the
  // reply.
  const std::string value = reply.substr(from, reply.find('\r', from) - from);
  char expected[kAcceptValueLen + 1];
  if (!WsAcceptValue(key.c_str(), expected)) {
    why = "the accept value cannot be computed here (libcrypto)";
    return false;
  }
  if (value != expected) {
    why = "the accept value \"" + value + "\" is not the one our key calls for";
    return false;
  }
  return true;
}

}  // namespace remote_client
