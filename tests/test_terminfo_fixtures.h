// Fixtures for the tests of terminal descriptions: a scratch terminfo
// directory, filled by tic, and an environment variable set for a test.
// Header-only: the end-to-end tests use the directory too.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace terminfo_test {

namespace fs = std::filesystem;

// A directory of compiled descriptions, removed at the end.
class TerminfoDir {
  public:
    TerminfoDir() {
        std::string pattern = (fs::temp_directory_path() / "kubomat-terminfo-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TerminfoDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TerminfoDir(const TerminfoDir&) = delete;
    TerminfoDir& operator=(const TerminfoDir&) = delete;

    const fs::path& path() const { return path_; }

    // Compiles terminfo source into the directory.
    bool compile(const std::string& source) const { return compile(source, path_); }
    // Compiles terminfo source into `into` (made if need be).
    bool compile(const std::string& source, const fs::path& into) const {
        fs::create_directories(into);
        const fs::path file = path_ / "source.ti";
        std::ofstream(file) << source;
        const std::string command =
            "tic -x -o '" + into.string() + "' '" + file.string() + "' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    // Copies the system's description of `type` into the directory.
    bool copy_system(const std::string& type) const {
        const std::string command =
            "infocmp -x " + type + " | tic -x -o '" + path_.string() + "' - 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    // Where the description of `type` goes (letter/type), its folder made.
    fs::path compiled(const std::string& type) const {
        fs::create_directories(path_ / type.substr(0, 1));
        return path_ / type.substr(0, 1) / type;
    }
    // Writes `bytes` as the description of `type`.
    void write(const std::string& type, const std::string& bytes) const {
        std::ofstream(compiled(type), std::ios::binary | std::ios::trunc) << bytes;
    }

  private:
    fs::path path_;
};

inline std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The system's compiled description of `type`, as its file holds it.
inline std::string system_entry(const std::string& type) {
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        const fs::path file = fs::path(dir) / type.substr(0, 1) / type;
        if (fs::is_regular_file(file)) return file_bytes(file);
    }
    return {};
}

// Sets an environment variable for the test's lifetime (null: unset).
class Env {
  public:
    Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Env() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// A search of this process's environment with nothing of the user's: no
// TERMINFO, no ~/.terminfo, no TERMINFO_DIRS.
struct NoUserDirectories {
    Env terminfo{"TERMINFO", nullptr};
    Env home{"HOME", "/nonexistent/kubomat/home"};
    Env dirs{"TERMINFO_DIRS", nullptr};
};

}  // namespace terminfo_test
