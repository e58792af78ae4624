#pragma once

#include <nlohmann/json.hpp>

namespace backend {

// Members keep the order in which they were written, as the client's records list them.
using Json = nlohmann::ordered_json;

} // namespace backend
