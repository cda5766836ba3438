/*
 * Wraps open_memstream, which allocates and grows the buffer itself.
 */
#include "platform/pc/kept_stream.h"

#include <stdio.h>

#include <cstdlib>
#include <new>

namespace k1 {

kept_stream::kept_stream() : file_(::open_memstream(&text_, &size_)) {
  if (file_ == nullptr) throw std::bad_alloc();
}

kept_stream::~kept_stream() {
  if (file_ != nullptr) std::fclose(file_);
  // Closing may still move the buffer, so it is freed afterwards.
  std::free(text_);
}

std::string kept_stream::text() {
  std::fflush(file_);
  return std::string(text_, size_);
}

}  // namespace k1
