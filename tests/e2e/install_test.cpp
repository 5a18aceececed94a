// Installing and packaging the game: the man page renders cleanly, an install into a fresh
// prefix holds the game, its man page and the README and the installed game starts on a
// terminal, `make uninstall` takes back exactly those files, and the .deb carries the same
// files in section games with the C and C++ runtimes as its only dependencies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/pty_session.h"

namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int status = -1;  // the exit status, or -1 when the command did not end normally
  std::string output;
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command and collects what it writes on standard output and error.
CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// A fresh directory for one test, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::path(testing::TempDir()) / "morvel-install-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ManPage, RendersWithoutWarnings) {
  const std::string page = Quote(MORVEL_SOURCE_DIR "/docs/morvel.6");
  for (const char* macros : {"-man", "-mandoc"}) {
    const CommandResult render = RunCommand(std::string("groff -ww -z ") + macros + " " + page);
    EXPECT_EQ(render.status, 0) << macros;
    EXPECT_EQ(render.output, "") << macros;
  }
}

// Installs this build tree into a fresh prefix: the three files land where a shell and
// `man` look for them, the installed game starts on a terminal, and `make uninstall` takes
// back exactly what the install listed, leaving other files in the prefix alone.
TEST(Install, PutsGameManPageAndReadmeUnderThePrefixAndUninstallTakesThemBack) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path prefix = scratch.path() / "prefix";
  fs::create_directories(prefix / "bin");
  std::ofstream(prefix / "bin" / "other-game") << "not ours";

  const CommandResult install =
      RunCommand(Quote(MORVEL_CMAKE) + " --install " + Quote(MORVEL_BUILD_DIR) + " --prefix " +
                 Quote(prefix.string()));
  ASSERT_EQ(install.status, 0) << install.output;
  // Keep this install's own list: `make uninstall` reads it from a build folder.
  const fs::path manifestDir = scratch.path() / "build";
  fs::create_directories(manifestDir);
  fs::copy_file(fs::path(MORVEL_BUILD_DIR) / "install_manifest.txt",
                manifestDir / "install_manifest.txt");

  const fs::path binary = prefix / "bin" / "morvel";
  const fs::path manPage = prefix / "share" / "man" / "man6" / "morvel.6";
  const fs::path readme = prefix / "share" / "doc" / "morvel" / "README.md";
  ASSERT_TRUE(fs::is_regular_file(binary));
  EXPECT_NE(fs::status(binary).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(ReadFile(manPage), ReadFile(MORVEL_SOURCE_DIR "/docs/morvel.6"));
  EXPECT_EQ(ReadFile(readme), ReadFile(MORVEL_SOURCE_DIR "/README.md"));

  {
    e2e::PtySession game(binary.string());
    EXPECT_TRUE(game.WaitForText(14, 10, "--START--", std::chrono::milliseconds(5000)))
        << game.Screen();
  }

  const CommandResult uninstall =
      RunCommand("make --no-print-directory -C " + Quote(MORVEL_SOURCE_DIR) +
                 " uninstall RELEASE_DIR=" + Quote(manifestDir.string()));
  ASSERT_EQ(uninstall.status, 0) << uninstall.output;
  EXPECT_FALSE(fs::exists(binary));
  EXPECT_FALSE(fs::exists(manPage));
  EXPECT_FALSE(fs::exists(readme.parent_path())) << "the game's own doc folder stays behind";
  EXPECT_TRUE(fs::exists(prefix / "bin" / "other-game"));
}

// The highest version of `prefix` + "N.N.N" that the binary's dynamic symbols ask for.
std::vector<int> HighestSymbolVersion(const std::string& binary, const std::string& prefix) {
  const CommandResult symbols = RunCommand("objdump -T " + Quote(binary));
  std::vector<int> highest;
  const std::regex version(prefix + "([0-9]+(\\.[0-9]+)*)");
  for (auto it = std::sregex_iterator(symbols.output.begin(), symbols.output.end(), version);
       it != std::sregex_iterator(); ++it) {
    std::vector<int> parts;
    std::stringstream digits((*it)[1].str());
    for (std::string part; std::getline(digits, part, '.');) parts.push_back(std::stoi(part));
    if (parts > highest) highest = parts;
  }
  return highest;
}

// The .deb of this build tree: the same three files under /usr, section games, and the C
// and C++ runtimes as the only dependencies, at versions that cover what the binary needs.
TEST(Package, DebHoldsTheGameAndItsManPageAndNeedsOnlyTheRuntimes) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const CommandResult pack =
      RunCommand(Quote(MORVEL_CPACK) + " --config " + Quote(MORVEL_BUILD_DIR "/CPackConfig.cmake") +
                 " -B " + Quote(scratch.path().string()));
  ASSERT_EQ(pack.status, 0) << pack.output;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(scratch.path()))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << pack.output;

  const CommandResult contents = RunCommand("dpkg-deb -c " + Quote(deb.string()));
  ASSERT_EQ(contents.status, 0) << contents.output;
  for (const char* file :
       {"./usr/bin/morvel", "./usr/share/man/man6/morvel.6", "./usr/share/doc/morvel/README.md"}) {
    EXPECT_NE(contents.output.find(std::string(file) + "\n"), std::string::npos)
        << file << " missing from:\n"
        << contents.output;
  }

  EXPECT_EQ(RunCommand("dpkg-deb -f " + Quote(deb.string()) + " Section").output, "games\n");
  EXPECT_EQ(RunCommand("dpkg-deb -f " + Quote(deb.string()) + " Package").output, "morvel\n");
  const std::string depends = RunCommand("dpkg-deb -f " + Quote(deb.string()) + " Depends").output;
  const std::regex dependency("(^|, )([a-z0-9.+-]+) \\(>= ([0-9.]+)\\)");
  std::map<std::string, std::string> minimum;
  for (auto it = std::sregex_iterator(depends.begin(), depends.end(), dependency);
       it != std::sregex_iterator(); ++it)
    minimum[(*it)[2].str()] = (*it)[3].str();
  ASSERT_EQ(minimum.size(), 2u) << depends;
  ASSERT_TRUE(minimum.count("libc6") && minimum.count("libstdc++6")) << depends;

  // The shared libraries the game loads: the runtimes those two packages bring (libgcc_s
  // comes with libstdc++6), and the sanitizers' own only in a sanitizer build like this one.
  const CommandResult dynamic = RunCommand("readelf -d " + Quote(MORVEL_BINARY));
  const std::regex needed("\\(NEEDED\\)[^\\[]*\\[([^\\]]+)\\]");
  const std::set<std::string> runtimes = {"libc.so.6", "libm.so.6", "libstdc++.so.6",
                                          "libgcc_s.so.1"};
  for (auto it = std::sregex_iterator(dynamic.output.begin(), dynamic.output.end(), needed);
       it != std::sregex_iterator(); ++it) {
    const std::string library = (*it)[1].str();
    const bool sanitizer = library.rfind("libasan", 0) == 0 || library.rfind("libubsan", 0) == 0;
    EXPECT_TRUE(runtimes.count(library) || sanitizer) << library << " is not in the Depends line";
  }

  // libc6 (>= 2.N) provides GLIBC_2.N; libstdc++6 (>= 12) provides GLIBCXX up to 3.4.30.
  std::vector<int> libc;
  std::stringstream libcDigits(minimum["libc6"]);
  for (std::string part; std::getline(libcDigits, part, '.');) libc.push_back(std::stoi(part));
  EXPECT_LE(HighestSymbolVersion(MORVEL_BINARY, "GLIBC_"), libc) << minimum["libc6"];
  const std::map<int, int> glibcxxOfGcc = {{9, 26}, {10, 28}, {11, 29}, {12, 30}, {13, 31}};
  const int gcc = std::stoi(minimum["libstdc++6"]);
  ASSERT_TRUE(glibcxxOfGcc.count(gcc)) << minimum["libstdc++6"];
  EXPECT_LE(HighestSymbolVersion(MORVEL_BINARY, "GLIBCXX_"),
            (std::vector<int>{3, 4, glibcxxOfGcc.at(gcc)}));
}

}  // namespace
