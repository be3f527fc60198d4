#pragma once

#include <string>

#include <nlohmann/json.hpp>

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

} // namespace launcher_common::Json
