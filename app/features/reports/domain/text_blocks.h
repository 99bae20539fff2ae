#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <initializer_list>

namespace kivora {

// Ids, numbers and labels differ on every row: each would be an allocation of its own, made and
// freed per row. Short ones are laid end to end, each ended by a 0 as any text is, in blocks the
// texts share; a text that is changed later is copied first, as any shared text is.
class TextBlocks {
public:
    TextBlocks() = default;
    ~TextBlocks() { release(); }
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;

    // The UTF-8 text of `bytes`.
    QString get(QByteArrayView bytes)
    {
        const qsizetype n = bytes.size();
        if (n == 0 || n > kLongest || !isAscii(bytes)) {
            return QString::fromUtf8(bytes);
        }
        char16_t* text = room(n);
        for (qsizetype i = 0; i < n; ++i) {
            text[i] = static_cast<char16_t>(bytes[i]);
        }
        return finish(text, n);
    }

    // The texts one after the other.
    QString join(std::initializer_list<QStringView> parts)
    {
        qsizetype n = 0;
        for (const QStringView part : parts) {
            n += part.size();
        }
        if (n == 0 || n > kLongest) {
            QString text;
            text.reserve(n);
            for (const QStringView part : parts) {
                text.append(part);
            }
            return text;
        }
        char16_t* text = room(n);
        char16_t* at = text;
        for (const QStringView part : parts) {
            at = std::copy(part.utf16(), part.utf16() + part.size(), at);
        }
        return finish(text, n);
    }

private:
    char16_t* room(qsizetype n)
    {
        if (header_ == nullptr || used_ + n + 1 > kBlockChars) {
            release();
            auto [header, data] = QTypedArrayData<char16_t>::allocate(kBlockChars);
            header_ = header;
            data_ = data;
            used_ = 0;
        }
        return data_ + used_;
    }

    QString finish(char16_t* text, qsizetype n)
    {
        text[n] = u'\0';
        used_ += n + 1;
        header_->ref();
        return QString(QString::DataPointer(header_, text, n));
    }

    static constexpr qsizetype kBlockChars = 32 * 1024;
    static constexpr qsizetype kLongest = 256;

    static bool isAscii(QByteArrayView bytes)
    {
        unsigned char any = 0;
        for (const char c : bytes) {
            any |= static_cast<unsigned char>(c);
        }
        return any < 0x80;
    }

    void release()
    {
        if (header_ != nullptr && !header_->deref()) {
            QTypedArrayData<char16_t>::deallocate(header_);
        }
        header_ = nullptr;
    }

    QTypedArrayData<char16_t>* header_ = nullptr;
    char16_t* data_ = nullptr;
    qsizetype used_ = 0;
};

} // namespace kivora
