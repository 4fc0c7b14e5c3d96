// The seven photo effects of a batch run, applied to the full-size picture right after it is
// loaded (GIF files get none).
#pragma once

#include "engine/EffectNumber.h"

namespace kelvara {

class PhotoImage;

// Applies the effect in place: the colour operation first, then the sharpening of the
// combined effects. Effect 0, any value outside 1..7 and a null image change nothing.
void ApplyEffect(int effect, PhotoImage* image);
inline void ApplyEffect(EffectNumber effect, PhotoImage* image) { ApplyEffect(static_cast<int>(effect), image); }

}  // namespace kelvara
