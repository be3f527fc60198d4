#pragma once

#include <cstdint>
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

// A JSON number (or boolean) as a signed 32-bit integer with a defined result for every input:
// false 0, true 1; an integer's low 32 bits as two's complement; a floating-point number
// truncated toward zero and clamped to the int32 range (NaN gives 0). Any other JSON type throws
// the library's type error 302 "type must be number, but is <type>".
std::int32_t ToInt32(const json& value);

// The tolerant field rule of the stored records: a value that is not an object, or an object
// without the key, gives `fallback` silently; a member that `convert` rejects (by throwing, as
// the library does for a wrong JSON type, null included) gives `fallback` and returns the
// exception's reason for the caller's debug line.
template <typename T, typename Convert>
std::optional<std::string> ReadField(const json& object, const char* key, T& field, const T& fallback,
                                     Convert convert)
{
    field = fallback;
    if (!object.is_object()) {
        return std::nullopt;
    }
    try {
        const auto member = object.find(key);
        if (member != object.end()) {
            field = convert(*member);
        }
    } catch (const std::exception& error) {
        field = fallback;
        return std::string(error.what());
    }
    return std::nullopt;
}

// The same with the library's own conversion to T.
template <typename T>
std::optional<std::string> ReadField(const json& object, const char* key, T& field, const T& fallback)
{
    return ReadField(object, key, field, fallback, [](const json& member) { return member.get<T>(); });
}

} // namespace launcher_common::Json

// ReadField, with the debug line written under the caller's own function name. An optional
// last argument is the conversion to use instead of the library's.
#define LAUNCHER_READ_JSON_FIELD(object, key, field, fallback, ...)                                \
    do {                                                                                           \
        if (auto launcherFieldError_ = ::launcher_common::Json::ReadField(                         \
                object, key, field, fallback __VA_OPT__(, ) __VA_ARGS__)) {                        \
            LOG_DEBUG << "Failed to convert value of [" << (key) << "] from json to type, error:"  \
                      << *launcherFieldError_;                                                     \
        }                                                                                          \
    } while (0)
