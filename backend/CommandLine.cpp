/*
 * Splits the arguments in one pass, left to right, into a map of option values and a list of
 * positionals. Mistakes in the options are thrown as UsageError while splitting. integer() and
 * onOff() convert on request and throw the same error for a value that does not fit, so a caller
 * can handle all of them in one place.
 */
#include "backend/CommandLine.h"

#include "backend/Text.h"

namespace backend {

CommandLine::CommandLine(const std::vector<std::string>& arguments, const std::vector<Option>& known) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // Also takes "", "-" and single-dash arguments such as "-5" as positionals, since only a
        // double dash starts an option.
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            m_positionals.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        auto name = argument.substr(2);
        std::optional<std::string> inlineValue;
        // Splits at the first equals sign, so "--name=a=b" has the value "a=b". "--name=" gives an
        // empty value, which still counts as given.
        if (const auto equals = name.find('='); equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        const Option* option = nullptr;
        for (const auto& candidate : known)
            if (candidate.name == name)
                option = &candidate;
        if (!option)
            throw UsageError("unknown option --" + name);
        if (!option->takesValue) {
            if (inlineValue)
                throw UsageError("--" + name + " takes no value");
            // A flag is stored with an empty value, so ask for it with has(); onOff() would throw
            // on it.
            m_values[name] = "";
        } else if (inlineValue) {
            m_values[name] = *inlineValue;
        } else {
            if (i + 1 >= arguments.size())
                throw UsageError("--" + name + " needs a value");
            // Takes the next argument whatever it looks like, even one that starts with dashes,
            // and moves i past it. An option given twice keeps its last value.
            m_values[name] = arguments[++i];
        }
    }
}

std::optional<std::string> CommandLine::value(const std::string& name) const {
    const auto it = m_values.find(name);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

std::optional<long long> CommandLine::integer(const std::string& name) const {
    const auto text = value(name);
    if (!text)
        return std::nullopt;
    // An absent option is an empty result, while one that is present but not a number is an error,
    // so a typing mistake never passes for "not given".
    const auto number = text::parseInteger(*text);
    if (!number)
        throw UsageError("--" + name + " must be an integer");
    return *number;
}

std::optional<bool> CommandLine::onOff(const std::string& name) const {
    const auto text = value(name);
    if (!text)
        return std::nullopt;
    const auto lower = text::lowerAscii(*text);
    if (lower == "on" || lower == "true" || lower == "yes" || lower == "1")
        return true;
    if (lower == "off" || lower == "false" || lower == "no" || lower == "0")
        return false;
    throw UsageError("--" + name + " must be on or off");
}

} // namespace backend
