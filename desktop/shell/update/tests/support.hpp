/*
 * Gives the update tests temporary folders, plain file access, and keys and signatures made by the
 * real minisign program. makeKeyPair and sign build an argument list and pass it to run, which
 * starts the program and waits for it. Any status other than zero becomes an exception, so a test
 * does not go on with a missing key or signature.
 */
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; run passes it on so that the child gets the same
// environment.
extern char** environ;

namespace umbra::update::testing {

namespace fs = std::filesystem;

// A private folder under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "umbra-update-test-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable string.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // The overload with an error code does not throw on a failed removal, which in a destructor
    // would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the first owner still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Runs a program with a fixed argument list (no shell); returns its exit status.
inline int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow from args, which outlives the spawn call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads its input gets end of file instead of waiting at the terminal. Standard
  // error stays connected, so a tool's complaint reaches the test log.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and counts as -1, a failure to callers that test
  // for zero.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives "" for a file that cannot be opened, without an error.
inline std::string readText(const fs::path& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

inline std::vector<std::uint8_t> readBytes(const fs::path& path) {
  const auto text = readText(path);
  return {text.begin(), text.end()};
}

inline void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the condition so that it runs even after a short write; it also flushes,
  // so a full disk may show only here.
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path.string());
}

// A throwaway minisign key pair made by the real tool.
struct KeyPair {
  fs::path publicKey;
  fs::path secretKey;
  std::string publicText() const { return readText(publicKey); }
};

inline KeyPair makeKeyPair(const fs::path& dir) {
  fs::create_directories(dir);
  KeyPair pair{dir / "key.pub", dir / "key.sec"};
  // -W makes a key without a password, so nothing prompts; -f overwrites an existing pair.
  if (run({"minisign", "-G", "-W", "-f", "-p", pair.publicKey, "-s", pair.secretKey}) != 0) {
    throw std::runtime_error("minisign -G failed");
  }
  return pair;
}

// Signs a file with the real tool.
inline fs::path sign(const KeyPair& key, const fs::path& file, const std::string& trustedComment, bool legacy) {
  const auto sig = fs::path(file.string() + ".minisig");
  std::vector<std::string> args{"minisign", "-S", "-s", key.secretKey, "-m", file, "-x", sig, "-t", trustedComment};
  if (legacy) args.push_back("-l");
  if (run(args) != 0) throw std::runtime_error("minisign -S failed");
  return sig;
}

}  // namespace umbra::update::testing
