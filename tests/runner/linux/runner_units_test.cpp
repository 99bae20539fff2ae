/*
 * Checks the runner's small building blocks directly, with no window or child process: scaling
 * geometry to a DPI, turning command line bytes into UTF-8, choosing and applying the theme
 * preference, and the order of plugin registration. Most are tables of cases run through one
 * parameterised test, with each case named for the report. The theme tests replace the desktop and
 * the title bar with fakes that count reads and record writes.
 */
#include "command_line.h"
#include "plugin_registrant.h"
#include "system_theme.h"
#include "window_geometry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace kivora::runner;

struct ScaleCase {
    unsigned int dpi;
    QPoint origin;
    QSize size;
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.dpi;
}

class WindowScale : public ::testing::TestWithParam<ScaleCase> { };

TEST_P(WindowScale, TruncatesEachProduct)
{
    const WindowGeometry geometry = scaleToDpi(QPoint(10, 10), QSize(1280, 720), GetParam().dpi);
    EXPECT_EQ(geometry.origin, GetParam().origin);
    EXPECT_EQ(geometry.size, GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowScale,
    ::testing::Values(ScaleCase { 96, { 10, 10 }, { 1280, 720 } },
        ScaleCase { 120, { 12, 12 }, { 1600, 900 } }, ScaleCase { 144, { 15, 15 }, { 1920, 1080 } },
        ScaleCase { 168, { 17, 17 }, { 2240, 1260 } }),
    [](const auto& p) { return std::to_string(p.param.dpi); });

struct Utf8Case {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const Utf8Case& c, std::ostream* os)
{
    *os << c.name;
}

class ArgumentText : public ::testing::TestWithParam<Utf8Case> { };

// The input goes in as a C string, so a case cannot contain a zero byte.
TEST_P(ArgumentText, KeepsValidUtf8AndEmptiesTheRest)
{
    EXPECT_EQ(argumentToUtf8(GetParam().input.c_str()), GetParam().expected);
}

// Validity is judged for the whole text: in "truncated" the good "ok" is lost along with the
// unfinished sequence after it.
INSTANTIATE_TEST_SUITE_P(Cases, ArgumentText,
    ::testing::Values(Utf8Case { "ascii", "a", "a" }, Utf8Case { "empty", "", "" },
        Utf8Case { "fourBytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80" },
        Utf8Case { "strayContinuation", "\x80", "" }, Utf8Case { "overlong", "\xc0\xaf", "" },
        Utf8Case { "overlongThreeBytes", "\xe0\x80\xaf", "" },
        Utf8Case { "encodedSurrogate", "\xed\xa0\x80", "" },
        Utf8Case { "aboveUnicode", "\xf4\x90\x80\x80", "" },
        Utf8Case { "truncated", "ok\xe2\x82", "" }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CommandLine, SkipsTheProgramNameAndKeepsPositions)
{
    // The invalid "\xff" and the real empty argument both come out as "", so five entries give
    // four results and later arguments keep their positions.
    const char* argv[] = { "kivora", "a", "\xff", "", "b c" };
    EXPECT_EQ(
        collectCommandLineArguments(5, argv), (std::vector<std::string> { "a", "", "", "b c" }));
    // A count of 1 covers just the program name, so nothing is left to collect.
    EXPECT_TRUE(collectCommandLineArguments(1, argv).empty());
}

namespace {

class FakeThemeSource final : public ThemeSource {
public:
    explicit FakeThemeSource(std::optional<bool> answer)
        : answer_(answer)
    {
    }
    std::optional<bool> prefersDark() override
    {
        // Counted so that a test can prove a source was never asked.
        ++reads;
        return answer_;
    }
    int reads = 0;

private:
    std::optional<bool> answer_;
};

class RecordingTitleBar final : public TitleBarTheme {
public:
    void setDark(QWidget*, bool dark) override { writes.push_back(dark); }
    std::vector<bool> writes;
};

} // namespace

struct ThemeCase {
    const char* name;
    std::optional<bool> preference;
    std::vector<bool> writes;
};

void PrintTo(const ThemeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SystemTheme : public ::testing::TestWithParam<ThemeCase> { };

TEST_P(SystemTheme, WritesTheReadPreferenceOrNothing)
{
    FakeThemeSource source(GetParam().preference);
    RecordingTitleBar titleBar;
    // The widget may be null here because the recorder ignores it. An unreadable preference must
    // cause no write at all, which is different from writing false.
    applySystemTheme(nullptr, source, titleBar);
    EXPECT_EQ(titleBar.writes, GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemTheme,
    ::testing::Values(ThemeCase { "dark", true, { true } }, ThemeCase { "light", false, { false } },
        ThemeCase { "unreadable", std::nullopt, {} }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SystemTheme, FirstAnsweringSourceFallsBackInOrder)
{
    auto unreadable = std::make_unique<FakeThemeSource>(std::nullopt);
    auto dark = std::make_unique<FakeThemeSource>(true);
    auto light = std::make_unique<FakeThemeSource>(false);
    // Taken before the move, after which light is null; the source itself lives on inside the
    // chain.
    FakeThemeSource* lightSource = light.get();
    std::vector<std::unique_ptr<ThemeSource>> sources;
    sources.push_back(std::move(unreadable));
    sources.push_back(std::move(dark));
    sources.push_back(std::move(light));
    FirstAnsweringThemeSource chain(std::move(sources));
    EXPECT_EQ(chain.prefersDark(), std::optional<bool>(true));
    // The second source answered, so the third must not be read: the chain stops at the first
    // answer, and the unreadable first one did not end it.
    EXPECT_EQ(lightSource->reads, 0);
}

TEST(PluginOrder, IsTheFixedTableWithUniqueRegistrarNames)
{
    // The comparison covers order as well as content, so adding or moving a plugin means changing
    // this list too.
    const std::vector<std::string> expected = { "kivora.cloud_documents", "kivora.connectivity",
        "kivora.file_dialogs", "kivora.app_integrity", "kivora.cloud_auth", "kivora.cloud_core",
        "kivora.secure_storage", "kivora.device_auth", "kivora.permissions", "kivora.printing",
        "kivora.screens", "kivora.links", "kivora.window_manager" };
    std::vector<std::string> names;
    std::set<std::string> unique;
    for (const PluginRegistration& plugin : pluginRegistrations()) {
        names.emplace_back(plugin.registrarName);
        unique.insert(plugin.registrarName);
        EXPECT_NE(plugin.registerPlugin, nullptr);
    }
    EXPECT_EQ(names, expected);
    // A set drops duplicates, so a repeated name would make it smaller than the list.
    EXPECT_EQ(unique.size(), names.size());
}
