#pragma once
// Building blocks of the voices' and effects' modulation.
#include <cstdint>
#include <string>
#include <string_view>

namespace MvPlug::Modulation {

class LFO {
  public:
    struct _Params {
        // The LFO rate curve: f = sign(v) * (e^(v^2 * ln 201) - 1), 0 Hz at 0,
        // 200 Hz at 1.
        struct _RateTraits {
            static float toHz(float v);
            static float fromHz(float hz);  // sign(f) * sqrt(ln(|f| + 1) / ln 201)
            // Frequency text, then the inverse curve, unclamped.
            static bool fromText(std::u16string_view text, float& v);
            // "%+.2f Hz".
            static void signedText(float v, std::u16string& out);

            // "%.2f Hz", "%.1f Hz" or "%.0f Hz" by f itself.
            static bool text(double v, std::u16string& out);
            static bool parse(std::u16string_view text, float lo, float hi, double& out);
        };
    };
};

}  // namespace MvPlug::Modulation
