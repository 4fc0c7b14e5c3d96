/*
 * Runs one window's batch job on a worker thread. Start clears the shared cancel flag and
 * progress, points the job at this object's sample flag and inbox, and starts a timer that passes
 * g_batchProgress to the progress event. The worker's end message reaches OnFinished through the
 * inbox. OnFinished joins the thread, clears the active state through End and hands the gathered
 * report to the finished event. End is the only place that lowers the shared count of active runs,
 * and active_ makes it count each run once.
 */
#include "forms/RunControl.h"

#include "engine/BatchWorker.h"

namespace kelvara {
namespace {

int g_activeFormRuns = 0;

}  // namespace

int ActiveFormRuns() { return g_activeFormRuns; }

RunControl::RunControl(Events events) : events_(std::move(events)) {
    progressTimer_.setInterval(kProgressTimerMs);
    QObject::connect(&progressTimer_, &QTimer::timeout, [this] {
        if (events_.progress) events_.progress(g_batchProgress);
    });
    report_.GatherFrom(inbox_, [this](const WM_BATCH_FINISHED& message) { OnFinished(message.outcome, message.sample); });
}

RunControl::~RunControl() { StopAndWait(); }

bool RunControl::Start(JobRecord job, bool sample) {
    // A stop pressed too late for the last run must not end this one before its first file.
    g_batchCancel = false;
    g_batchProgress = 0;
    report_ = {};
    sampleFlag_ = sample;
    job_ = std::move(job);
    job_.sample = sample;
    job_.sampleFlag = &sampleFlag_;
    job_.notifyWindow = inbox_.Handle();
    job_.runState = &g_batchRunState;
    worker_ = StartBatchThread(job_);
    // On failure the run never becomes active, so the shared count and the timer stay untouched
    // and End has nothing to undo.
    if (worker_ == kNoWorker) {
        sampleFlag_ = false;
        return false;
    }
    active_ = true;
    ++g_activeFormRuns;
    progressTimer_.start();
    return true;
}

void RunControl::RequestStop() { g_batchCancel = true; }

void RunControl::StopAndWait() {
    if (!active_) return;
    RequestStop();
    ProgramWorkers().Join(worker_);
    End();
}

void RunControl::Leave() {
    if (!active_) return;
    RequestStop();
    ProgramWorkers().RequestStop(worker_);
    progressTimer_.stop();
}

void RunControl::End() {
    progressTimer_.stop();
    if (!active_) return;
    active_ = false;
    --g_activeFormRuns;
    worker_ = kNoWorker;
}

void RunControl::OnFinished(const BatchOutcome& outcome, const std::optional<SampleResult>& sample) {
    // The worker posts its end message last; joining here only collects the thread.
    if (active_) ProgramWorkers().Join(worker_);
    End();
    BatchReport report = std::exchange(report_, {});
    report.outcome = outcome;
    report.finished = true;
    if (events_.finished) events_.finished(report, sample);
}

}  // namespace kelvara
