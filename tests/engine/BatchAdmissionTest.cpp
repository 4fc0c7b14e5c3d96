#include "engine/BatchAdmission.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace kelvara {
namespace {

// A file admitted on a thread of its own, which keeps its ticket until told to let go.
class AdmittedFile {
public:
    AdmittedFile(BatchAdmission& admission, std::size_t index, std::int64_t bytes)
        : thread_([this, &admission, index, bytes] {
              BatchAdmission::Ticket ticket = admission.Admit(index, bytes);
              admitted_ = true;
              admitted_.notify_all();
              release_.wait(false);
          }) {}
    ~AdmittedFile() { Release(); }

    bool Admitted() const { return admitted_; }
    void WaitUntilAdmitted() const { admitted_.wait(false); }
    // Lets go of the ticket and waits until the file has ended.
    void Release() {
        release_ = true;
        release_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> admitted_{false};
    std::atomic<bool> release_{false};
    std::thread thread_;
};

// Waits until `count` files wait for their turn: from then on, the ones not admitted are held.
void WaitForWaiting(const BatchAdmission& admission, int count) {
    while (admission.Waiting() != count) std::this_thread::yield();
}

TEST(BatchAdmissionTest, FilesGoTogetherWhileTheyFitAndInListOrder) {
    BatchAdmission admission(100);
    AdmittedFile first(admission, 0, 40);
    AdmittedFile second(admission, 1, 50);
    first.WaitUntilAdmitted();
    second.WaitUntilAdmitted();
    // The third does not fit beside them; the fourth would, but its turn comes after the third.
    std::optional<AdmittedFile> fourth;
    fourth.emplace(admission, 3, 5);
    WaitForWaiting(admission, 1);
    AdmittedFile third(admission, 2, 30);
    WaitForWaiting(admission, 2);
    EXPECT_FALSE(third.Admitted());
    EXPECT_FALSE(fourth->Admitted());

    first.Release();
    third.WaitUntilAdmitted();
    fourth->WaitUntilAdmitted();
    EXPECT_EQ(admission.PeakFiles(), 3);
    EXPECT_EQ(admission.PeakBytes(), 90);
}

TEST(BatchAdmissionTest, AFileLargerThanTheBudgetRunsAlone) {
    BatchAdmission admission(100);
    std::optional<AdmittedFile> small;
    small.emplace(admission, 0, 10);
    small->WaitUntilAdmitted();
    AdmittedFile large(admission, 1, 500);
    WaitForWaiting(admission, 1);
    EXPECT_FALSE(large.Admitted());  // not beside another file

    small.reset();
    large.WaitUntilAdmitted();
    AdmittedFile after(admission, 2, 1);
    WaitForWaiting(admission, 1);
    EXPECT_FALSE(after.Admitted());  // nothing beside it either

    large.Release();
    after.WaitUntilAdmitted();
    EXPECT_EQ(admission.PeakFiles(), 1);
    EXPECT_EQ(admission.PeakBytes(), 500);
}

// A stop lets every waiting file go on at once, holding nothing, and every later file too.
TEST(BatchAdmissionTest, OpenLetsEveryWaitingFileGo) {
    BatchAdmission admission(100);
    AdmittedFile holder(admission, 0, 100);
    holder.WaitUntilAdmitted();
    std::vector<std::unique_ptr<AdmittedFile>> waiting;
    for (std::size_t index = 1; index <= 3; ++index) waiting.push_back(std::make_unique<AdmittedFile>(admission, index, 60));
    WaitForWaiting(admission, 3);

    admission.Open();
    for (const auto& file : waiting) file->WaitUntilAdmitted();
    AdmittedFile later(admission, 9, 1000);
    later.WaitUntilAdmitted();
    EXPECT_EQ(admission.PeakFiles(), 1);
    EXPECT_EQ(admission.PeakBytes(), 100);
}

}  // namespace
}  // namespace kelvara
