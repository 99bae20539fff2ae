#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kivora {

// One business of a returning owner as the sign-in screen lists it.
struct LoginBusiness {
    QString id;
    QString name;
    QString type;
    QString logoUrl;
};

// A card of the sign-in screen: a business to open, with its badges and marks.
struct BusinessCardModel {
    QString id;
    QString name;
    QString type;
    QString logoUrl;
    QString role;
    QString initial;
    bool selected = false;
    // False for the single card and for every card while a sign-in runs (a green tick then).
    bool tappable = false;
    friend bool operator==(const BusinessCardModel&, const BusinessCardModel&) = default;
};

// The PIN sign-in screen's rules without widgets.
class PinLoginLogic {
public:
    PinLoginLogic() = delete;

    enum class View { code, pin };
    static View viewFor(bool otpRequiredForLogin, bool otpVerified);
    // Busy while the notifier works, and after a completed sign-in until the rights are loaded.
    static bool isBusy(bool isLoading, bool isComplete, bool permissionsLoaded);

    static QString greeting(const QString& firstName, bool swahili);
    // The upper-cased first character of the trimmed name, else the product's first letter.
    static QString initialFor(const QString& businessName);

    // Two or more owned businesses: one tappable card each (selected by id, none tappable while
    // busy). Fewer: one plain card of the current business when it has a name, else none.
    static QList<BusinessCardModel> cards(const QList<LoginBusiness>& owned,
        const QString& businessId, const QString& businessName, const QString& businessType,
        const QString& businessLogo, const QString& role, bool busy);
    static bool showsHeading(const QList<LoginBusiness>& owned) { return owned.size() >= 2; }
};

} // namespace kivora
