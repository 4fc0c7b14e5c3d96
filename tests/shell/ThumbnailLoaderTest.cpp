/*
 * Tests how thumbnails are decoded and how the loader hands them to a view. The decode helpers
 * pick a format from the final extension and decode a JPEG at a reduced scale, but still size the
 * thumbnail from the full picture. A stop token cuts the decode short and leaves an empty item.
 * The loader reads a folder on a worker and posts each item, keyed by its listing index, to its
 * inbox; its two handlers take the items and then the end of the load. LoaderView gathers what the
 * handlers receive into Received. Tests hold a worker with a start hook and a promise, then join
 * it through ProgramWorkers.
 */
#include "shell/ThumbnailLoader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <map>

#include "engine/PictureSize.h"
#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"
#include "platform/Text.h"
#include "shell/ThumbnailDecode.h"
#include "tests/imaging/ImagePatterns.h"
#include "tests/imaging/LibjpegReference.h"
#include "tests/shell/ShellTestSupport.h"

namespace kelvara::test {
namespace {

// The gtest ASSERTs here return only from this helper, so the calling test keeps running after a
// failed write.
void WritePicture(const std::string& path, int width, int height, int bpp, ImageFormat format) {
    RasterImage image(width, height, bpp, format);
    ASSERT_TRUE(image.HasPixels());
    FillPattern(image);
    ASSERT_TRUE(image.SaveFile(path.c_str(), format)) << path << ": " << image.ErrorText();
}

// What a view keeps of one load: the items the loader hands on, by listing index.
struct Received {
    // Items are keyed by listing index, so a missing key shows a file that got no item; order
    // keeps the order in which the items arrived.
    std::map<std::size_t, std::unique_ptr<PhotoItem>> items;
    std::vector<std::size_t> order;
    bool done = false;
    // Empty when the folder was listed; otherwise it holds the reason text the loader gave.
    std::string unreadable;
};

// Takes a load's items the way the browser does: through the loader's handlers on its inbox.
class LoaderView {
public:
    // The handlers capture this, so each item and the end of the load land in this view's
    // received_.
    LoaderView()
        : loader_({[this](std::size_t index, std::unique_ptr<PhotoItem> item) {
                       received_.order.push_back(index);
                       received_.items[index] = std::move(item);
                   },
                   [this](const std::string& unreadable) {
                       received_.done = true;
                       received_.unreadable = unreadable;
                   }}) {}

    ThumbnailLoader& Loader() { return loader_; }
    Received& Current() { return received_; }

    // Loads the folder and delivers messages until its load has ended.
    void LoadAndWait(const std::string& folder, int thumbHeight = 50) {
        // The reset is needed because a done left over from an earlier load would otherwise end
        // the wait before this load reports anything.
        received_ = Received{};
        loader_.Load(folder, thumbHeight);
        // DeliverUntil gives up after a minute, so a load that never ends fails the test instead
        // of hanging it.
        ASSERT_TRUE(DeliverUntil([&] { return received_.done; })) << folder;
    }

private:
    ThumbnailLoader loader_;
    Received received_;
};

TEST(ThumbnailDecodeTest, FormatComesFromTheFinalExtension) {
    struct Case {
        const char* name;
        std::optional<ImageFormat> format;
    };
    // Only the last dot of the last path component counts, in any case: "trip.png/readme" and
    // "jpg" have no picture extension, and "holiday.jpg.txt" ends in txt.
    for (const Case& c : std::vector<Case>{{"a.jpg", ImageFormat::Jpeg},
                                           {"A.JPEG", ImageFormat::Jpeg},
                                           {"b.gif", ImageFormat::Gif},
                                           {"c.bmp", ImageFormat::Bmp},
                                           {"c.dib", ImageFormat::Bmp},
                                           {"d.Png", ImageFormat::Png},
                                           {"e.tif", ImageFormat::Tiff},
                                           {"e.tiff", ImageFormat::Tiff},
                                           {"holiday.jpg.txt", std::nullopt},
                                           {"x.jpgx", std::nullopt},
                                           {"trip.png/photo.jpg", ImageFormat::Jpeg},
                                           {"trip.png/readme", std::nullopt},
                                           {"jpg", std::nullopt}}) {
        EXPECT_EQ(ThumbnailFormatForName(c.name), c.format) << c.name;
    }
}

TEST(ThumbnailDecodeTest, ReducedJpegDecodeKeepsTheFullDecodesSizes) {
    TempDir dir;
    WritePicture(dir / "wide.jpg", 801, 401, 24, ImageFormat::Jpeg);
    const auto file = std::unique_ptr<std::FILE, int (*)(std::FILE*)>(std::fopen((dir / "wide.jpg").c_str(), "rb"), std::fclose);
    // The size is read from the file's header without decoding the pixels.
    const std::optional<SIZE> size = ReadJpegPictureSize(file.get());
    ASSERT_TRUE(size);
    EXPECT_EQ(size->cx, 801);
    EXPECT_EQ(size->cy, 401);

    struct Case {
        SIZE picture;
        int thumbHeight;
        int scale;
    };
    // Each expected scale is the largest of 8, 4, 2 and 1 that keeps the height divided by the
    // scale at least the thumbnail height. For example, 400/8 = 50 suits 50, but for 60 only 400/4
    // = 100 does; 60/2 = 30 is below 50, so the scale falls to 1.
    for (const Case& c : std::vector<Case>{{{801, 401}, 50, 8}, {{800, 400}, 50, 8}, {{800, 400}, 60, 4},
                                           {{800, 400}, 200, 2}, {{100, 60}, 50, 1}, {{8, 4000}, 50, 8}}) {
        EXPECT_EQ(JpegScaleForThumbnail(c.picture, c.thumbHeight), c.scale) << c.picture.cx << "x" << c.picture.cy;
    }

    // 801 x 50 / 401 = 99, whatever scale decoded the pixels.
    const auto item = LoadPhotoItem(dir / "wide.jpg", ImageFormat::Jpeg, 50);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Width(), 99);
    EXPECT_EQ(item->Height(), 50);
}

// A progressive photo's thumbnail comes from its DC alone at 1/8; without chroma subsampling
// that is exactly libjpeg's 1/8 decode, and the file holds no more than a progressive photo
// from a camera or an editor does.
TEST(ThumbnailDecodeTest, AProgressiveJpegGivesTheSameThumbnail) {
    TempDir dir;
    LibjpegInput input = RgbPicture(801, 401);
    input.progressive = true;
    input.lumaH = input.lumaV = 1;
    const std::string bytes = LibjpegEncode(input);
    WriteFile(dir / "progressive.jpg", bytes);
    const auto item = LoadPhotoItem(dir / "progressive.jpg", ImageFormat::Jpeg, 50);
    ASSERT_TRUE(item);

    // The reference decodes the same bytes at 1/8 and is scaled by the same helper, so any pixel
    // difference comes from the progressive path.
    JpegCodec reference;
    ImageStream stream(static_cast<const void*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    ASSERT_TRUE(reference.DecodeStreamScaled(&stream, 8));
    ScaleToThumbnail(reference, 801, 401, 50);
    EXPECT_TRUE(SamePicture(reference, item->thumbnail));
    // 801 × 50 / 401 = 99.87, truncated to 99.
    EXPECT_EQ(item->Width(), 99);
}

TEST(ThumbnailDecodeTest, AStopRequestCancelsTheJpegDecode) {
    TempDir dir;
    WritePicture(dir / "photo.jpg", 640, 480, 24, ImageFormat::Jpeg);
    std::stop_source stop;
    // The stop is requested before the call, so the decode is cancelled from its start.
    stop.request_stop();
    const auto cancelled = LoadPhotoItem(dir / "photo.jpg", ImageFormat::Jpeg, 50, stop.get_token());
    ASSERT_TRUE(cancelled);
    // A cancelled decode still gives an item, with height 0, as an undecodable file does; the same
    // file then loads to height 50 without the token.
    EXPECT_EQ(cancelled->Height(), 0);
    EXPECT_EQ(LoadPhotoItem(dir / "photo.jpg", ImageFormat::Jpeg, 50)->Height(), 50);
}

TEST(ThumbnailLoaderTest, LoadsImageFilesWithTheirListingIndexes) {
    TempDir dir;
    WritePicture(dir / "a.jpg", 40, 20, 24, ImageFormat::Jpeg);
    WriteFile(dir / "b.txt", "text");
    WritePicture(dir / "c.png", 20, 40, 24, ImageFormat::Png);
    LoaderView view;
    view.LoadAndWait(dir.Path());
    const Received& received = view.Current();
    // b.txt takes index 1 in the listing but yields no item, so indexes count listed files, not
    // items.
    EXPECT_EQ(received.order, (std::vector<std::size_t>{0, 2}));
    ASSERT_EQ(received.items.size(), 2u);
    const PhotoItem& a = *received.items.at(0);
    EXPECT_EQ(a.path, dir / "a.jpg");
    EXPECT_EQ(a.format, ImageFormat::Jpeg);
    // The width keeps the picture's ratio at height 50: 40 × 50 / 20 = 100, and for c, 20 × 50 /
    // 40 = 25.
    EXPECT_EQ(a.Width(), 100);
    EXPECT_EQ(a.Height(), 50);
    const PhotoItem& c = *received.items.at(2);
    EXPECT_EQ(c.format, ImageFormat::Png);
    EXPECT_EQ(c.Width(), 25);
    EXPECT_EQ(c.Height(), 50);
}

TEST(ThumbnailLoaderTest, BadFilesAndMisleadingNames) {
    TempDir dir;
    WriteFile(dir / "broken.jpg", "this is no JPEG");
    WriteFile(dir / "broken.tif", "this is no TIFF and no BMP");
    WritePicture(dir / "x.tiff", 30, 10, 24, ImageFormat::Bmp);
    WritePicture(dir / "holiday.jpg.txt", 30, 10, 24, ImageFormat::Jpeg);
    MakeFolder(dir / "trip.png");
    WritePicture(dir / "trip.png/inside.jpg", 30, 10, 24, ImageFormat::Jpeg);

    LoaderView view;
    view.LoadAndWait(dir.Path());
    const Received& received = view.Current();
    // Listing: broken.jpg 0, broken.tif 1, holiday.jpg.txt 2, x.tiff 3.
    EXPECT_EQ(received.order, (std::vector<std::size_t>{0, 3}));
    ASSERT_EQ(received.items.size(), 2u);
    EXPECT_EQ(received.items.at(0)->Height(), 0) << "an undecodable JPEG is an empty item";
    EXPECT_EQ(received.items.at(0)->path, dir / "broken.jpg");
    const PhotoItem& bmpInTiff = *received.items.at(3);
    // The format comes from the file's contents, not from its .tiff name: 30 × 50 / 10 = 150 wide.
    EXPECT_EQ(bmpInTiff.format, ImageFormat::Bmp);
    EXPECT_EQ(bmpInTiff.Width(), 150);
    EXPECT_EQ(bmpInTiff.Height(), 50);

    view.LoadAndWait(dir / "trip.png");
    ASSERT_EQ(view.Current().items.size(), 1u);
    EXPECT_EQ(view.Current().items.at(0)->format, ImageFormat::Jpeg);
    EXPECT_EQ(view.Current().items.at(0)->Height(), 50);
}

// A folder that cannot be listed ends without items and says why; an empty folder and My
// Computer end without items and without a reason.
TEST(ThumbnailLoaderTest, EmptyUnlistableAndMyComputerEndWithoutItems) {
    TempDir dir;
    MakeFolder(dir / "empty");
    WritePicture(dir / "photo.jpg", 20, 20, 24, ImageFormat::Jpeg);
    MakeFolder(dir / "locked");
    WritePicture(dir / "locked/inside.jpg", 20, 20, 24, ImageFormat::Jpeg);
    // Mode 0 makes the folder unreadable; the mode is restored at the end so that TempDir can
    // remove the folder.
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    struct Case {
        std::string folder;
        std::string unreadable;
    };
    // The cases expect "|" to end like an empty folder; the other reasons are the system's error
    // texts.
    std::vector<Case> cases = {{dir / "empty", ""},
                               {"|", ""},
                               {dir / "missing", "No such file or directory"},
                               {dir / "photo.jpg", "Not a directory"}};
    if (::geteuid() != 0) cases.push_back({dir / "locked", "Permission denied"});  // root reads anything
    LoaderView view;
    for (const Case& c : cases) {
        view.LoadAndWait(c.folder);
        EXPECT_TRUE(view.Current().items.empty()) << c.folder;
        EXPECT_EQ(view.Current().unreadable, c.unreadable) << c.folder;
    }
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0700), 0);
}

TEST(ThumbnailLoaderTest, ManyFilesArriveInListingOrder) {
    TempDir dir;
    constexpr int kCount = 40;
    for (int i = 0; i < kCount; ++i) {
        // Zero-padded names put the listing in the order of i. Every third file is a PNG, so the
        // two decoders take turns.
        const std::string name = Format("%03d", i);
        WritePicture(dir / (name + (i % 3 == 0 ? ".png" : ".jpg")), 64 + i, 48, 24,
                     i % 3 == 0 ? ImageFormat::Png : ImageFormat::Jpeg);
    }
    LoaderView view;
    view.LoadAndWait(dir.Path(), 30);
    const Received& received = view.Current();
    ASSERT_EQ(received.order.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(received.order[static_cast<std::size_t>(i)], i);
        // The width is truncated: for i = 0, 64 × 30 / 48 = 40; for i = 1, 65 × 30 / 48 = 40.6,
        // which gives 40.
        EXPECT_EQ(received.items.at(i)->Width(), (64 + i) * 30 / 48) << i;
    }
}

TEST(ThumbnailLoaderTest, AReplacedLoadAddsNothing) {
    TempDir a;
    TempDir b;
    for (int i = 0; i < 5; ++i) WritePicture(a / Format("a%d.png", i), 10, 10, 24, ImageFormat::Png);
    WritePicture(b / "b0.png", 10, 10, 24, ImageFormat::Png);
    WritePicture(b / "b1.png", 10, 10, 24, ImageFormat::Png);

    LoaderView view;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The hook runs on the worker when a load starts; only folder a's worker blocks here, so b's
    // load can start and end while it waits.
    view.Loader().SetStartHook([&a, released](const std::string& folder) {
        if (folder == a.Path()) released.wait();
    });
    view.Loader().Load(a.Path(), 50);
    // Read straight after Load, this is the worker of a's load, kept so it can be joined after b
    // has replaced it.
    const WorkerId loaderOfA = view.Loader().Worker();
    // The user-interface thread does not wait for the held load.
    view.LoadAndWait(b.Path());
    release.set_value();
    ASSERT_TRUE(ProgramWorkers().Join(loaderOfA));
    // Any item a's worker posted after its release is delivered here and must not reach received.
    QCoreApplication::processEvents();

    const Received& received = view.Current();
    ASSERT_EQ(received.items.size(), 2u);
    EXPECT_EQ(received.items.at(0)->path, b / "b0.png");
    EXPECT_EQ(received.items.at(1)->path, b / "b1.png");
}

TEST(ThumbnailLoaderTest, AViewMayGoWhileItsLoaderWorks) {
    TempDir dir;
    for (int i = 0; i < 3; ++i) WritePicture(dir / Format("p%d.png", i), 10, 10, 24, ImageFormat::Png);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    WorkerId worker = kNoWorker;
    {
        // The view, and the loader with it, is destroyed while its worker is still blocked in the
        // hook.
        LoaderView view;
        view.Loader().SetStartHook([released](const std::string&) { released.wait(); });
        view.Loader().Load(dir.Path(), 50);
        worker = view.Loader().Worker();
    }
    release.set_value();
    // The worker ends on its own; what it still posts goes nowhere and is freed.
    EXPECT_TRUE(ProgramWorkers().Join(worker));
    // The test passes if joining and then delivering what the worker posted neither hangs nor
    // crashes.
    QCoreApplication::processEvents();
}

// Each load is a request of its own: only the latest one's items and end are handed over,
// whatever a replaced one's worker still posts.
TEST(ThumbnailLoaderTest, OnlyTheLatestLoadIsHandedOver) {
    int items = 0;
    int ends = 0;
    // The handlers only count, so the checks below show which posts got through.
    ThumbnailLoader loader({[&](std::size_t, std::unique_ptr<PhotoItem>) { ++items; }, [&](const std::string&) { ++ends; }});
    // A load of "|" ends without items, so both workers finish at once.
    const std::uint64_t first = loader.Load("|", 50);
    const WorkerId firstWorker = loader.Worker();
    const std::uint64_t second = loader.Load("|", 50);
    const WorkerId secondWorker = loader.Worker();
    ASSERT_NE(first, second);
    ASSERT_TRUE(ProgramWorkers().Join(firstWorker));
    ASSERT_TRUE(ProgramWorkers().Join(secondWorker));
    // Both ends are delivered now; only the second load's end is counted.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ends, 1) << "the replaced load's end is dropped, the current one's taken";

    // A third load, held at its start: a part posted as the first load's worker would is
    // dropped, one of its own handed over.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The hook is set before the third Load, so its worker posts nothing until the release.
    loader.SetStartHook([released](const std::string&) { released.wait(); });
    const std::uint64_t third = loader.Load("|", 50);
    const WorkerId thirdWorker = loader.Worker();
    for (const std::uint64_t load : {first, third}) {
        // The same item is posted under the first and third load ids; only the one tagged with the
        // current load is handed over.
        Post(loader.Handle(), WM_LATEST_REPORT<PhotoLoaded>{load, PhotoLoaded{0, std::make_unique<PhotoItem>()}});
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(items, 1);
    release.set_value();
    ASSERT_TRUE(ProgramWorkers().Join(thirdWorker));
    QCoreApplication::sendPostedEvents();
    // After the release, the third load's own end arrives and the count reaches two.
    EXPECT_EQ(ends, 2);
}

}  // namespace
}  // namespace kelvara::test
