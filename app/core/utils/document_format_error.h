#pragma once

#include <QString>

#include <stdexcept>

namespace kivora {

// A cloud document or decoded payload holds a value of the wrong kind under a key whose kind
// its format fixes. The caller treats the whole document as unreadable.
class DocumentFormatError : public std::runtime_error {
public:
    explicit DocumentFormatError(const QString& key, const QString& expected)
        : std::runtime_error(("\"" + key + "\" is not " + expected).toStdString())
        , key_(key)
    {
    }

    const QString& key() const { return key_; }

private:
    QString key_;
};

} // namespace kivora
