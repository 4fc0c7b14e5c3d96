// The photo effects a batch run can apply; the values are stored in the settings and are the
// indexes of the forms' effect lists, so they never change.
#pragma once

namespace kelvara {

enum class EffectNumber : int {
    None = 0,
    Sharpen = 1,
    BlackAndWhite = 2,
    BlackAndWhiteSharpen = 3,
    Sepia = 4,
    SepiaSharpen = 5,
    Color = 6,
    ColorSharpen = 7,
};

}  // namespace kelvara
