#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivora {

// The onboarding screens' pictures, decoded once at 1440 pixels wide and shared.
class OnboardingImages {
public:
    OnboardingImages() = delete;

    static constexpr int decodeWidth = 1440;
    static QString signUpPath() { return QStringLiteral("assets/Picture/sign_up.webp"); }
    static QStringList warmPaths();

    // The decoded picture (from the cache when it was pre-loaded); null when it cannot be read.
    static QImage provider(const QString& assetPath);
    static QImage signUpProvider() { return provider(signUpPath()); }
    // Starts decoding the six first pictures off the UI thread and returns at once; a picture
    // that fails is left out silently (its screen tries again).
    static void warmCache();
    static bool isCached(const QString& assetPath);
    // Drops the decoded pictures (about 6 MB each) once no sign-in page needs them: a screen
    // that still shows one keeps its own copy, a later provider() call decodes again, and a
    // warm-up still running stores nothing more.
    static void release();
    static void clearForTesting();
};

} // namespace kivora
