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
        if (count >= kBlock && FAsciiAsIs)
            EncodeBlocks(text.utf16(), out, count);
        else
            EncodeByTable(text.utf16(), out, 0, count);
        return count;
    }

    explicit TDBFTextEncoder(const TTextConverter& converter);

private:
    static constexpr int kBlock = 8;

    // Units in[from] to in[to - 1] by the table.
    void EncodeByTable(const char16_t* in, char* out, int from, int to) const
    {
        for (int i = from; i < to; ++i)
            out[i] = FBytes[in[i]];
    }
    // count (at least a block) units, whole blocks of ASCII at a time.
    void EncodeBlocks(const char16_t* in, char* out, int count) const;

    std::array<char, 65536> FBytes {};
    bool FAsciiAsIs = false; // ASCII units are their own bytes (so runs of them need no table)
};
