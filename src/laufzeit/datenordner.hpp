// The per-user local data folder of the launcher: set once by the setup step, read
// without a lock from any thread afterwards.
#pragma once

#include <filesystem>
#include <optional>

namespace zn {

// The folder, or nothing while it is unset.
std::optional<std::filesystem::path> datenordner();

// Sets the folder once; later calls keep the first value and answer false.
bool datenordner_setzen(std::filesystem::path pfad);

}  // namespace zn

namespace zn::test {
// Clears the cell so that one test process can try several folders; tests only.
void datenordner_zuruecksetzen();
}  // namespace zn::test
