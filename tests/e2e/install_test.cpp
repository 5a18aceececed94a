// Installing and packaging the game: the man page renders cleanly, an install into a fresh
// prefix holds the game, its man page, the README and the licence, a menu entry with its
// icon and AppStream metadata that their validators accept, and the installed game starts
// on a terminal; `make uninstall` takes back exactly those files; and the .deb carries the
// same files laid out as Debian lays out a game (/usr/games, the man page compressed, a
// copyright file and a changelog), in section games with the C and C++ runtimes as its only
// dependencies. (make test's package check runs lintian on the release build's .deb.)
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

// The man page as installed: docs/morvel.6 with the build's date in its title line
// (.TH NAME SECTION DATE ...), the fourth word.
std::string InstalledManPage() {
  std::string page = ReadFile(MORVEL_SOURCE_DIR "/docs/morvel.6");
  std::size_t start = 0;
  for (int word = 0; word < 3 && start != std::string::npos; ++word)
    start = page.find(' ', start + 1);
  if (start == std::string::npos) return page;
  const std::size_t end = page.find_first_of(" \n", start + 1);
  return page.replace(start + 1, end - start - 1, MORVEL_MAN_DATE);
}

TEST(ManPage, RendersWithoutWarnings) {
  const std::string page = Quote(MORVEL_SOURCE_DIR "/docs/morvel.6");
  for (const char* macros : {"-man", "-mandoc"}) {
    const CommandResult render = RunCommand(std::string("groff -ww -z ") + macros + " " + page);
    EXPECT_EQ(render.status, 0) << macros;
    EXPECT_EQ(render.output, "") << macros;
  }
}

// The files an install and the package share: source file, and where it lands under
// the prefix.
struct SharedFile {
  const char* source;
  const char* installed;
};
const SharedFile kDataFiles[] = {
    {"README.md", "share/doc/morvel/README.md"},
    {"LICENSE", "share/doc/morvel/LICENSE"},
    {"packaging/morvel.desktop", "share/applications/morvel.desktop"},
    {"packaging/morvel.svg", "share/icons/hicolor/scalable/apps/morvel.svg"},
    {"packaging/morvel.metainfo.xml", "share/metainfo/" MORVEL_APPSTREAM_ID ".metainfo.xml"},
};

// Installs this build tree into a fresh prefix: the files land where a shell, `man`, the
// desktop's menu and the software centres look for them, the menu entry and the metadata
// pass their validators, the installed game starts on a terminal, and `make uninstall`
// takes back exactly what the install listed, leaving other files in the prefix alone.
TEST(Install, PutsTheGameItsDocsAndMenuEntryUnderThePrefixAndUninstallTakesThemBack) {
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
  // A packaging run in the same tree rewrites the list with /usr paths; never uninstall those.
  std::stringstream listed(ReadFile(manifestDir / "install_manifest.txt"));
  for (std::string file; std::getline(listed, file);)
    ASSERT_EQ(file.rfind(prefix.string() + "/", 0), 0u) << "not under the prefix: " << file;

  const fs::path binary = prefix / "bin" / "morvel";
  const fs::path manPage = prefix / "share" / "man" / "man6" / "morvel.6";
  ASSERT_TRUE(fs::is_regular_file(binary));
  EXPECT_NE(fs::status(binary).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(ReadFile(manPage), InstalledManPage());
  for (const SharedFile& file : kDataFiles) {
    EXPECT_EQ(ReadFile(prefix / file.installed),
              ReadFile(fs::path(MORVEL_SOURCE_DIR) / file.source))
        << file.installed;
  }

  const std::string desktop = (prefix / "share" / "applications" / "morvel.desktop").string();
  const CommandResult entry = RunCommand("desktop-file-validate " + Quote(desktop));
  EXPECT_EQ(entry.status, 0) << entry.output;
  EXPECT_EQ(entry.output, "");
  // Without the network: the validator would try the addresses it finds.
  const CommandResult metadata = RunCommand(
      "appstreamcli validate --no-net --pedantic " +
      Quote((prefix / "share" / "metainfo" / MORVEL_APPSTREAM_ID ".metainfo.xml").string()));
  EXPECT_EQ(metadata.status, 0) << metadata.output;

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
  for (const SharedFile& file : kDataFiles) EXPECT_FALSE(fs::exists(prefix / file.installed));
  EXPECT_FALSE(fs::exists(prefix / "share" / "doc" / "morvel"))
      << "the game's own doc folder stays behind";
  EXPECT_TRUE(fs::exists(prefix / "bin" / "other-game"));
}

// "name (>= version)" entries of a Depends-style list, by package name.
std::map<std::string, std::string> Dependencies(const std::string& list) {
  const std::regex entry("([a-z0-9.+-]+)( \\(>= ([^)]+)\\))?");
  std::map<std::string, std::string> found;
  for (auto it = std::sregex_iterator(list.begin(), list.end(), entry);
       it != std::sregex_iterator(); ++it)
    found[(*it)[1].str()] = (*it)[3].str();
  return found;
}

// The .deb of this build tree: the install's files laid out as Debian lays out a game
// (the binary in /usr/games, the man page compressed without a name or time in its
// header, the licence as the copyright file in Debian's machine-readable format, a
// changelog of this version), section games, and the C and C++ runtimes and the terminfo
// library as the only dependencies, at versions that cover what the binary needs.
TEST(Package, DebHoldsTheGameAsDebianLaysOutGamesAndNeedsOnlyTheRuntimesAndTerminfo) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  // cpack rewrites the tree's install list with the package's /usr paths; put back the list
  // of the last real install, as make package does.
  const fs::path manifest = fs::path(MORVEL_BUILD_DIR) / "install_manifest.txt";
  const bool hadManifest = fs::exists(manifest);
  const std::string lastInstall = hadManifest ? ReadFile(manifest) : "";
  const CommandResult pack =
      RunCommand(Quote(MORVEL_CPACK) + " --config " + Quote(MORVEL_BUILD_DIR "/CPackConfig.cmake") +
                 " -B " + Quote(scratch.path().string()));
  std::error_code ignored;
  if (hadManifest) {
    std::ofstream(manifest, std::ios::binary) << lastInstall;
  } else {
    fs::remove(manifest, ignored);
  }
  ASSERT_EQ(pack.status, 0) << pack.output;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(scratch.path()))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << pack.output;

  const fs::path root = scratch.path() / "root";
  const CommandResult unpack =
      RunCommand("dpkg-deb -x " + Quote(deb.string()) + " " + Quote(root.string()));
  ASSERT_EQ(unpack.status, 0) << unpack.output;
  const fs::path usr = root / "usr";
  EXPECT_TRUE(fs::is_regular_file(usr / "games" / "morvel"));
  EXPECT_FALSE(fs::exists(usr / "bin")) << "a game belongs in /usr/games";
  for (const SharedFile& file : kDataFiles) {
    if (std::string(file.source) == "LICENSE") continue;  // the copyright file has its terms
    EXPECT_EQ(ReadFile(usr / file.installed), ReadFile(fs::path(MORVEL_SOURCE_DIR) / file.source))
        << file.installed;
  }
  EXPECT_FALSE(fs::exists(usr / "share" / "doc" / "morvel" / "LICENSE"));

  const fs::path manPage = usr / "share" / "man" / "man6" / "morvel.6.gz";
  EXPECT_FALSE(fs::exists(usr / "share" / "man" / "man6" / "morvel.6"));
  EXPECT_EQ(RunCommand("gzip -dc " + Quote(manPage.string())).output, InstalledManPage());
  // gzip -n: the header's flags name no file and its time is zero.
  const std::string header = ReadFile(manPage).substr(0, 8);
  EXPECT_EQ(header.size(), 8u);
  if (header.size() == 8) {
    EXPECT_EQ(header[3] & 0x08, 0) << "the compressed page names its file";
    EXPECT_EQ(header.substr(4), std::string(4, '\0')) << "the compressed page holds a time";
  }

  const fs::path doc = usr / "share" / "doc" / "morvel";
  const std::string copyright = ReadFile(doc / "copyright");
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u)
      << copyright;
  EXPECT_NE(copyright.find("\nCopyright: 2026 The morvel developers\n"), std::string::npos);
  // Every line of the licence's terms, one space in, a blank line as " .".
  std::stringstream terms(ReadFile(MORVEL_SOURCE_DIR "/LICENSE"));
  bool inTerms = false;
  for (std::string line; std::getline(terms, line);) {
    inTerms = inTerms || line.rfind("Permission is hereby granted", 0) == 0;
    if (inTerms) {
      const std::string expected = "\n" + (line.empty() ? std::string(" .") : " " + line) + "\n";
      EXPECT_NE(copyright.find(expected), std::string::npos) << "missing:" << expected;
    }
  }
  EXPECT_TRUE(inTerms) << "LICENSE has no terms";
  const std::string changelog =
      RunCommand("gzip -dc " + Quote((doc / "changelog.gz").string())).output;
  EXPECT_EQ(changelog.rfind("morvel (" MORVEL_VERSION ") ", 0), 0u) << changelog;

  EXPECT_EQ(RunCommand("dpkg-deb -f " + Quote(deb.string()) + " Section").output, "games\n");
  EXPECT_EQ(RunCommand("dpkg-deb -f " + Quote(deb.string()) + " Package").output, "morvel\n");
  const std::string depends = RunCommand("dpkg-deb -f " + Quote(deb.string()) + " Depends").output;
  const std::map<std::string, std::string> declared = Dependencies(depends);
  ASSERT_EQ(declared.size(), 3u) << depends;
  ASSERT_TRUE(declared.count("libc6") && declared.count("libstdc++6") &&
              declared.count("libtinfo6"))
      << depends;

  // What the binary really needs, as Debian's own tool reads it from the libraries it
  // loads and the symbol versions it asks for.
  const fs::path work = scratch.path() / "shlibdeps";
  fs::create_directories(work / "debian");
  std::ofstream(work / "debian" / "control")
      << "Source: morvel\n\nPackage: morvel\nArchitecture: any\n";
  const CommandResult needs =
      RunCommand("cd " + Quote(work.string()) + " && dpkg-shlibdeps -O " + Quote(MORVEL_BINARY));
  if (needs.status == 127) GTEST_SKIP() << "dpkg-shlibdeps (dpkg-dev) is not installed";
  ASSERT_EQ(needs.status, 0) << needs.output;
  const auto line = needs.output.find("shlibs:Depends=");
  ASSERT_NE(line, std::string::npos) << needs.output;
  const std::string computed =
      needs.output.substr(line + 15, needs.output.find('\n', line) - line - 15);
  for (const auto& [package, version] : Dependencies(computed)) {
    if (declared.count(package) != 0) {
      const CommandResult covers = RunCommand(
          "dpkg --compare-versions " + Quote(declared.at(package)) + " ge " + Quote(version));
      EXPECT_EQ(covers.status, 0) << package << " (>= " << declared.at(package)
                                  << ") is lower than the binary needs: " << computed;
    } else {
      // libgcc-s1 comes with libstdc++6; the sanitizer runtimes only with a build like the
      // test suite's own, never with the release build that make package wraps.
      const bool allowed = package == "libgcc-s1" || package.rfind("libasan", 0) == 0 ||
                           package.rfind("libubsan", 0) == 0;
      EXPECT_TRUE(allowed) << package << " is needed but not in the Depends line: " << computed;
    }
  }
}

}  // namespace
