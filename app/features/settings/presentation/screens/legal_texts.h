#pragma once

#include <QString>

#include <vector>

namespace kivora {

// The fixed texts of the legal and compliance page, in the language `swahili` picks. The
// support address and the deletion page come from the build's settings and stay plain text.
struct LegalTexts {
    struct Regulator {
        QString icon;
        QString code;
        QString name;
        QString text;
    };
    struct Bullet {
        QString icon;
        QString text;
    };

    static std::vector<Regulator> regulators(bool swahili);
    static std::vector<Bullet> dataProtection(bool swahili);
    static std::vector<Bullet> vatAndTax(bool swahili);
    static QString termsSummary(bool swahili, const QString& supportEmail);
    static QString privacySummary(bool swahili, const QString& supportEmail, const QString& deletionPage);
};

} // namespace kivora
