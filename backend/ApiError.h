#pragma once

#include <stdexcept>
#include <string>

namespace backend {

// A failure that the requester caused or must know about, with the HTTP status that fits it.
// The server answers it as {"error": message}; the administrator command line prints the message.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const std::string& message)
        : std::runtime_error(message)
        , m_status(status) {}

    int status() const { return m_status; }

private:
    int m_status;
};

} // namespace backend
