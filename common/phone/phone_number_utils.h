#pragma once

#include <QString>
#include <QStringList>

namespace kivora {

// Phone numbers as typed by people, reduced to the one form accounts are stored under: ASCII
// digits with the country code, Tanzania ("255") being the default country.
class PhoneNumberUtils {
public:
    PhoneNumberUtils() = delete;

    // Only the ASCII digits 0-9; digits of other scripts are dropped like any other character.
    static QString digitsOnly(const QString& text);
    // The canonical number: "0712 345 678", "00255712345678", "+255 712-345-678" and
    // "712345678" all give "255712345678". A number written with "+" or "00" keeps the country
    // code it was written with.
    static QString canonical(const QString& text);
    // The e-mail identity of the phone-and-PIN account: canonical number "@" the sign-in domain.
    static QString authEmail(const QString& phone);
    // The domain authEmail appends (a build setting).
    static QString authEmailDomain();
    // The distinct forms under which older records may hold the same number.
    static QStringList lookupVariants(const QString& phone);

    // The number as people read it: "+", the calling code and the local part in groups of
    // three ("255712345678" gives "+255 712 345 678"). A text with fewer than 8 digits, or
    // holding letters or an "@", is no phone number and comes back unchanged.
    static QString display(const QString& text);

    // Calling codes tried by lookupVariants to find the local part, East Africa first.
    static const QStringList& callingCodes();
};

} // namespace kivora
