/*
 * Reads the server's settings object into a record, writes a record back, and makes changed
 * copies. Each member goes through a JsonRead helper that is given its name and, for text and
 * integers, a default. Those defaults repeat the field initialisers of the struct, so a new
 * default has to be set in both places.
 */
#include "api/AppSettings.h"

#include "api/JsonRead.h"

AppSettings AppSettings::fromJson(const Json& json) {
    const Json& object = JsonRead::object(json, "settings");
    AppSettings settings;
    // The server's "mixed" theme has no palette of its own here; it is shown as dark.
    const auto theme = object.find("theme");
    // The kind is tested before get_ref, which throws on a value that is not a string.
    settings.theme =
        theme != object.end() && theme->is_string() && theme->get_ref<const std::string&>() == "mixed"
            ? QStringLiteral("dark")
            : JsonRead::text(object, "theme", QStringLiteral("dark"));
    settings.opacityPercent = JsonRead::integer(object, "opacityPercent", 94);
    settings.contrastPercent = JsonRead::integer(object, "contrastPercent", 100);
    settings.translucentSidebar = JsonRead::trueUnlessFalse(object, "translucentSidebar");
    settings.clientRegistrationEnabled = JsonRead::trueUnlessFalse(object, "clientRegistrationEnabled");
    settings.passwordEnabled = JsonRead::trueOnlyIfTrue(object, "passwordEnabled");
    settings.totpEnabled = JsonRead::trueOnlyIfTrue(object, "totpEnabled");
    return settings;
}

// A theme that was read as "mixed" goes out as "dark", because the record keeps no trace of the
// original.
Json AppSettings::toJson() const {
    return Json{
        {"theme", theme.toStdString()},
        {"opacityPercent", opacityPercent},
        {"contrastPercent", contrastPercent},
        {"translucentSidebar", translucentSidebar},
        {"clientRegistrationEnabled", clientRegistrationEnabled},
        {"passwordEnabled", passwordEnabled},
        {"totpEnabled", totpEnabled},
    };
}

// An empty optional keeps the current value: copyWith(std::nullopt, 80) changes the opacity alone.
// The registration, password and TOTP flags have no parameter and come over from this record.
AppSettings AppSettings::copyWith(std::optional<QString> theme, std::optional<qint64> opacityPercent,
                                  std::optional<qint64> contrastPercent,
                                  std::optional<bool> translucentSidebar) const {
    AppSettings copy = *this;
    copy.theme = theme.value_or(this->theme);
    copy.opacityPercent = opacityPercent.value_or(this->opacityPercent);
    copy.contrastPercent = contrastPercent.value_or(this->contrastPercent);
    copy.translucentSidebar = translucentSidebar.value_or(this->translucentSidebar);
    return copy;
}
