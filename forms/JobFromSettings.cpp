/*
 * Builds a run's job record from the settings an interface shows plus the shared watermark
 * dialog's watermark. The form's overload reuses the dialog's for the shared fields and then adds
 * the rename fields.
 */
#include "forms/JobFromSettings.h"

#include "forms/WatermarkDialog.h"

namespace kelvara {

JobRecord JobFromSettings(const BatchSettings& settings, const WatermarkDialog& watermark) {
    JobRecord job;
    job.inputDirectory = settings.inputDirectory;
    job.outputDirectory = settings.outputDirectory;
    job.thumbDirectory = settings.thumbDirectory;
    job.percent = settings.percent;
    // The job stores flags as 0 or 1 integers, so each bool is converted here, as useWatermark is
    // below.
    job.fast = settings.fast ? 1 : 0;
    job.thumbSize = settings.thumbSize;
    job.quality = settings.quality;
    job.thumbType = settings.thumbType;
    job.height = settings.height;
    job.heightWidth = settings.heightWidth;
    job.action = settings.action;
    job.fx = settings.fx;
    job.useWatermark = settings.useWatermark ? 1 : 0;
    CopyWatermarkFromDialog(job.watermark, watermark);
    return job;
}

JobRecord JobFromSettings(const LumoFormSettings& settings, const WatermarkDialog& watermark) {
    // The cast selects the BatchSettings overload; without it this call would resolve to itself
    // and recurse forever.
    JobRecord job = JobFromSettings(static_cast<const BatchSettings&>(settings), watermark);
    job.rename = settings.rename;
    job.useRename = settings.useRename ? 1 : 0;
    return job;
}

}  // namespace kelvara
