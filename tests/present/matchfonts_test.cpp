// The match's text fonts on a card: dropped around a held frame, they come
// back as they were, and only those that were loaded.
#ifdef VAROVM_GAME_DIR
#include <gtest/gtest.h>

#include <filesystem>

#include "cardrig.h"
#include "lib/io/files.h"
#include "present/matchfonts.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

TEST(MatchFonts, ReloadedAfterADropAreTheFontsThatWereLoaded)
{
    const std::filesystem::path fonts = std::filesystem::path(VAROVM_GAME_DIR) / "fe/pack/igfonts.big";
    if (!std::filesystem::exists(fonts))
        GTEST_SKIP() << "no fonts in " << VAROVM_GAME_DIR;
    cardrig::Card card;
    ASSERT_TRUE(card.open(1));
    const std::filesystem::path copy = card.tree.tree.path / "fe/pack/igfonts.big";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(fonts, copy);
    ASSERT_EQ(initfiles(), 1);
    setfilechecktable(nullptr, 0);
    setgameloaderhooks(nullptr);
    initpaths();
    // Outside a stay the in-match menus' set serves, which has no font 3.
    clearmatchfonts();
    loadmatchfont(0);
    loadmatchfont(4);
    ASSERT_EQ(matchfontloaded(0), 1);
    ASSERT_EQ(matchfontloaded(4), 1);
    EXPECT_EQ(matchfontloaded(1), 0);
    dropmatchfonts();
    for (int font = 0; font < MATCHFONT_SLOTS; font++) {
        EXPECT_EQ(matchfontloaded(font), 0) << font;
        EXPECT_EQ(matchfontreload(font), font == 0 || font == 4 ? 1 : 0) << font;
    }
    reloadmatchfonts();
    for (int font = 0; font < MATCHFONT_SLOTS; font++) {
        EXPECT_EQ(matchfontloaded(font), font == 0 || font == 4 ? 1 : 0) << font;
        EXPECT_EQ(matchfontreload(font), 0) << font;
    }
    EXPECT_EQ(selectcardfont(4), 1);
    EXPECT_EQ(selectcardfont(1), 0);
    freematchfonts();
    shutfiletable();
    card.close();
}

}  // namespace
#endif
