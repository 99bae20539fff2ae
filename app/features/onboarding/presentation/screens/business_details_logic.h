#pragma once

#include <QString>

#include <optional>

namespace kivora {

// What "Next" on the business details screen takes from the form: the texts as typed, the
// chosen type and the location's effective values.
struct BusinessDetailsInput {
    QString businessName;
    std::optional<QString> businessType;
    QString country;
    QString region;
    QString district;
    QString website;
    bool websiteInterest = false;
};

// The refusals of one press of "Next"; both can show at once.
struct BusinessDetailsCheck {
    std::optional<QString> nameError;
    bool typeMissing = false;
    bool passed() const { return !nameError && !typeMissing; }
};

// Where the form's values go: the onboarding notifier's setters.
class BusinessDetailsWriter {
public:
    virtual ~BusinessDetailsWriter() = default;
    virtual void setBusinessName(const QString& name) = 0;
    virtual void setBusinessType(const QString& type) = 0;
    virtual void setBusinessCountry(const QString& code) = 0;
    virtual void setBusinessRegion(const QString& region) = 0;
    virtual void setBusinessDistrict(const QString& district) = 0;
    virtual void setCity(const QString& city) = 0;
    virtual void setWebsiteUrl(const QString& url) = 0;
    virtual void setHasWebsite(bool hasWebsite) = 0;
    virtual void setWebsiteInterest(bool interest) = 0;
};

class BusinessDetailsLogic {
public:
    BusinessDetailsLogic() = delete;

    static BusinessDetailsCheck check(const BusinessDetailsInput& input, bool swahili);
    // Stores a checked form in the notifier's order. The owner's city becomes the region, and
    // only when a region is given (an empty one keeps the earlier city).
    static void write(const BusinessDetailsInput& input, BusinessDetailsWriter& writer);
    // "pending_website_interest" is set only when asked for, and never cleared here: the
    // dashboard removes it once it has offered the website.
    static bool setsPendingWebsiteInterest(const BusinessDetailsInput& input)
    {
        return input.websiteInterest;
    }

    static inline const QString pendingWebsiteInterestKey
        = QStringLiteral("pending_website_interest");

    // "Hellow " / "Habari " and the first name, "there" / "wewe" without one.
    static QString greeting(const QString& firstName, bool swahili);
};

} // namespace kivora
