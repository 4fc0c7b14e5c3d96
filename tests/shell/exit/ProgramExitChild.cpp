// The program's exit, run as a process of its own by ProgramExitTest.cpp: a folder tree whose
// first listing a source holds for ever (a mount that does not answer), a thumbnail browser
// whose load of that folder never gets past its start, and, when an input and an output
// folder are given, a batch run caught in the middle of writing a file. It then leaves as the
// program does: the windows hidden, the workers asked to stop and the writing ones joined
// (EndProgramWork), the windows destroyed, and FinishProcess.
//
//     kelvara-exit-child HOME [INPUT OUTPUT]
//
// Just before it leaves it prints "leaving NS", NS being the steady clock in nanoseconds. Exit
// code 0 when it left through FinishProcess; 3 when the listing or the load never started, 4
// when no file of the run was caught being written.
#include <dirent.h>

#include <QApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/BatchWorker.h"
#include "engine/JobRecord.h"
#include "shell/Application.h"
#include "shell/ExpView.h"
#include "shell/PhotoView.h"
#include "tests/shell/SlowFolderSource.h"

namespace {

using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& done) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A hidden entry of the folder: the atomic writer's temporary of a file being written.
bool WritingInto(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return false;
    bool writing = false;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name.front() == '.') writing = true;
    }
    ::closedir(listing);
    return writing;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kelvara;
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: kelvara-exit-child HOME [INPUT OUTPUT]\n");
        return 2;
    }
    const std::string home = argv[1];
    QApplication application(argc, argv);

    // Never opened, and never destroyed: the listing it holds does not answer before the end.
    auto* source = new test::SlowFolderSource;
    source->Hold(home);
    auto tree = std::make_unique<CExpView>(nullptr, [] { return std::vector<DriveNode>{}; }, source->Lister());
    tree->show();
    if (!WaitFor([&] { return source->Waiting() > 0; })) return 3;
    // The browser's load of the folder blocks as its listing would on such a mount.
    auto browser = std::make_unique<PhototView>();
    auto* entered = new std::atomic<bool>(false);
    auto* never = new std::promise<void>;
    browser->Loader().SetStartHook([entered, answer = never->get_future().share()](const std::string&) {
        *entered = true;
        answer.wait();
    });
    browser->LoadDirectory(home);
    if (!WaitFor([&] { return entered->load(); })) return 3;

    if (argc == 4) {
        JobRecord job;
        job.inputDirectory = argv[2];
        job.outputDirectory = argv[3];
        job.percent = 50;
        job.quality = 80;
        job.threads = 1;
        if (StartBatchThread(job) == kNoWorker) return 4;
        if (!WaitFor([&] { return WritingInto(job.outputDirectory); })) return 4;
    }

    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
    std::printf("leaving %lld\n", static_cast<long long>(now.count()));
    std::fflush(stdout);
    EndProgramWork();
    browser.reset();
    tree.reset();
    return FinishProcess(0);
}
