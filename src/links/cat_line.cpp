/*
 * Builds ';'-ended lines one byte at a time. buf_ keeps a spare byte for the terminator, and an
 * over-long line is skipped up to its ';'.
 */
#include "links/cat_line.h"

bool CatLineCollector::feed(char c) {
  done_ = 0;
  if (skipping_) {
    if (c == ';') skipping_ = false;
    return false;
  }
  buf_[count_++] = c;
  if (c == ';') {
    buf_[count_] = '\0';
    done_ = count_;
    count_ = 0;
    return true;
  }
  if (count_ >= kCatLineMax) {
    count_ = 0;
    skipping_ = true;
  }
  return false;
}
