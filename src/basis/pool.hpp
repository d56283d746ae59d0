// A pool of worker threads that grows while every worker is busy, up to a bound. Long
// waits inside one task (a 35 s long poll) therefore never hold up the tasks behind it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zn {

class Pool {
 public:
  // No bound: a task never waits for another to end (only for a thread the system
  // cannot give; it then waits for the next free worker).
  static constexpr std::size_t unbegrenzt = static_cast<std::size_t>(-1);

  explicit Pool(std::size_t hoechstens);
  ~Pool();  // lets queued tasks finish, then joins every worker
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void starten(std::function<void()> aufgabe);

  // Blocks until no task is queued or running (for tests and orderly shutdown).
  void warten_bis_leer();

 private:
  void arbeiten();

  std::mutex sperre_;
  std::condition_variable neu_;
  std::condition_variable leer_;
  std::deque<std::function<void()>> schlange_;
  std::size_t hoechstens_;
  std::vector<std::thread> threads_;
  std::size_t untaetig_ = 0;
  std::size_t laufend_ = 0;
  bool ende_ = false;
};

}  // namespace zn
