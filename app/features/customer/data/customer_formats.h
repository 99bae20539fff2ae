#pragma once

#include <QString>

namespace kivora {

// The two number forms of the customer screens: whole shillings with "," between groups
// ("1,250", "0"), and the short form ("1.5M", "2.5K", "999").
QString formatWholeShillings(double amount);
QString formatShortAmount(double amount);

} // namespace kivora
