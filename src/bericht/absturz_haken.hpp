// The body of the crash hook: runs on the failing thread, touches only files.
#pragma once

#include "basis/absturz.hpp"

namespace zn {

void absturz_haken(const AbsturzInfo& info);

}  // namespace zn
