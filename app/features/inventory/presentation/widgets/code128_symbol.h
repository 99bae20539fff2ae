#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace kivora {

// A Code 128 symbol of a SKU (code sets A, B and C chosen automatically, never GS1), as its
// run of modules. Only 1 to 80 ASCII characters are encoded: the encoder throws on others and
// would read some Latin-1 letters as function codes.
class Code128Symbol {
public:
    static constexpr int maxLength = 80;
    static constexpr int quietModules = 10;
    static bool canEncode(const QString& text);
    static std::optional<Code128Symbol> encode(const QString& text);

    int modules() const { return int(bars_.size()); } // without the quiet zones
    bool isBar(int module) const { return bars_[size_t(module)]; }
    // Whole device pixels per module that fit `devicePixels` with both quiet zones; 0 when
    // not even one does.
    int moduleWidthFor(int devicePixels) const;
    // Black bars on white with the quiet zones, `moduleWidth` device pixels each.
    QImage render(int moduleWidth, int height) const;

private:
    std::vector<bool> bars_;
};

} // namespace kivora
