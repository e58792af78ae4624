#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace backend {

// A mistake in how a command was called; the caller prints it with the usage and exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Arguments split into options ("--name value", "--name=value", "--flag") and positionals;
// "--" ends the options. Unknown options are a UsageError.
class CommandLine {
public:
    struct Option {
        std::string name; // without the dashes
        bool takesValue;
    };

    CommandLine(const std::vector<std::string>& arguments, const std::vector<Option>& known);

    bool has(const std::string& name) const { return m_values.count(name) > 0; }
    std::optional<std::string> value(const std::string& name) const;
    std::optional<long long> integer(const std::string& name) const;
    // "on"/"off" (also true/false, yes/no, 1/0).
    std::optional<bool> onOff(const std::string& name) const;
    const std::vector<std::string>& positionals() const { return m_positionals; }

private:
    std::map<std::string, std::string> m_values;
    std::vector<std::string> m_positionals;
};

} // namespace backend
