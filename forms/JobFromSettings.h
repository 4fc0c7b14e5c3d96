// The one place where a run's job is made from the settings a window shows: both interfaces'
// runs, their test samples and the watermark dialog's preview start from it.
#pragma once

#include "engine/JobRecord.h"
#include "forms/SettingsPersistence.h"

namespace kelvara {

class WatermarkDialog;

// Every field of the job from the settings, and the watermark from the watermark dialog (its
// image loaded again from its path). No files (the whole input folder), no renaming, no
// receiver and no sample: the caller adds what its run needs.
JobRecord JobFromSettings(const BatchSettings& settings, const WatermarkDialog& watermark);
// The form's settings also name the rename base of the outputs.
JobRecord JobFromSettings(const LumoFormSettings& settings, const WatermarkDialog& watermark);

}  // namespace kelvara
