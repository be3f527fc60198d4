#pragma once

#include <string>
#include <string_view>

namespace launcher_common {

// Cuts the qualified name out of GCC's __PRETTY_FUNCTION__ text: the return type, the parameter
// list, qualifiers and any "[with T = ...]" are dropped, so
// "std::string launcher_common::Json::Safe::sdump() const" gives "launcher_common::Json::Safe::sdump".
constexpr std::string_view QualifiedFunctionName(std::string_view pretty)
{
    constexpr std::string_view kOperator = "operator";
    auto isIdentifierChar = [](char c) {
        return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    std::size_t start = 0;
    std::size_t end = pretty.size();
    int depth = 0;
    for (std::size_t i = 0; i < pretty.size(); ++i) {
        if (depth == 0 && pretty.substr(i).starts_with(kOperator) &&
            (i == 0 || !isIdentifierChar(pretty[i - 1]))) {
            // An operator's own symbol ("()", "<", "<<=") is part of its name, not a bracket.
            i += kOperator.size();
            if (pretty.substr(i).starts_with("()")) {
                i += 2;
            }
            while (i < pretty.size() && pretty[i] != '(') {
                ++i;
            }
            end = i;
            break;
        }
        const char c = pretty[i];
        if (c == '(' && depth == 0) {
            end = i;
            break;
        }
        if (c == '<' || c == '(' || c == '[') {
            ++depth;
        } else if (c == '>' || c == ')' || c == ']') {
            --depth;
        } else if (c == ' ' && depth == 0) {
            start = i + 1;
        }
    }
    return pretty.substr(start, end - start);
}

// The same, forced to compile time: log call sites pay nothing for it at run time.
consteval std::string_view CompileTimeFunctionName(std::string_view pretty)
{
    return QualifiedFunctionName(pretty);
}

// The qualified name of the enclosing operation, for log lines written by or on behalf of it.
#define LAUNCHER_THIS_FUNCTION ::launcher_common::CompileTimeFunctionName(__PRETTY_FUNCTION__)

// GCC writes an anonymous namespace as "{anonymous}". The log prefix names a top-level one
// "`anonymous-namespace'" and a nested one "(anonymous namespace)", as the rest of the
// platform's tooling prints them.
std::string DisplayFunctionName(std::string_view qualified);

} // namespace launcher_common
