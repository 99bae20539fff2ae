/*
 * Checks that a layout counts as wide only when width and height both reach their minimum.
 */
#include "core/utils/responsive.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(Responsive, WideFrom840By500Inclusive)
{
    // The half-pixel rows fail if sizes are rounded to whole pixels first, since 839.5 would
    // become 840.
    const struct {
        QSizeF size;
        bool wide;
    } cases[] = {
        { { 840, 500 }, true },
        { { 839, 900 }, false },
        { { 900, 499 }, false },
        { { 840, 499 }, false },
        { { 839.5, 500 }, false },
        { { 840, 499.5 }, false },
        { { 1920, 1080 }, true },
        { { 0, 0 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Responsive::isWide(c.size), c.wide) << c.size.width() << "x" << c.size.height();
}

} // namespace
} // namespace kivora
