/*
 * Limits automatic reloads: keeps the reload times of the last minute and refuses a fourth within
 * it.
 */
#include "huelle/gemeinsam/neuladen.hpp"

#include <algorithm>

namespace zn {

bool neu_laden(Neuladen& n, std::chrono::steady_clock::time_point jetzt) {
  // Dropping expired times first means a crash at exactly 60 s after a reload no longer counts
  // that reload.
  std::erase_if(n.zeiten, [&](auto t) { return jetzt - t >= neuladen_spanne; });
  if (std::ssize(n.zeiten) >= neuladen_grenze) return false;
  n.zeiten.push_back(jetzt);
  return true;
}

}  // namespace zn
