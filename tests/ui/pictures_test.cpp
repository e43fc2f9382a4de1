// The pictures of docs/ come from renderPictures(), the code scripts/screenshots runs: here it
// renders them once more, so that a window that no longer renders, or renders differently each
// time, fails a test and not only the README.

#include "engine/settings_record.h"
#include "settings_image.h"
#include "ui/pictures/pictures.h"
#include "ui_fixture.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace veltrano;

namespace {

// The number of distinct colours in image, up to limit.
int coloursIn(const QImage& image, int limit)
{
    std::vector<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (std::find(seen.begin(), seen.end(), pixel) == seen.end()) {
                seen.push_back(pixel);
                if (static_cast<int>(seen.size()) >= limit)
                    return limit;
            }
        }
    return static_cast<int>(seen.size());
}

TEST(Pictures, RenderEveryWindowAtItsSizeTheSameEachTime)
{
    test::ProgramFixture program;
    Settings.TagToName = 1;
    const auto before = test::recordImage(Settings);

    const auto first = renderPictures();
    const auto second = renderPictures();

    ASSERT_EQ(first.size(), 4u);
    const struct {
        const char* name;
        QSize size; // empty: whatever the box needs
    } expected[] = {
        {"main-window", {208, 318}},
        {"settings-window", {281, 385}},
        {"about-box", {}},
        {"run-in-progress", {208, 318}},
    };
    const qreal scale = qApp->devicePixelRatio();
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(first[i].name, QString::fromLatin1(expected[i].name));
        ASSERT_FALSE(first[i].image.isNull());
        if (!expected[i].size.isEmpty()) {
            EXPECT_EQ(first[i].image.size(), expected[i].size * scale);
        }
        EXPECT_GT(coloursIn(first[i].image, 8), 4) << "not a blank picture";
        EXPECT_EQ(first[i].image, second[i].image) << "the same picture each time";
    }
    EXPECT_NE(first[0].image, first[3].image) << "the run shows on the window";
    EXPECT_EQ(test::recordImage(Settings), before) << "Settings as it was";
    const auto windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->isVisible();
    })) << "no window left open";
}

} // namespace
