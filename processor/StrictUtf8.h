#pragma once

#include <cstddef>
#include <string_view>

// Well-formed UTF-8 of Unicode scalar values only: no overlong forms, no
// surrogates, nothing above U+10FFFF, no zero byte. The framework's own check
// lets some of these through, and its strings decode them into other
// characters (an overlong "/" becomes a real one) or size and copy them
// inconsistently, so bytes from outside are checked with this first.
namespace StrictUtf8
{
    // The length in bytes of the well-formed character `text` starts with;
    // 0 when it starts with none (or is empty).
    std::size_t characterLength (std::string_view text) noexcept;

    bool isValid (std::string_view text) noexcept;
}
