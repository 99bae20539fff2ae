#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace kivora {

// Amounts are doubles in shillings. Everything that rounds an amount for people, or writes one
// as text, goes through here so that every screen, export and stored text agrees.
struct Money {
    // Rounds half away from zero at the given number of decimals. The decision is taken on the
    // shortest decimal form of the value, so 2.675 rounds to 2.68 as it reads, although its
    // binary value lies a little below. A value that is not finite gives 0.
    static double round(double amount, int decimals = 0);

    // Rounded, in the C locale, with exactly `decimals` (0 to 20) decimals and no grouping:
    // "1234.50".
    static QString fixed(double amount, int decimals);
    // Rounded, with "," between groups of three digits: "1,234,568", "-1,250.50".
    static QString grouped(double amount, int decimals = 0);

    // The short form of an amount a person acts on (a price, a balance due, a debt, a profit):
    // one decimal below one hundred thousand ("3.5K", "9.7K", "3K"), whole thousands up to a
    // million ("250K"), one decimal of millions above ("1.2M"), whole shillings below a thousand.
    static QString compact(double amount);

    // The shortest C-locale text that reads back as the same double: "1500", "1500.5", "0.1".
    // Exponent form only far outside the money range. A value that is not finite gives "0".
    static QString numberText(double value);
    // As numberText, but a whole value keeps one decimal ("1500.0"), the text form a
    // floating-point value has in stored documents.
    static QString doubleText(double value);
    // doubleText into a caller's buffer, for writers on a hot path; returns the length used.
    // A buffer of 32 characters always suffices.
    static std::size_t doubleChars(double value, char* buffer, std::size_t size);

    // Parses the whole text (surrounding blanks ignored) as a decimal number in the C locale:
    // optional sign, digits with an optional fraction, optional exponent. Texts such as "nan",
    // "inf", "1,500" or "12abc" and numbers too large for a double give none.
    static std::optional<double> parseFinite(QStringView text);
    static double parseOr(QStringView text, double fallback = 0.0);

    // An amount typed into a form: every character other than 0-9 and "." is dropped and the
    // rest parsed; 0 when that does not parse.
    static double parseTyped(QStringView text);

    static double finiteOr(double value, double fallback = 0.0);
};

} // namespace kivora
