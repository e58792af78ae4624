/*
 * Hashes and checks passwords with libsodium, where hash and verify each wait for one of two
 * shared semaphore slots and hold it until they are done.
 */
#include "backend/PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace backend {

namespace {

// Ties a semaphore slot to a scope, so the slot comes back when hashing throws as well.
class Slot {
public:
    explicit Slot(std::counting_semaphore<2>& slots)
        : m_slots(slots) {
        m_slots.acquire();
    }
    ~Slot() { m_slots.release(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    std::counting_semaphore<2>& m_slots;
};

} // namespace

PasswordHash::PasswordHash() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

std::string PasswordHash::hash(std::string_view password) {
    Slot slot(m_slots);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return std::string(out);
}

bool PasswordHash::verify(const std::string& stored, std::string_view password) {
    Slot slot(m_slots);
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

void PasswordHash::verifyNothing(std::string_view password) {
    // No slot may be held here, because hash and verify each take their own. If hash throws, the
    // flag stays unset and the next call tries again.
    std::call_once(m_dummyOnce, [this] { m_dummy = hash("not a password"); });
    verify(m_dummy, password);
}

} // namespace backend
