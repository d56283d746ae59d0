// The game-running check and the crash list, both judged from the game's log folder.
#pragma once

#include "plattform/plattform.hpp"

namespace zn {

// Whether the game runs now, judged from the newest entry of its log folder.
bool nanos_offen(plattform::Plattform& p);

}  // namespace zn
