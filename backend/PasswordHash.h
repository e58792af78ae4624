#pragma once

#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>

namespace backend {

// Salted argon2id password hashes (libsodium's string form). Each hash needs 64 MiB for about
// a tenth of a second, so at most two run at once, whatever the number of requests.
class PasswordHash {
public:
    PasswordHash();

    std::string hash(std::string_view password);
    bool verify(const std::string& stored, std::string_view password);
    // Spends the time of one verification, so that an unknown username answers as slowly as a
    // known one with a wrong password.
    void verifyNothing(std::string_view password);

private:
    std::counting_semaphore<2> m_slots{2};
    std::once_flag m_dummyOnce;
    std::string m_dummy;
};

} // namespace backend
