#pragma once

// Reading launcher.log as a user does: its lines, and the parts of each.
#include <string>
#include <vector>

namespace test_support {

inline constexpr const char* kStartBanner = "********************* Application Started *********************";
inline constexpr const char* kEndBanner = "********************* Log End *********************";

// The lines of a text with "\r\n" line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// The message part of a log line: what follows the "[level]:" group.
inline std::string MessageOf(const std::string& line)
{
    const std::size_t level = line.find("][", line.find("][") + 2);
    const std::size_t colon = line.find("]:", level == std::string::npos ? 0 : level);
    return colon == std::string::npos ? std::string() : line.substr(colon + 2);
}

// The level group of a log line: "info", "warn" and so on.
inline std::string LevelOf(const std::string& line)
{
    const std::size_t close = line.find("]:");
    const std::size_t open = close == std::string::npos ? close : line.rfind('[', close);
    return open == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

// The function a log message names in its "[function]" group; empty when it names none.
inline std::string FunctionOf(const std::string& message)
{
    const std::size_t open = message.find('[');
    const std::size_t close = message.find(']');
    return open == std::string::npos || close == std::string::npos || close < open
               ? std::string()
               : message.substr(open + 1, close - open - 1);
}

// The text of a log message after its "(file:line)[function]" prefix.
inline std::string TextOf(const std::string& message)
{
    const std::size_t close = message.find("]");
    return close == std::string::npos ? message : message.substr(close + 1);
}

} // namespace test_support
