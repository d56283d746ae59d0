// The whitelist application service's view of a player, for the profile of the acp
// service: `bereit` (the role is set), `whitelist` with its `reason`, and `bewerbung`
// with the application's status, interview time, refusal reason and re-apply date.
#pragma once

#include <string>

#include "basis/json.hpp"

namespace zn::standin {

// Under Standin::sperre.
json whitelist_im_profil(const std::string& spieler);

}  // namespace zn::standin
