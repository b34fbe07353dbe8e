// A save on a file system with whole-second times (ext4 with 128-byte inodes, on a loop device):
// another program's rewrite of the same size in the same second leaves the file's stamp as it was,
// and the save still finds it and refuses it as changed on disk.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/state/document_saves.h"
#include "core/support/file_text.h"
#include "live_state.h"
#include "support/run_command.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;

// An ext4 of 128-byte inodes on a loop device, mounted on a folder for one test.
class CoarseTimeDisk {
 public:
  CoarseTimeDisk() {
    if (::geteuid() != 0) {
      why_not_ = "a loop mount needs root";
      return;
    }
    FILE* image = std::fopen(base_.path("image").c_str(), "wb");
    if (image == nullptr || ::ftruncate(::fileno(image), 16 << 20) != 0) {
      why_not_ = "no image file";
      if (image != nullptr) std::fclose(image);
      return;
    }
    std::fclose(image);
    const auto made =
        test::run_command({"mkfs.ext4", "-q", "-F", "-I", "128", base_.path("image").string()});
    if (!made.ok()) {
      why_not_ = "mkfs.ext4 failed: " + made.err;
      return;
    }
    base_.mkdir("mnt");
    const auto mounted = test::run_command(
        {"mount", "-o", "loop", base_.path("image").string(), base_.path("mnt").string()});
    if (!mounted.ok()) {
      why_not_ = "loop devices are not available: " + mounted.err;
      return;
    }
    mounted_ = true;
  }
  ~CoarseTimeDisk() {
    if (mounted_) (void)::umount2(base_.path("mnt").c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  fs::path folder() const { return base_.path("mnt"); }

 private:
  test::TempWorkspace base_{"vy-coarse"};
  bool mounted_ = false;
  std::string why_not_;
};

struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info;
}

// Writes `text` over the file where it is, as an editor that writes in place does.
void rewrite_in_place(const fs::path& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

TEST(DocumentSaves, ASameSizeRewriteInTheSameSecondIsChangedOnDisk) {
  CoarseTimeDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const fs::path file = disk.folder() / "a.txt";
  struct Case {
    const char* name;
    // Gives the document the file's text and stamp: by reading it, or by saving it.
    std::function<void(AppState&)> take;
  };
  const std::vector<Case> cases = {
      {"after the file was read",
       [&](AppState& state) {
         auto read = read_utf8_file_stamped(file);
         ASSERT_TRUE(read && read->stamp);
         auto documents = state.open_documents.write();
         documents->clear();
         documents->push_back(OpenDocument{"a.txt", read->text, read->text, false});
         documents->back().disk = read->stamp;
       }},
      {"after the file was saved",
       [&](AppState& state) {
         {
           auto documents = state.open_documents.write();
           documents->clear();
           documents->push_back(OpenDocument{"a.txt", "first\n", "first\n", false});
         }
         const DocumentSave saved = save_document_text(state, take_document_write_turn(state, file),
                                                       "a.txt", file, "saved\n");
         ASSERT_EQ(saved.outcome, SaveOutcome::Saved) << saved.reason;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LiveState live;
    live.state->workspace.write()->workspace_root = disk.folder();
    // Until the other program's write falls in the second of the document's stamp.
    bool same_second = false;
    for (int attempt = 0; attempt < 20 && !same_second; ++attempt) {
      FILE* fresh = std::fopen(file.c_str(), "wb");
      ASSERT_NE(fresh, nullptr);
      std::fputs("first\n", fresh);
      std::fclose(fresh);
      c.take(*live.state);
      const struct stat before = stat_of(file);
      rewrite_in_place(file, "other\n");
      const struct stat after = stat_of(file);
      ASSERT_EQ(after.st_mtim.tv_nsec, 0);
      same_second =
          after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_size == before.st_size;
    }
    ASSERT_TRUE(same_second);
    const DocumentSave save = save_document_text(
        *live.state, take_document_write_turn(*live.state, file), "a.txt", file, "mine\n");
    EXPECT_EQ(save.outcome, SaveOutcome::ChangedOnDisk);
    std::string now;
    {
      FILE* in = std::fopen(file.c_str(), "rb");
      ASSERT_NE(in, nullptr);
      char buffer[64];
      now.assign(buffer, std::fread(buffer, 1, sizeof buffer, in));
      std::fclose(in);
    }
    EXPECT_EQ(now, "other\n");
    // Told once: the next save overwrites it.
    const DocumentSave again = save_document_text(
        *live.state, take_document_write_turn(*live.state, file), "a.txt", file, "mine\n");
    EXPECT_EQ(again.outcome, SaveOutcome::Saved) << again.reason;
  }
}

}  // namespace
}  // namespace vy::app
