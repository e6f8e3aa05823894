// gamedata_test.cpp: compiled members packed with the engine's password come back out through the engine's extraction.
#include "asset_fixtures.h"
#include "gfx/map.h"
#include "game/resources.h"
#include "core/extraction.h"
#include "gfx/sprites.h"
#include "game/session.h"

#if defined(KV_HAVE_WRITER)
#include "archive/writer/writer.h"

namespace {

TEST(GameData, MembersPackedWithTheDerivedPasswordLoadInTheEngine) {
  // A small bank and a run-heavy map picture, compiled as the build does.
  std::vector<IndexedFrame> frames = {{2, 2, Bytes{10, 255, 30, 40}}, {3, 1, Bytes{5, 6, 7}}};
  Bytes bank, pcx, picture(size_t(kAssetMapSize) * kAssetMapSize);
  // Values run 1..254 and change every 97 pixels, so the picture never uses index 0 or 255, and it
  // holds long runs for the PCX coder.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(1 + (i / 97) % 254);
  std::string error;
  ASSERT_EQ(BuildSpriteBank(frames, bank, error), 1) << error;
  ASSERT_EQ(BuildMapPcx(picture, kAssetMapSize, kAssetMapSize, RealPalette(), pcx, error), 1) << error;

  // Ten characters plus the terminating null, as the length check below expects.
  char password[11];
  DerivePasswordText(password);
  ASSERT_EQ(std::strlen(password), 10u);
  WriterOptions options;
  options.password = password;
  options.solid = true;
  Bytes archive;
  ASSERT_EQ(BuildArchive({{"item.sm", bank}, {"falling.pcx", pcx}}, options, archive, error), 1) << error;
  TempFile file("gamedata.dat");
  ASSERT_EQ(WriteWholeFile(file.path, archive, error), 1) << error;
  // Pointing ArchivePath at the temporary archive makes the engine's loaders below read these
  // members.
  std::snprintf(ArchivePath, sizeof ArchivePath, "%s", file.path.c_str());

  // The bank is loaded into slot 25. The checks then read frame widths and pixels back from that
  // slot's table entry.
  ASSERT_EQ(LoadSpriteBankFile(25, "item.sm"), 1);
  ASSERT_EQ(SpriteBankTable[25].count, 2);
  EXPECT_EQ(SpriteBankTable[25].width[1], 3);
  EXPECT_EQ(SpriteBankTable[25].pixels[0][1], 255);
  EXPECT_EQ(SpriteBankTable[25].pixels[1][2], 7);
  // The banks are freed before the map check so this test leaves no loaded banks behind.
  FreeSpriteBanks();

  std::memset(GameMap.image, 0, sizeof GameMap.image);
  LoadMapImage("falling.pcx", GameMap.image);
  EXPECT_EQ(0, std::memcmp(GameMap.image, picture.data(), picture.size()));
}

}  // namespace
#endif
