#include <gtest/gtest.h>

#include <string>

#include "utilities/ObjectList.h"

namespace kelvara {
namespace {

// Counts its live instances so the tests see exactly which elements were deleted.
struct Tracked {
    explicit Tracked(int value, int& liveCount) : value(value), live(liveCount) { ++live; }
    virtual ~Tracked() { --live; }
    int value;
    int& live;
};

struct TrackedChild : Tracked {
    TrackedChild(int value, int& liveCount, std::string& log)
        : Tracked(value, liveCount), log(log) {}
    ~TrackedChild() override { log += "child;"; }
    std::string& log;
};

TEST(ObjectList, CursorWalksInOrderAndReachesElementsAddedDuringTheLoop) {
    int live = 0;
    ObjectList<Tracked> list(true);
    EXPECT_EQ(list.Add(new Tracked(1, live)), 0);
    EXPECT_EQ(list.Add(new Tracked(2, live)), 1);

    EXPECT_EQ(list.Reset(), 2);
    std::string seen;
    while (list.HasNext()) {
        Tracked* item = list.Next();
        seen += std::to_string(item->value);
        if (item->value == 2) list.Add(new Tracked(3, live));
    }
    EXPECT_EQ(seen, "123");
    EXPECT_EQ(list.CountSnapshot(), 3);
    EXPECT_EQ(list.Next(), nullptr);  // past the end

    list.Reset();  // a new loop starts from the first element again
    EXPECT_EQ(list.Next()->value, 1);
    EXPECT_EQ(list.GetAt(2)->value, 3);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST(ObjectList, OwningListDeletesThroughTheVirtualDestructor) {
    int live = 0;
    std::string log;
    {
        ObjectList<Tracked> list(true);
        list.Add(new Tracked(1, live));
        list.Add(nullptr);  // null elements are skipped, not deleted
        list.Add(new TrackedChild(2, live, log));
        EXPECT_EQ(live, 2);
    }
    EXPECT_EQ(live, 0);
    EXPECT_EQ(log, "child;");
}

TEST(ObjectList, NonOwningListLeavesElementsButDeleteAllStillDeletes) {
    int live = 0;
    Tracked kept(1, live);
    {
        ObjectList<Tracked> view(false);
        view.Add(&kept);
        EXPECT_FALSE(view.OwnsElements());
    }
    EXPECT_EQ(live, 1);  // the destructor of a non-owning list deletes nothing

    ObjectList<Tracked> list(false);
    list.Add(new Tracked(2, live));
    list.Add(new Tracked(3, live));
    list.DeleteAll();
    EXPECT_EQ(live, 1);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.HasNext());
}

TEST(ObjectList, FreeFunctionsEmptyVectorsAndLists) {
    int live = 0;
    std::vector<Tracked*> array{new Tracked(1, live), nullptr, new Tracked(2, live)};
    DeleteAllObjects(array);
    EXPECT_TRUE(array.empty());
    std::list<Tracked*> list{new Tracked(3, live), nullptr};
    DeleteAllListObjects(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace kelvara
