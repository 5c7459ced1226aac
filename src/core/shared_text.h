// A fixed-capacity text that one thread writes and others read.
#pragma once

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

// Copies at most `cap - 1` characters of `src` and terminates `dst`.
inline void copyBounded(char* dst, size_t cap, const char* src) {
  size_t n = strnlen(src, cap - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

template <size_t N>
class SharedText {
 public:
  void set(const char* text) {
    std::lock_guard<std::mutex> lock(m_);
    copyBounded(buf_, N, text);
  }
  void set(const std::string& text) { set(text.c_str()); }
  std::string get() const {
    std::lock_guard<std::mutex> lock(m_);
    return std::string(buf_);
  }
  static constexpr size_t capacity = N;

 private:
  mutable std::mutex m_;
  char buf_[N] = {};
};

// Copies a text into a fixed field, cut to the field's capacity minus one.
template <size_t N>
void copyText(char (&dst)[N], const char* src) {
  copyBounded(dst, N, src);
}
