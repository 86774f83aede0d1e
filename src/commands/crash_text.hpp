#pragma once
// A text built in a fixed buffer on the stack, for crash handlers that must not allocate.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veko {

template <size_t Capacity>
class FixedText {
public:
    // Appends as much as fits; `complete()` tells whether anything was cut.
    FixedText& append(std::string_view text) {
        for (const char c : text) {
            if (size_ + 1 >= Capacity) {
                cut_ = true;
                break;
            }
            data_[size_++] = c;
        }
        data_[size_] = '\0';
        return *this;
    }

    FixedText& append_decimal(long long value) {
        char digits[24];
        size_t count = 0;
        unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        do {
            digits[sizeof digits - 1 - count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) digits[sizeof digits - 1 - count++] = '-';
        return append(std::string_view(digits + sizeof digits - count, count));
    }

    // Lower-case hexadecimal with the prefix "0x" and no leading zeros ("0x0" for zero).
    FixedText& append_hex(std::uint32_t value) {
        char digits[8];
        size_t count = 0;
        do {
            digits[sizeof digits - 1 - count++] = "0123456789abcdef"[value % 16];
            value /= 16;
        } while (value != 0);
        append("0x");
        return append(std::string_view(digits + sizeof digits - count, count));
    }

    const char* c_str() const { return data_; }
    std::string_view view() const { return {data_, size_}; }
    bool complete() const { return !cut_; }

private:
    char data_[Capacity] = {};
    size_t size_ = 0;
    bool cut_ = false;
};

}  // namespace veko
