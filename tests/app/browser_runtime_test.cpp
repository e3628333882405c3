/*
 * Checks that PrepareBrowserRuntime changes PATH and ComSpec only when a "cef" folder sits in the
 * module folder, and that the headless backend never reports a started runtime.
 */
#include "app/browser_runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

// Restores an environment variable after the test.
class SavedVariable {
 public:
  // Presence is kept apart from the value, so a variable that was unset is unset again rather than
  // set empty.
  explicit SavedVariable(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    set_ = value != nullptr;
    if (set_) value_ = value;
  }
  ~SavedVariable() {
    if (set_) {
      setenv(name_, value_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool set_ = false;
  std::string value_;
};

TEST(BrowserRuntime, WithoutTheFolderNothingChanges) {
  SavedVariable path("PATH");
  SavedVariable comspec("ComSpec");
  test_support::TempFolder temp;
  setenv("PATH", "/usr/bin", 1);
  unsetenv("ComSpec");
  // No "cef" below the folder: the call returns false and both variables stay as they were set
  // above.
  EXPECT_FALSE(PrepareBrowserRuntime(temp.path() + "/"));
  EXPECT_STREQ(std::getenv("PATH"), "/usr/bin");
  EXPECT_EQ(std::getenv("ComSpec"), nullptr);
  EXPECT_FALSE(IsBrowserRuntimeStarted());
}

TEST(BrowserRuntime, TheFolderChangesTheEnvironmentAndHeadlessNoRuntimeStarts) {
  SavedVariable path("PATH");
  SavedVariable comspec("ComSpec");
  test_support::TempFolder temp;
  std::filesystem::create_directory(temp / "cef");
  setenv("PATH", "/usr/bin", 1);
  const std::string moduleDir = temp.path() + "/";
  EXPECT_TRUE(PrepareBrowserRuntime(moduleDir));
  // The cef folder is put ahead of the old PATH: a module folder "/t/" gives "/t/cef:/usr/bin".
  EXPECT_EQ(std::string(std::getenv("PATH")), moduleDir + "cef:/usr/bin");
  EXPECT_EQ(std::string(std::getenv("ComSpec")), moduleDir + "cef/dummy_cmd.exe");
  EXPECT_FALSE(StartBrowserRuntime(moduleDir)) << "the headless backend has no browser engine";
  EXPECT_FALSE(IsBrowserRuntimeStarted()) << "the window shows its placeholder";
  ShutdownBrowserRuntime();
  EXPECT_FALSE(IsBrowserRuntimeStarted());
}

}  // namespace
