#pragma once

// Readable names for the cases of parameterised suites, so a failure names
// its case instead of printing the parameter's bytes. Test names take only
// letters, digits and underscores, so a negative number is spelled "minus".

#include <sstream>
#include <string>

inline std::string CasePart(int value) {
    return value < 0 ? "minus" + std::to_string(-static_cast<long long>(value))
                     : std::to_string(value);
}
inline const char* CasePart(const char* text) {
    return text;
}

// The parts one after another: CaseName("x", -1, "_y", 2) is "xminus1_y2".
template <typename... Parts>
std::string CaseName(const Parts&... parts) {
    std::ostringstream name;
    ((name << CasePart(parts)), ...);
    return name.str();
}
