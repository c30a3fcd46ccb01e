// Tests of MagazineTitle: the menu title of the library a run opens, as UTF-8.
#include "reader/shell/magazine_title.h"

#include <gtest/gtest.h>

#include "platform/dos/temp_folder_test_support.h"
#include "tools/lib/content_fixtures.h"
#include "tools/lib/library_writer.h"

namespace reader {
namespace {

platform::MachineOptions OnFolder(const platform::TempFolder& folder) {
  platform::MachineOptions options;
  options.mounts.push_back({'C', {folder.path().string()}});
  return options;
}

TEST(MagazineTitle, IsTheMenuTitleInUtf8) {
  platform::TempFolder folder;
  tools::MenuDescription menu;
  menu.title = "KIL\x8FT\xBF 1993/1 - \xC1Z";  // the reader's codes of Á, Ó and Ő
  menu.pages.resize(1);
  tools::LibraryWriter writer;
  writer.Add("MENU.MNU", tools::BuildMenuFile(menu));
  writer.Write(folder / "KLT.LIB");
  EXPECT_EQ(MagazineTitle(OnFolder(folder)), "KILÁTÓ 1993/1 - ŐZ");
}

TEST(MagazineTitle, IsEmptyWithoutALibraryAMenuOrAWholeHeader) {
  platform::TempFolder folder;
  EXPECT_EQ(MagazineTitle(OnFolder(folder)), "");  // no KLT.LIB
  const std::vector<uint8_t> three = {1, 2, 3};
  folder.Write("KLT.LIB", three);                  // too short to be a library
  EXPECT_EQ(MagazineTitle(OnFolder(folder)), "");
  tools::LibraryWriter writer;
  writer.Add("MENU.MNU", {1, 5, 'A'});             // a menu cut short
  writer.Write(folder / "KLT.LIB");
  EXPECT_EQ(MagazineTitle(OnFolder(folder)), "");
}

}  // namespace
}  // namespace reader
