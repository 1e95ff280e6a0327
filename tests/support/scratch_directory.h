#pragma once

// Test helpers: a fresh directory of the test's own, removed afterwards, and
// small file utilities around it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

class ScratchDirectory {
public:
    // A random name that no other directory has: create_directory reports
    // whether it made the directory or found one there already.
    ScratchDirectory() {
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            path = base / ("kirune-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(path, error)) return;
        }
        ADD_FAILURE() << "no scratch directory could be made in " << base;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        // A test may have left it read-only; make it removable again.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string operator/(const std::string& name) const { return (path / name).string(); }

    // Names of the entries, hidden ones included.
    std::set<std::string> Entries() const;

    std::filesystem::path path;
};

// Names of the entries of dir, hidden ones included.
inline std::set<std::string> EntriesOf(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

inline std::set<std::string> ScratchDirectory::Entries() const {
    return EntriesOf(path);
}

// Makes the directory the current one for the life of the object.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& dir)
        : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirectory() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}
