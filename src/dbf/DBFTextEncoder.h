#pragma once

#include <QStringView>

#include <array>

class TTextConverter;

// Text of a single-byte code page encoded straight into a record or a reused buffer: the bytes
// TTextConverter::Encode gives, one per character, without a byte array made per value.
class TDBFTextEncoder {
public:
    // The encoder of the converter's code page; nullptr when the code page is not single-byte
    // (such text goes through the converter).
    static const TDBFTextEncoder* For(const TTextConverter& converter);

    // Writes the bytes of the first min(text size, width) characters; returns their count.
    int Encode(QStringView text, char* out, int width) const
    {
        const int count = text.size() < width ? static_cast<int>(text.size()) : width;
        const char16_t* in = text.utf16();
        for (int i = 0; i < count; ++i)
            out[i] = FBytes[in[i]];
        return count;
    }

    explicit TDBFTextEncoder(const TTextConverter& converter);

private:
    std::array<char, 65536> FBytes {};
};
