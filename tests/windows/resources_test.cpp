// The program's resources as Windows itself reads them (run under wine): the version
// details Explorer's Properties show, the icon at each size Windows asks for, and the
// manifest the loader applies. morvel.exe is the one built beside this program's
// folder.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Cuts the test program's own path at its last backslash twice, so C:\build\tests\t.exe becomes
// C:\build\tests, then C:\build, and the game is looked for there. A path with fewer than two
// backslashes would make resize throw, as find_last_of then gives npos.
std::wstring GamePath() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  path.resize(path.find_last_of(L'\\'));  // the tests' folder
  path.resize(path.find_last_of(L'\\'));  // the build's
  return path + L"\\morvel.exe";
}

// Widens char by char with no code page conversion, so only ASCII text comes out right.
std::wstring Wide(const char* text) {
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

TEST(GameVersionDetails, ExplorerShowsTheProductItsVersionAndCopyright) {
  const std::wstring game = GamePath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(game.c_str(), &ignored);
  // A size of 0 is how the call reports failure, so the test stops here before it reads an empty
  // buffer.
  ASSERT_GT(size, 0u) << "no version details";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(game.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // The pointers VerQueryValueW gives lead into info itself: they are not freed, and info must
  // outlive them.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  // Each DWORD packs two numbers: 1.2.3 is stored as MS 0x00010002 and LS 0x00030000. The low word
  // of LS, the fourth number, is not compared.
  const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                               std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                               std::to_wstring(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, Wide(MORVEL_VERSION));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const struct {
    const wchar_t* name;
    std::wstring value;
  } details[] = {
      {L"ProductName", L"morvel"},
      {L"OriginalFilename", L"morvel.exe"},
      {L"FileVersion", Wide(MORVEL_VERSION)},
      {L"ProductVersion", Wide(MORVEL_VERSION)},
      {L"LegalCopyright", Wide(MORVEL_COPYRIGHT)},
  };
  for (const auto& detail : details) {
    // The block is named by language and code page in hex, 0409 being US English and 04B0 being
    // 1200, Unicode. Strings stored under another pair would not be found.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + detail.name;
    wchar_t* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
        << "no " << std::string(detail.name, detail.name + wcslen(detail.name));
    EXPECT_EQ(std::wstring(value), detail.value);
  }
}

// morvel.exe loaded as data, as Explorer reads it, and its resources by number.
class GameResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // As a data file the program is only mapped: none of its code runs.
    game_ = LoadLibraryExW(GamePath().c_str(), nullptr,
                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(game_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp has failed, so the handle can still be null
    // here.
    if (game_ != nullptr) FreeLibrary(game_);
  }

  // The resource's bytes, empty where there is none.
  std::string_view Resource(int id, int type) const {
    HRSRC found = FindResourceW(game_, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (found == nullptr) return {};
    // The view points into the mapped module, so it holds only until TearDown frees it.
    return {static_cast<const char*>(LockResource(LoadResource(game_, found))),
            SizeofResource(game_, found)};
  }

 private:
  HMODULE game_ = nullptr;
};

constexpr int kIcon = 3;        // RT_ICON
constexpr int kIconGroup = 14;  // RT_GROUP_ICON
constexpr int kManifest = 24;   // RT_MANIFEST

TEST_F(GameResources, TheIconHasEachSizeWindowsAsksFor) {
  const std::string_view group = Resource(1, kIconGroup);
  ASSERT_FALSE(group.empty());
  auto* directory = reinterpret_cast<BYTE*>(const_cast<char*>(group.data()));
  for (int size : {16, 32, 48, 256}) {
    SCOPED_TRACE(size);
    // The image Windows picks for the size is one drawn at that size, not scaled.
    const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0);
    const std::string_view image = Resource(id, kIcon);
    ASSERT_FALSE(image.empty());
    // The two zeros ask for the image's own size, so the bitmap measured below shows what is
    // really stored instead of a scaled copy.
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(const_cast<char*>(image.data())),
                                          static_cast<DWORD>(image.size()), TRUE, 0x00030000, 0, 0,
                                          LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr);
    ICONINFO parts{};
    ASSERT_TRUE(GetIconInfo(icon, &parts));
    BITMAP colour{};
    ASSERT_TRUE(GetObjectW(parts.hbmColor, sizeof colour, &colour));
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    // GetIconInfo makes new bitmaps that belong to the caller, apart from the icon, so all three
    // are released.
    DeleteObject(parts.hbmColor);
    DeleteObject(parts.hbmMask);
    DestroyIcon(icon);
  }
}

TEST_F(GameResources, TheManifestAsksForUtf8AndNamesWindows10And11) {
  const std::string_view manifest = Resource(1, kManifest);
  // Both searches compare raw text, so a manifest of the same meaning with other spacing or quotes
  // would fail.
  EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
            std::string::npos)
      << manifest;
}

}  // namespace
