/*
 * Checks the preference stores through their typed getters, which return an optional: the stored
 * value when key and type match, std::nullopt otherwise. The INI-backed store works on a real path
 * in a temporary directory, so that one test can write with one object and read with a second, and
 * another can take the folder away to make a write fail. The in-memory store is used for the type
 * rules, which need no file.
 */
#include "core/data/memory_preferences_store.h"
#include "core/data/settings_preferences_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kivora {
namespace {

// Typed values must read back as written after the INI file was reopened, where everything
// comes back as text.
TEST(SettingsPreferencesStore, TypedValuesSurviveReopening)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        // This store is destroyed at the end of the inner scope, before the second one opens the
        // same path, so the reads below do not lean on this object's state.
        SettingsPreferencesStore store(path);
        store.setString(QStringLiteral("app_language"), QStringLiteral("sw"));
        store.setBool(QStringLiteral("language_selected"), true);
        // A stored false has to come back as false. The getter's optional would be empty for a
        // lost key, so the comparison below tells the two apart.
        store.setBool(QStringLiteral("reduced_motion_enabled"), false);
        store.setInt(QStringLiteral("rating_launches"), 12);
        store.setDouble(QStringLiteral("ratio"), 0.25);
        store.setStringList(QStringLiteral("tours"), { QStringLiteral("a"), QStringLiteral("b") });
        // A list of one item has no separator in text form and can look like a plain string; it
        // must still read back as a list.
        store.setStringList(QStringLiteral("one_tour"), { QStringLiteral("only") });
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
    }
    SettingsPreferencesStore store(path);
    EXPECT_EQ(store.getString(QStringLiteral("app_language")), QStringLiteral("sw"));
    EXPECT_EQ(store.getBool(QStringLiteral("language_selected")), true);
    EXPECT_EQ(store.getBool(QStringLiteral("reduced_motion_enabled")), false);
    EXPECT_EQ(store.getInt(QStringLiteral("rating_launches")), 12);
    EXPECT_EQ(store.getDouble(QStringLiteral("ratio")), 0.25);
    EXPECT_EQ(store.getStringList(QStringLiteral("tours")),
        (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(
        store.getStringList(QStringLiteral("one_tour")), QStringList { QStringLiteral("only") });
    EXPECT_FALSE(store.contains(QStringLiteral("gone")));
    EXPECT_EQ(store.getString(QStringLiteral("gone")), std::nullopt);
}

TEST(PreferencesStore, ReadsOfAnotherTypeGiveNone)
{
    MemoryPreferencesStore store;
    // Even a text that could pass for a boolean is not converted: "yes" read as a bool or an int
    // gives none.
    store.setString(QStringLiteral("text"), QStringLiteral("yes"));
    store.setBool(QStringLiteral("flag"), true);
    EXPECT_EQ(store.getBool(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store.getInt(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(store.getBool(QStringLiteral("absent")), std::nullopt);
}

TEST(SettingsPreferencesStore, FailedWriteThrowsAndKeepsTheOldValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(folder));
    SettingsPreferencesStore store(folder + QStringLiteral("/prefs.ini"));
    // This first write succeeds, so there is an old value to fall back on when the next one fails.
    store.setString(QStringLiteral("app_language"), QStringLiteral("en"));

    // The folder turns into a plain file: no user, root included, can write below it.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_THROW(store.setString(QStringLiteral("app_language"), QStringLiteral("sw")),
        PreferencesWriteError);
    EXPECT_EQ(store.getString(QStringLiteral("app_language")), QStringLiteral("en"));
    EXPECT_THROW(store.setBool(QStringLiteral("language_selected"), true), PreferencesWriteError);
    // A key whose first write failed must not show up in memory either, or the running program
    // would see a setting that is gone after a restart.
    EXPECT_FALSE(store.contains(QStringLiteral("language_selected")));
}

} // namespace
} // namespace kivora
