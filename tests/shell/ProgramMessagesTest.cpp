// Every message of the program's workers and windows, through the one channel: each posted
// message reaches the handler named for its type and no other, even with every type's handler
// named on one inbox; and no two of them share an identity.
#include "platform/qt/Channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controls/DesktopLauncher.h"
#include "controls/ImageButton.h"
#include "engine/BatchMessages.h"
#include "forms/ResultPageWorker.h"
#include "forms/WatermarkPictureLoader.h"
#include "forms/WatermarkPreview.h"
#include "publishing/FtpUploadWorker.h"
#include "publishing/PackageWorker.h"
#include "shell/FolderCommands.h"
#include "shell/FolderListing.h"
#include "shell/FolderSearch.h"
#include "shell/FolderTree.h"
#include "shell/PhotoItem.h"
#include "shell/PhotoTurnWorker.h"

namespace kelvara::test {
namespace {

template <class... Messages>
struct MessageList {
    static constexpr std::size_t kCount = sizeof...(Messages);
    static inline const std::array<MessageIdentity, kCount> kIdentities{MessageIdentityOf<Messages>...};
};

using ProgramMessages = MessageList<
    // The batch worker.
    WM_BATCH_FINISHED, WM_BATCH_FILE_FAILED, WM_BATCH_WRITE_FAILED, WM_BATCH_FILE_DAMAGED, WM_BATCH_THUMBNAIL_FAILED,
    WM_BATCH_FOLDER_FAILED,
    // The FTP upload.
    WM_FTP_UPLOAD_ERROR, WM_FTP_UPLOAD_DONE, WM_FTP_UPLOAD_PROGRESS, WM_FTP_UPLOAD_FILE,
    // Packages and websites.
    WM_PACKAGE_PROGRESS, WM_PACKAGE_DONE, WM_WEBSITE_DONE,
    // The thumbnail loader and the photo turns.
    WM_PHOTO_ITEM_LOADED, WM_PHOTO_LOAD_DONE, WM_PHOTO_TURN_STEP, WM_PHOTO_TURN_ENDED,
    // The folder tree's listings, home folders and changes; the folder search, its window and
    // the tree.
    WM_LATEST_RESULT<StringList>, WM_LATEST_RESULT<TreeRoots>, WM_TREE_FOLDER_MADE, WM_TREE_FOLDER_RENAMED,
    WM_LATEST_REPORT<std::vector<FoundEntry>>, WM_LATEST_RESULT<FolderSearchResult>, WM_SEARCH_FOLDER_STEP,
    WM_SEARCH_FOLDER_RUN,
    // The watermark pictures and its mark's scaling, the results pages, printing, and the image
    // button's menu.
    WM_LATEST_RESULT<std::unique_ptr<PreparedPicture>>, WM_LATEST_RESULT<std::shared_ptr<PhotoRecord>>, WM_LATEST_RESULT<std::string>,
    WM_PRINT_PICTURE_DECODED, WM_COMMAND>;

// An inbox with a handler for every type of the list; each records its type's place in it.
template <class... Messages>
void NameEveryHandler(Inbox& inbox, std::vector<std::size_t>& taken, MessageList<Messages...>) {
    std::size_t index = 0;
    (inbox.On<Messages>([&taken, place = index++](Messages&) { taken.push_back(place); }), ...);
}

// Posts one message of each type of the list in turn, from a worker thread as the program's
// workers post, and gives what each reached.
template <class... Messages>
std::vector<std::vector<std::size_t>> PostEach(Inbox& inbox, std::vector<std::size_t>& taken,
                                                MessageList<Messages...>) {
    std::vector<std::vector<std::size_t>> reached;
    const auto postOne = [&](auto message) {
        taken.clear();
        const WindowHandle handle = inbox.Handle();
        bool accepted = false;
        std::thread worker([&] { accepted = Post(handle, std::move(message)); });
        worker.join();
        EXPECT_TRUE(accepted);
        QCoreApplication::sendPostedEvents();
        reached.push_back(taken);
    };
    (postOne(Messages{}), ...);
    return reached;
}

// Under AddressSanitizer the compiler cannot compare the identities in a constant expression:
// they are checked here.
TEST(ProgramMessagesTest, NoTwoMessageTypesShareAnIdentity) {
    const auto& identities = ProgramMessages::kIdentities;
    for (std::size_t i = 0; i < identities.size(); ++i) {
        for (std::size_t j = i + 1; j < identities.size(); ++j) {
            EXPECT_NE(identities[i], identities[j]) << "messages " << i << " and " << j << " of the list";
        }
    }
    // Once both 0x1634 as numbers: a window taking both would have confused them.
    EXPECT_NE(MessageIdentityOf<WM_FTP_UPLOAD_ERROR>, MessageIdentityOf<WM_PHOTO_LOAD_DONE>);
}

TEST(ProgramMessagesTest, EveryMessageReachesTheHandlerNamedForItAndNoOther) {
    Inbox inbox;
    std::vector<std::size_t> taken;
    NameEveryHandler(inbox, taken, ProgramMessages{});

    const std::vector<std::vector<std::size_t>> reached = PostEach(inbox, taken, ProgramMessages{});

    ASSERT_EQ(reached.size(), ProgramMessages::kCount);
    for (std::size_t i = 0; i < reached.size(); ++i) {
        EXPECT_EQ(reached[i], std::vector<std::size_t>{i}) << "message " << i << " of the list";
    }
}

}  // namespace
}  // namespace kelvara::test
