/*
 * Offers JSON dump and parse that do not throw: a failure is logged and gives an empty string or a
 * null value. ToInt32 reads a boolean or any number as a 32-bit integer, narrowing integers and
 * clamping floats; any other type throws the library's type error.
 */
#include "LauncherCommon/Common/Json.h"

#include <cmath>
#include <limits>

#include "LauncherCommon/Common/Log.h"

namespace launcher_common::Json {

std::string Safe::sdump() const
{
    try {
        // Compact output. The strict handler throws on invalid UTF-8 in a string, which lands in
        // the catch below.
        return value_.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const std::exception& error) {
        const char* what = error.what();
        LOG_ERROR << "Failed to dump json:" << (what ? what : "");
        return {};
    }
}

json Safe::sparse(const std::string& text)
{
    try {
        // No callback, exceptions on, and comments not ignored. Since a failure also returns null,
        // a caller cannot tell it from the text "null".
        return json::parse(text, nullptr, true, false);
    } catch (const std::exception& error) {
        const char* what = error.what();
        LOG_ERROR << "Failed to parse json:" << (what ? what : "");
        return nullptr;
    }
}

std::int32_t ToInt32(const json& value)
{
    using Limits = std::numeric_limits<std::int32_t>;
    switch (value.type()) {
    case json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case json::value_t::number_integer:
        // Conversion to a narrower signed type keeps the low bits (defined since C++20).
        return static_cast<std::int32_t>(value.get<json::number_integer_t>());
    case json::value_t::number_unsigned:
        // Unsigned values above the int32 maximum wrap around: 4294967295 becomes -1.
        return static_cast<std::int32_t>(value.get<json::number_unsigned_t>());
    case json::value_t::number_float: {
        // A plain cast of an out-of-range double is undefined; clamp instead.
        const double truncated = std::trunc(value.get<json::number_float_t>());
        if (std::isnan(truncated)) {
            return 0;
        }
        // Clamped rather than wrapped: 3e9 gives 2147483647. Infinities clamp the same way, and
        // -2.7 truncates to -2.
        if (truncated >= static_cast<double>(Limits::max())) {
            return Limits::max();
        }
        if (truncated <= static_cast<double>(Limits::min())) {
            return Limits::min();
        }
        return static_cast<std::int32_t>(truncated);
    }
    default:
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(),
                                       &value);
    }
}

} // namespace launcher_common::Json
