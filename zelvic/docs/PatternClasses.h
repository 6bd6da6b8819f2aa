#pragma once
// Character classes of the patterns the importers once matched with regular
// expressions; the hand-written scanners use them to match the same text.

namespace ZV {

// White space as the ECMAScript class \s has it.
inline bool isPatternSpace(char16_t c) {
    switch (c) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace ZV
