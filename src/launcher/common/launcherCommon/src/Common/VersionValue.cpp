/*
 * Reads dotted version strings into four integer components and writes them back joined by dots.
 */
#include <climits>
#include <cstdint>
#include <sstream>

#include "LauncherCommon/Common/Version.h"

namespace {

bool IsDigit(std::istream::int_type c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Skips any non-digit characters, then reads one run of digits into `number`. It fails at end of
// input, and also on a value above `INT_MAX`, in which case `number` is left unchanged.
std::istream& ReadNextNumber(std::istream& in, int& number)
{
    using Traits = std::istream::traits_type;
    for (;;) {
        const auto c = in.peek();
        // After `peek` reaches the end the stream is no longer good, so `!in` also stops the scan.
        if (Traits::eq_int_type(c, Traits::eof()) || !in) {
            in.setstate(std::ios::failbit);
            return in;
        }
        if (IsDigit(c)) {
            break;
        }
        in.get();
    }
    std::int64_t value = 0;
    bool tooLarge = false;
    for (auto c = in.peek(); IsDigit(c); c = in.peek()) {
        in.get();
        value = value * 10 + (c - '0');
        // Clamping keeps the 64-bit accumulator from overflowing on long digit runs, while the
        // remaining digits are still consumed.
        if (value > INT_MAX) {
            tooLarge = true;
            value = INT_MAX;
        }
    }
    if (tooLarge) {
        in.setstate(std::ios::failbit);
    } else {
        number = static_cast<int>(value);
    }
    return in;
}

namespace launcher_common {

Version::Version(int major, int minor, int patch, int build) : components_{major, minor, patch, build} {}

Version Version::parse(const std::string& text)
{
    Version version;
    std::istringstream in(text);
    std::size_t position = 0;
    int number = 0;
    while (ReadNextNumber(in, number)) {
        if (position < version.components_.size()) {
            version.components_[position++] = number;
        }
    }
    return version;
}

std::string Version::toString() const
{
    std::string text;
    for (const int component : components_) {
        if (!text.empty()) {
            text += '.';
        }
        text += std::to_string(component);
    }
    return text;
}

} // namespace launcher_common
