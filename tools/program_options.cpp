/*
 * Checks option values and prepares the output directory; both functions hand failures back as
 * message text, "" meaning success, and leave printing and exiting to the caller.
 */
#include "tools/program_options.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string CheckWholeNumber(const std::string& text, int64_t low, int64_t high,
                             const char* otherwise) {
    const std::string allowed =
        "from " + std::to_string(low) + " to " + std::to_string(high) + otherwise;
    // A lone "-" has no digit after start and is refused, as are "+5" and " 5", which strtoll
    // alone would accept.
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    const bool digits =
        text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
    if (!digits) return "needs a whole number " + allowed + ", not '" + text + "'";
    // More digits than int64 holds: out of range whichever way.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < low || value > high) {
        return "must be " + allowed + ", not " + text;
    }
    return "";
}

std::string MakeOutputDirectory(const std::string& dir) {
    // An existing directory makes create_directories return false without an error, so only error
    // decides.
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return error.message();
    return "";
}
