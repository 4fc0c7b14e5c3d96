#include "forms/RunControl.h"

#include "engine/BatchWorker.h"

namespace kelvara {
namespace {

int g_activeFormRuns = 0;

}  // namespace

int ActiveFormRuns() { return g_activeFormRuns; }

RunControl::RunControl(Events events)
    : events_(std::move(events)), target_([this](Message& message) { receiver_.Deliver(message); }) {
    progressTimer_.setInterval(kProgressTimerMs);
    QObject::connect(&progressTimer_, &QTimer::timeout, [this] {
        if (events_.progress) events_.progress(g_batchProgress);
    });
    receiver_.finished = [this](const BatchOutcome& outcome, const std::optional<SampleResult>& sample) {
        OnFinished(outcome, sample);
    };
    receiver_.fileFailed = [this](const std::string& input, const std::string& reason) {
        report_.AddFailed(input, reason);
    };
    receiver_.writeFailed = [this](const std::string& output, const std::string& reason) {
        report_.AddWriteFailed(output, reason);
    };
    receiver_.fileDamaged = [this](const std::string& input, const std::string&) { report_.damaged.push_back(input); };
    receiver_.thumbnailFailed = [this](const std::string& thumbnail, const std::string&) {
        report_.thumbnailFailed.push_back(thumbnail);
    };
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
    job_.notifyWindow = target_.Handle();
    job_.runState = &g_batchRunState;
    worker_ = StartBatchThread(job_);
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
