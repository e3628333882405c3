// The main window drawn headless in each state of its asset panel, saved
// as PNGs under the build folder's "main_form_renders" for a look, with
// the download bar's fill checked where it stands.
#include <filesystem>

#include "tests/ui/main_form_fixture.h"

namespace {

using main_form_test::MainFormTest;

constexpr const char* kRenders = LAUNCHER_BINARY_DIR "/main_form_renders";

class MainFormRender : public MainFormTest {
 protected:
  void Save(const std::string& name) {
    std::filesystem::create_directories(kRenders);
    Run([&] {
      driver->Render();
      EXPECT_TRUE(driver->SavePng(std::string(kRenders) + "/" + name + ".png"));
    });
  }
};

TEST_F(MainFormRender, EachAssetPage) {
  data.gameVersionText.Set("1020304_1_2");
  data.titles.Set({{"title_main", "HÀNH TRÌNH MỚI\nBẮT ĐẦU"}, {"title_sub", "Tập hợp đồng đội và lên đường"}});

  // No game: the button gets it, the set-up page shows where it goes.
  Send(WM_REFRESH_UI);
  Save("setup");

  // Checking the files.
  data.stateSnapshot = StateSnapshot{kPrepareState, kGameTrack};
  Send(WM_REFRESH_UI);
  Send(WM_CHECK_PROGRESS, 0, 60);
  Save("check");

  // Downloading 20 GB at 25 MB/s, halfway.
  data.stateSnapshot = StateSnapshot{kDownloadFilesState, kGameTrack};
  Send(WM_REFRESH_UI);
  Send(WM_DOWNLOAD_PROGRESS, 21474836480ull, 10737418240ll);
  Send(WM_DOWNLOAD_SPEED, 410, 26214400ll * 100);
  Save("download");
  Run([&] {
    driver->Render();
    const ui::UiRect bar = driver->GetPos("progress");  // the download page's
    const int y = (bar.top + bar.bottom) / 2;
    EXPECT_EQ(driver->PixelAt(bar.left + bar.Width() / 4, y) & 0xFFFFFF, 0xFFFFFFu) << "filled half";
    EXPECT_NE(driver->PixelAt(bar.left + bar.Width() * 3 / 4, y) & 0xFFFFFF, 0xFFFFFFu) << "empty half";
  });

  // Paused.
  Send(WM_DOWNLOAD_PAUSED, 0, 1);
  Save("download_paused");

  // Installed and idle: START over an empty panel.
  data.stateSnapshot = StateSnapshot{};
  test_support::MakeFile((gameFolder / "KELD.exe").string(), "game");
  Send(WM_REFRESH_UI);
  Save("ready");

  data.titles.Set({});
  data.gameVersionText.Set("");
}

}  // namespace
