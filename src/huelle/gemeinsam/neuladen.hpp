// When a window whose web process crashed loads its page again.
#pragma once

#include <chrono>
#include <vector>

namespace zn {

// After a crash of a window's web process the page is loaded anew, unless it has already
// been loaded anew `neuladen_grenze` times within the last `neuladen_spanne`: a page that
// brings its process down as soon as it runs then stops instead of loading forever,
// while a crash long after the earlier ones (a long session) is always answered with a
// fresh page instead of a blank window.
inline constexpr int neuladen_grenze = 3;
inline constexpr std::chrono::seconds neuladen_spanne{60};

struct Neuladen {
  std::vector<std::chrono::steady_clock::time_point> zeiten;  // the recent reloads
};

// Whether to load the page anew after a crash at `jetzt`; a reload is recorded.
bool neu_laden(Neuladen& n, std::chrono::steady_clock::time_point jetzt);

}  // namespace zn
