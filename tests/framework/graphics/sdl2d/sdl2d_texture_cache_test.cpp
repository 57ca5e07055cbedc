// The SDL 2D texture cache on SDL's software renderer: ids, recency, eviction, the id counter's restart, external
// entries and the image identity behind an id. The cache's warnings are once per process: the cases that look for
// one run in a fresh process.
#include "framework/graphics/sdl2d/sdl2d_texture_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/graphics/pimage.h"
#include "tests/framework/graphics/sdl2d/software_target.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {

using namespace ostrel;
using Cache = SDL2DTextureCache;
using kelvane_test::in_a_fresh_process;

class TextureCache : public LogCapture {
protected:
    kelvane_test::SoftwareTarget target;
    std::unique_ptr<Cache> cache = std::make_unique<Cache>(target.renderer);
    std::vector<std::unique_ptr<PImage>> images;

    void SetUp() override {
        LogCapture::SetUp();
        Cache::next_texture_id = 1;
    }

    PImage* image() {
        images.push_back(std::make_unique<PImage>(4, 4));
        return images.back().get();
    }
    // A render target standing for an offscreen graphics' one.
    SDL_Texture* target_texture() {
        return SDL_CreateTexture(target.renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, 4, 4);
    }
    // Fills the cache with `external` registered targets and then owned images up to 256 entries.
    void fill_to_limit(size_t external) {
        for (size_t i = 0; i < Cache::MAX_CACHED_TEXTURES; ++i) {
            const int id = i < external ? cache->add_external(image(), target_texture()) : cache->add(image(), true);
            ASSERT_EQ(id, static_cast<int>(i) + 1);
        }
    }
};

TEST_F(TextureCache, IdsStampsAndReuse) {
    PImage* first = image();
    PImage* second = image();
    EXPECT_EQ(cache->add(first, true), 1);
    EXPECT_EQ(cache->add(second, true), 2);
    EXPECT_EQ(first->texture_id, 1);
    EXPECT_EQ(cache->stamp(1), 0u);
    EXPECT_EQ(cache->stamp(2), 1u);
    // Still cached: the same id, no upload and no stamp.
    EXPECT_EQ(cache->add(first, true), 1);
    EXPECT_EQ(cache->size(), 2u);
    EXPECT_NE(cache->lookup(1), nullptr);
    EXPECT_EQ(cache->stamp(1), 2u);
    EXPECT_EQ(cache->lookup(7), nullptr);
}

TEST_F(TextureCache, AFullCacheEvictsTheLeastRecentlyUsed) {
    in_a_fresh_process([&] {
        fill_to_limit(0);
        // Used again just now: the oldest entries are 2 to 65.
        ASSERT_NE(cache->lookup(1), nullptr);
        EXPECT_EQ(cache->add(image(), true), 257);
        EXPECT_EQ(cache->size(), 193u);
        EXPECT_TRUE(cache->holds(1));
        EXPECT_FALSE(cache->holds(2));
        EXPECT_FALSE(cache->holds(65));
        EXPECT_TRUE(cache->holds(66));
        EXPECT_EQ(warnings, std::vector<std::string>{"'add' :: texture cache full (256), evicting 64 oldest entries"});
    });
}

// Stamps go on past 32 bits: entries used before that point are still the oldest.
TEST_F(TextureCache, RecencyOutlastsA32BitClock) {
    cache->use_clock = 0xFFFFFFFFull - 100;
    fill_to_limit(0);
    EXPECT_EQ(cache->stamp(256), 0xFFFFFFFFull + 155);
    ASSERT_EQ(cache->add(image(), true), 257);
    EXPECT_FALSE(cache->holds(64));
    EXPECT_TRUE(cache->holds(65));
    EXPECT_TRUE(cache->holds(256));
}

struct ExternalCase {
    friend void PrintTo(const ExternalCase& c, std::ostream* os) { *os << c.external << " external"; }
    size_t external;
    const char* warning;
    size_t size_after;
};

class ExternalEntries : public TextureCache, public ::testing::WithParamInterface<ExternalCase> {};

TEST_P(ExternalEntries, CountTowardsTheLimitButAreNeverEvicted) {
    in_a_fresh_process([&] {
        fill_to_limit(GetParam().external);
        EXPECT_EQ(cache->add(image(), true), 257);
        EXPECT_EQ(cache->size(), GetParam().size_after);
        for (int id = 1; id <= static_cast<int>(GetParam().external); ++id) EXPECT_TRUE(cache->holds(id)) << id;
        EXPECT_EQ(warnings, std::vector<std::string>{GetParam().warning});
    });
}

INSTANTIATE_TEST_SUITE_P(
    Shares, ExternalEntries,
    ::testing::Values(ExternalCase{200, "'add' :: texture cache full (256), evicting 56 oldest entries", 201},
                      ExternalCase{256, "'add' :: texture cache full (256), evicting 0 oldest entries", 257}),
    [](const auto& info) { return std::to_string(info.param.external) + "_external"; });

TEST_F(TextureCache, RemovingForgetsAndDestroysOnlyOwnedTextures) {
    SDL_Texture* external = target_texture();
    const int external_id = cache->add_external(image(), external);
    const int owned_id = cache->add(image(), true);
    SDL_Texture* owned = cache->lookup(owned_id);
    cache->remove(external_id);
    cache->remove(owned_id);
    cache->remove(99);
    EXPECT_EQ(cache->size(), 0u);
    float w = 0.0f;
    float h = 0.0f;
    EXPECT_TRUE(SDL_GetTextureSize(external, &w, &h));
    EXPECT_FALSE(SDL_GetTextureSize(owned, &w, &h));
    SDL_DestroyTexture(external);
}

TEST_F(TextureCache, ImagesWithoutPixelsAreNotUploaded) {
    PImage empty;
    PImage zero_width(4, 4);
    zero_width.width = 0.0f;
    for (PImage* i : {&empty, &zero_width}) {
        i->texture_id = 12;
        EXPECT_EQ(cache->add(i, true), 0);
        EXPECT_EQ(i->texture_id, -1);
    }
    EXPECT_EQ(cache->add(nullptr, true), 0);
    EXPECT_EQ(cache->size(), 0u);
}

// Ids are unique across caches, and a restarted counter passes over every id still held by any of them.
TEST_F(TextureCache, TheCounterRestartsPastIdsInUse) {
    in_a_fresh_process([&] {
        Cache other(target.renderer);
        ASSERT_EQ(cache->add_external(image(), target_texture()), 1);
        ASSERT_EQ(other.add(image(), true), 2);
        ASSERT_EQ(cache->add(image(), true), 3);
        Cache::next_texture_id = Cache::MAX_TEXTURE_ID + 1;
        EXPECT_EQ(cache->add(image(), true), 3);
        EXPECT_TRUE(cache->holds(1));  // external: kept
        EXPECT_TRUE(other.holds(2));   // another cache's
        EXPECT_EQ(cache->size(), 2u);  // the old owned entry went
        EXPECT_EQ(warnings, std::vector<std::string>{
                                "'add' :: texture ID counter overflow, clearing cache (external textures retained)"});
    });
}

// An image whose id now names another image's texture (its own was cleared, and the id handed out again) gets
// its own texture, not the other's.
TEST_F(TextureCache, AnIdIsReusedOnlyByTheImageItWasMadeFor) {
    PImage* first = image();
    const int id = cache->add(first, true);
    cache->remove(id);  // first keeps the id it held
    Cache::next_texture_id = id;
    PImage* second = image();
    ASSERT_EQ(cache->add(second, true), id);
    SDL_Texture* second_texture = cache->lookup(id);
    const int again = cache->add(first, true);
    EXPECT_NE(again, id);
    EXPECT_NE(cache->lookup(again), second_texture);
    EXPECT_EQ(cache->lookup(id), second_texture);
    EXPECT_EQ(second->texture_id, id);
}

TEST_F(TextureCache, ReleasingTheRendererLeavesNothingToDestroy) {
    cache->add(image(), true);
    cache->add_external(image(), target_texture());
    cache->release_renderer();
    EXPECT_EQ(cache->size(), 0u);
    // Nothing can be made any more, and the destructor has nothing left to release.
    EXPECT_EQ(cache->add(image(), true), 0);
}

}  // namespace
