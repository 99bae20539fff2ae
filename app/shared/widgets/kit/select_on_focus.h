#pragma once

class QLineEdit;

namespace kivora {

// A field that starts with a value selects it when it takes focus (by mouse or keyboard), so
// typing replaces the value instead of adding to it ("1" then "40" is 40, not 140).
void selectAllOnFocus(QLineEdit* field);

} // namespace kivora
