// The results window's pages are made on a worker: they arrive later, and only the latest
// request's page is shown.
#include "forms/ResultPageWorker.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <thread>

#include "controls/FakeHtmlView.h"
#include "controls/ResultsDialog.h"
#include "forms/ControlIds.h"
#include "forms/LumoForm.h"
#include "forms/ResultPages.h"
#include "platform/RegistryStore.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

constexpr int kTimeoutMs = 60000;

// A folder that answers only when released: its page is made on the worker, held there.
struct SlowFolder {
    ResultPageWorker::Make Page(std::string html) {
        return [this, html] {
            while (!released) std::this_thread::yield();
            return html;
        };
    }
    ~SlowFolder() {
        released = true;
        ProgramWorkers().JoinAll();
    }
    std::atomic<bool> released{false};
};

TEST(ResultPageWorker, APageArrivesLaterAndOnlyTheLatestRequestIsShown) {
    std::vector<std::string> shown;
    ResultPageWorker pages([&](const std::string& html) { shown.push_back(html); });
    SlowFolder slow;

    // A slow folder's page, then another asked before it answered: the first is never shown,
    // even when it comes last.
    ASSERT_TRUE(pages.Request(slow.Page("slow")));
    EXPECT_TRUE(pages.Pending());
    ASSERT_TRUE(pages.Request([] { return std::string("quick"); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pages.Pending(); }, kTimeoutMs));
    EXPECT_EQ(shown, std::vector<std::string>{"quick"});
    slow.released = true;
    ProgramWorkers().JoinAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, std::vector<std::string>{"quick"});

    // A page dropped while it is made (an address shown instead) never arrives either.
    SlowFolder another;
    ASSERT_TRUE(pages.Request(another.Page("dropped")));
    pages.Drop();
    EXPECT_FALSE(pages.Pending());
    another.released = true;
    ProgramWorkers().JoinAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, std::vector<std::string>{"quick"});
}

// A worker still making a page when its window goes finds no receiver; nothing is left behind.
TEST(ResultPageWorker, AWindowMayGoWhileItsPageIsMade) {
    SlowFolder slow;
    bool shown = false;
    {
        ResultPageWorker pages([&](const std::string&) { shown = true; });
        ASSERT_TRUE(pages.Request(slow.Page("late")));
    }
    slow.released = true;
    ProgramWorkers().JoinAll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
}

// "view" of a row: the click returns before the folder is read; the results window opens with
// the page when it has arrived.
TEST(ResultPageWorker, TheFormsViewButtonShowsTheFolderPageWhenItArrives) {
    auto store = RegistryStore::CreateInMemory();
    RegistryStore::OverrideCurrentUser(store);
    FakeServices services;
    FakeHtmlViews views;
    test::TempDir folder;
    test::WriteFile(folder / "a.jpg", "x");
    {
        LumoForm form;
        SetWindowText(FindControl(&form, form_ids::kInput), folder.Path());
        FindControlAs<QAbstractButton>(&form, form_ids::kViewInput)->click();
        EXPECT_TRUE(form.PagePending());
        EXPECT_EQ(form.ResultsIfCreated(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.PagePending(); }, kTimeoutMs));
        ASSERT_NE(form.ResultsIfCreated(), nullptr);
        EXPECT_TRUE(form.ResultsIfCreated()->isVisible());
        EXPECT_EQ(form.ResultsIfCreated()->Html(), FolderPage(folder.Path(), PageHost::Form));
    }
    RegistryStore::OverrideCurrentUser(nullptr);
}

}  // namespace
}  // namespace kelvara
