/*
 * Replaces an install folder by unpacking an archive beside it and exchanging the two folders in
 * one step. installArchive checks the target, clears old work folders, makes a fresh one, lets tar
 * fill a "tree" folder inside it, checks that tree and only then swaps. The work folder is a
 * sibling of the install folder, so that the rename normally stays on one file system, as it must.
 * An owner object deletes the work folder when installArchive returns; after a swap, that deletes
 * the old version.
 */
#include "install.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace umbra::update {
namespace {

namespace fs = std::filesystem;

// makeWorkDir and removeStaleWork share this name, so that one finds what the other left. For
// /opt/umbra it gives ".umbra.update-", to which mkdtemp's six characters are added.
std::string workPrefix(const fs::path& installDir) { return "." + installDir.filename().string() + ".update-"; }

// Removes a folder tree, and keeps quiet: nothing of it is needed any more.
void removeTree(const fs::path& path) {
  // This overload reports failure in the code instead of throwing, which matters because a
  // destructor calls this.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Owns a work folder and removes it (with whatever it holds by then) when done.
class WorkDir {
 public:
  explicit WorkDir(fs::path path) : path_(std::move(path)) {}
  ~WorkDir() { removeTree(path_); }
  // A copy would delete the same folder a second time, perhaps while the other object still uses
  // it.
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

Result<fs::path> makeWorkDir(const fs::path& installDir) {
  std::string pattern = (installDir.parent_path() / (workPrefix(installDir) + "XXXXXX")).string();
  // mkdtemp overwrites the six X in place, so the buffer must be writable and holds the real
  // folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    return fail("no work folder could be made beside the install folder: " + std::string(std::strerror(errno)));
  }
  return fs::path(pattern);
}

// Runs tar with a fixed argument list, no shell and no inherited output.
Status unpack(const fs::path& archive, const fs::path& into) {
  // argv only borrows pointers, so both strings must live until the spawn is done.
  const std::string file = archive.string();
  const std::string dir = into.string();
  const char* argv[] = {"tar",         "--extract", "--gzip", "--no-same-owner", "--file", file.c_str(),
                        "--directory", dir.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn returns its error number and does not report through errno. The full path keeps
  // PATH out of the choice of tar.
  const int spawned = posix_spawn(&pid, "/usr/bin/tar", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return fail("the package could not be unpacked: tar did not start");
  int status = 0;
  // A signal may interrupt the wait; without the retry a running tar would be reported as lost.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail("the package could not be unpacked: tar was lost");
  }
  // The exit code means something only after a normal exit, so a tar killed by a signal is caught
  // by the first test.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("the package could not be unpacked");
  return Done{};
}

Status swapInto(const fs::path& tree, const fs::path& installDir) {
  // The exchange needs both paths to exist and leaves no moment without an install folder. A plain
  // rename would refuse a target folder that is not empty.
  if (renameat2(AT_FDCWD, tree.c_str(), AT_FDCWD, installDir.c_str(), RENAME_EXCHANGE) != 0) {
    return fail("the new version could not be swapped in: " + std::string(std::strerror(errno)));
  }
  return Done{};
}

}  // namespace

Status checkSelfUpdating(const fs::path& installDir) {
  std::error_code error;
  if (installDir.empty() || !fs::is_directory(installDir, error)) return fail("the install folder does not exist");
  if (!fs::is_regular_file(installDir / kSelfUpdateMarker, error)) {
    return fail("this copy of the program is not installed in a folder of its own; updates are off");
  }
  return Done{};
}

void removeStaleWork(const fs::path& installDir) {
  std::error_code error;
  const auto prefix = workPrefix(installDir);
  for (const auto& entry : fs::directory_iterator(installDir.parent_path(), error)) {
    if (entry.path().filename().string().starts_with(prefix)) removeTree(entry.path());
  }
}

Status installArchive(const fs::path& archive, const fs::path& installDir, const fs::path& executable) {
  std::error_code error;
  if (auto own = checkSelfUpdating(installDir); !own) return own.error();
  if (executable.empty() || executable.is_absolute()) return fail("the program's path in its folder is not set");
  // Matches by name prefix alone, so it has to run before this install makes its own work folder.
  removeStaleWork(installDir);
  auto made = makeWorkDir(installDir);
  if (!made) return made.error();
  const WorkDir work(*made);
  const auto tree = work.path() / "tree";
  if (!fs::create_directory(tree, error)) return fail("the unpack folder could not be made");
  if (auto unpacked = unpack(archive, tree); !unpacked) return unpacked.error();
  // The marker is required as well, because this tree becomes the install folder: without it
  // checkSelfUpdating would refuse the next update.
  if (!fs::is_regular_file(tree / executable, error) || !fs::is_regular_file(tree / kSelfUpdateMarker, error)) {
    return fail("the package does not hold the program " + executable.string());
  }
  // The swap exchanges the folders with their modes, so the new one first takes over the mode of
  // the old.
  fs::permissions(tree, fs::status(installDir).permissions(), error);
  return swapInto(tree, installDir);  // the old version now sits in the work folder, removed with it
}

}  // namespace umbra::update
