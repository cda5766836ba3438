#pragma once
// A pipe for tests of code that reads or writes descriptors: both ends
// closed with the object, either one earlier on demand.
namespace k1::testing {

struct pipe_pair {
  pipe_pair();
  ~pipe_pair();
  pipe_pair(const pipe_pair&) = delete;
  pipe_pair& operator=(const pipe_pair&) = delete;
  void close_reader();
  void close_writer();
  int fds[2] = {-1, -1};  // reader, writer
};

}  // namespace k1::testing
