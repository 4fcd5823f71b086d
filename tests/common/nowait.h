// Calls that must not wait (on a pipe, on a lock), run where a wait cannot hang the test program.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace nowait {

// Runs the call on a thread of its own and tells whether it came back by itself. A call still
// running after a generous while is let go by release (called until it returns), so that the
// test fails instead of hanging.
inline bool returnsByItself(const std::function<void()>& call, const std::function<void()>& release) {
  std::atomic<bool> done{false};
  std::thread thread([&] {
    call();
    done = true;
  });
  for (int i = 0; i < 3000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool byItself = done;
  while (!done) {
    release();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  thread.join();
  return byItself;
}

}  // namespace nowait
