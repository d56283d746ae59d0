// The whitelist application service's view of a player, for the profile of the acp
// service: `bereit` (the role is set), `whitelist` with its `reason`, and `bewerbung`
// with the application's status, interview time, refusal reason and re-apply date.
#pragma once

#include <optional>
#include <string>

#include "basis/json.hpp"

namespace zn::standin {

// Only for a player whose application changed at the service (sent, withdrawn or set
// through the control route); the acp's roster gives the others. Under Standin::sperre.
std::optional<json> whitelist_im_profil(const std::string& spieler);

}  // namespace zn::standin
