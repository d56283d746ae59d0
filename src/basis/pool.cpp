/*
 * Queues tasks and runs them on worker threads; starten adds a thread only when the idle workers
 * cannot cover the queue and the bound allows. The queue and every counter are guarded by sperre_,
 * workers sleep on neu_, and leer_ wakes warten_bis_leer once nothing is queued or running.
 */
#include "basis/pool.hpp"

#include <system_error>


namespace zn {

// A bound of 0 becomes 1, so there is room for at least one worker.
Pool::Pool(std::size_t hoechstens) : hoechstens_(hoechstens == 0 ? 1 : hoechstens) {}

Pool::~Pool() {
  {
    std::lock_guard lock(sperre_);
    ende_ = true;
  }
  neu_.notify_all();
  for (auto& t : threads_) t.join();
}

void Pool::starten(std::function<void()> aufgabe) {
  std::lock_guard lock(sperre_);
  schlange_.push_back(std::move(aufgabe));
  if (untaetig_ >= schlange_.size() || threads_.size() >= hoechstens_) {
    neu_.notify_one();
    return;
  }
  try {
    threads_.emplace_back([this] { arbeiten(); });
  } catch (const std::system_error&) {
    // No further thread to be had: the task waits for the next free worker.
    neu_.notify_one();
  }
}

void Pool::warten_bis_leer() {
  std::unique_lock lock(sperre_);
  leer_.wait(lock, [&] { return schlange_.empty() && laufend_ == 0; });
}

void Pool::arbeiten() {
  std::unique_lock lock(sperre_);
  for (;;) {
    if (schlange_.empty()) {
      if (ende_) break;
      ++untaetig_;
      neu_.wait(lock, [&] { return !schlange_.empty() || ende_; });
      --untaetig_;
      continue;
    }
    auto aufgabe = std::move(schlange_.front());
    schlange_.pop_front();
    ++laufend_;
    lock.unlock();
    aufgabe();
    // The callable is destroyed here, before relocking, so its captures are released outside the
    // lock.
    aufgabe = nullptr;
    lock.lock();
    --laufend_;
    if (schlange_.empty() && laufend_ == 0) leer_.notify_all();
  }
}

}  // namespace zn
