#pragma once

#include "features/onboarding/presentation/widgets/country_picker_logic.h"

#include <QString>

namespace kivora {

// The phone entry screen's rules without widgets.
class PhoneEntryLogic {
public:
    PhoneEntryLogic() = delete;

    // The international number from what was typed and the chosen calling code: separators
    // and a leading "00" or "+" go, the code's digits are dropped when typed in front, then
    // every leading zero; the code is put in front ("0712 345 678" with "+255" gives
    // "+255712345678").
    static QString composeNumber(const QString& typed, const QString& dialCode);

    // What the field may hold: digits, white space, "-", "(" and ")"; anything else is dropped.
    static QString filterTyped(const QString& text);

    // The country and field text for a phone already in the onboarding state: the first
    // country of the list whose calling code starts the phone, and the rest; when that leaves
    // nothing, the whole phone and the country unchanged.
    struct Prefill {
        PhoneCountry country;
        QString fieldText;
    };
    static Prefill prefill(const QString& storedPhone, const PhoneCountry& current);

    static QString hintFor(const QString& dialCode);
};

} // namespace kivora
