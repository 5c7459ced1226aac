/*
 * Computes the accept value with OpenSSL. The key and the GUID are hashed in one EVP_Digest call,
 * and the 20-byte SHA-1 digest is then Base64-encoded.
 */
#include "remote/accept_key.h"

#include <openssl/evp.h>

#include <cstring>
#include <string>

namespace {
constexpr const char* kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
}

bool WsAcceptValue(const char* key, char (&out)[kAcceptValueLen + 1]) {
  out[0] = '\0';
  const std::string text = std::string(key) + kGuid;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr) != 1 ||
      length != 20)
    return false;
  // The digest is binary: every one of its 20 bytes is encoded, zeros too.
  unsigned char encoded[kAcceptValueLen + 1];
  if (EVP_EncodeBlock(encoded, digest, static_cast<int>(length)) !=
      static_cast<int>(kAcceptValueLen))
    return false;
  // EVP_EncodeBlock writes the 28 characters plus a terminating NUL, so all 29 bytes of out are
  // copied.
  std::memcpy(out, encoded, sizeof out);
  return true;
}
