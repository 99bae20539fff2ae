/*
 * Copies the process arguments after the program name into UTF-8 strings, checking each one byte
 * by byte first. An argument that is null or fails the check still takes its place as an empty
 * text, so the positions of later arguments do not shift.
 */
#include "command_line.h"

#include <cstring>

namespace kivora::runner {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const unsigned char* text, size_t size)
{
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = text[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned int codePoint = 0;
        // C0 and C1 could start nothing but overlong forms, so two-byte sequences need no overlong
        // test below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07u;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut short never reads past
        // the end.
        if (size - i < length) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = text[i + k];
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // E0 80 AF decodes to 0x2F, which fits in one byte, so it is refused.
        const bool overlong
            = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        if (overlong || surrogate || codePoint > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace

std::string argumentToUtf8(const char* argument)
{
    if (argument == nullptr) {
        return {};
    }
    const size_t size = std::strlen(argument);
    if (!isValidUtf8(reinterpret_cast<const unsigned char*>(argument), size)) {
        return {};
    }
    return std::string(argument, size);
}

std::vector<std::string> collectCommandLineArguments(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    if (argv == nullptr) {
        return arguments;
    }
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argumentToUtf8(argv[i]));
    }
    return arguments;
}

} // namespace kivora::runner
