#pragma once

#include <nlohmann/json.hpp>

// Object members keep their document order; integers and floating-point numbers stay apart.
using Json = nlohmann::ordered_json;
