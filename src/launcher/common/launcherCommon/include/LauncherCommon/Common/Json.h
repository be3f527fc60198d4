#pragma once

#include <exception>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "LauncherCommon/Common/Log.h"

namespace launcher_common::Json {

using json = nlohmann::json;

// JSON to text and back without letting an exception out: a failure writes one error line and
// gives empty text or null. Keeps a reference to the value, so it lives no longer than it.
class Safe {
public:
    explicit Safe(const json& value) : value_(value) {}

    // Compact text (no spaces or line breaks), non-ASCII kept as UTF-8; empty text when a
    // string holds invalid UTF-8.
    std::string sdump() const;
    // The whole text must be one JSON value; null on any error (and for the literal null).
    static json sparse(const std::string& text);

private:
    const json& value_;
};

// The tolerant field rule of the stored records: a value that is not an object, or an object
// without the key, gives `fallback` silently; a member of the wrong JSON type (null included)
// gives `fallback` and returns the library's reason for the caller's debug line.
template <typename T>
std::optional<std::string> ReadField(const json& object, const char* key, T& field, const T& fallback)
{
    field = fallback;
    if (!object.is_object()) {
        return std::nullopt;
    }
    try {
        field = object.value(key, fallback);
    } catch (const std::exception& error) {
        field = fallback;
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace launcher_common::Json

// ReadField, with the debug line written under the caller's own function name.
#define LAUNCHER_READ_JSON_FIELD(object, key, field, fallback)                                     \
    do {                                                                                           \
        if (auto launcherFieldError_ = ::launcher_common::Json::ReadField(object, key, field, fallback)) { \
            LOG_DEBUG << "Failed to convert value of [" << (key) << "] from json to type, error:"  \
                      << *launcherFieldError_;                                                     \
        }                                                                                          \
    } while (0)
