#pragma once

#include <QString>

namespace kivora {

// Greeting texts shared by the onboarding steps, each taking the user's first name.
class OnboardingStrings {
public:
    OnboardingStrings() = delete;

    static QString bizGreetEn(const QString& name) { return QStringLiteral("Hellow ") + name; }
    static QString bizGreetSw(const QString& name) { return QStringLiteral("Habari ") + name; }
    static QString successTitleEn(const QString& name)
    {
        return QStringLiteral("You're in, ") + name + u'!';
    }
    static QString successTitleSw(const QString& name)
    {
        return QStringLiteral("Umeingia, ") + name + u'!';
    }
};

} // namespace kivora
