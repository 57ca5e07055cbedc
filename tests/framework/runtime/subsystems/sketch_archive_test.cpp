// Nothing in this file refers to the archived sketch's setup(): only a whole-archive link brings it in.
#include <gtest/gtest.h>

#include "framework/runtime/sketch_callbacks.h"

int archived_setup_calls = 0;

TEST(SketchArchive, WholeArchiveLinkReplacesTheWeakDefault) {
    archived_setup_calls = 0;  // an earlier run of the case counted too
    ostrel::install_sketch_callbacks();
    ostrel::run_setup_callback();
    EXPECT_EQ(archived_setup_calls, 1);
}
