#include "laufzeit/datenordner.hpp"

#include <atomic>

namespace zn {

namespace {
std::atomic<const std::filesystem::path*> zelle{nullptr};
}  // namespace

std::optional<std::filesystem::path> datenordner() {
  if (const auto* p = zelle.load(std::memory_order_acquire)) return *p;
  return std::nullopt;
}

bool datenordner_setzen(std::filesystem::path pfad) {
  // Lives as long as the process, like the cell itself.
  auto* neu = new std::filesystem::path(std::move(pfad));
  const std::filesystem::path* erwartet = nullptr;
  if (zelle.compare_exchange_strong(erwartet, neu, std::memory_order_acq_rel)) return true;
  delete neu;
  return false;
}

}  // namespace zn

namespace zn::test {
void datenordner_zuruecksetzen() { delete zelle.exchange(nullptr, std::memory_order_acq_rel); }
}  // namespace zn::test
