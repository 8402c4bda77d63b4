// The big flag pictures: read into the object's picture, unless the file is
// missing or larger than the flag block, when the old picture stays.
#include "fe/engine/feres.h"
#include "fe/objects/box.h"
#include "fe/screens/teamlists.h"
#include "fetest.h"

namespace {

struct FlagFiles : fetest::Tree {
    void SetUp() override
    {
        Tree::SetUp();
        createobjectpool(64 * 1024);
    }
};

TEST_F(FlagFiles, ATooLargeOrMissingFileLeavesTheOldFlag)
{
    LayoutObject* flag = createbox();
    ASSERT_NE(flag, nullptr);
    const auto* box = reinterpret_cast<const BoxObject*>(flag);
    put("fe\\global\\f039.fsh", fetest::bank({"flag"}));
    std::string large = fetest::bank({"flag"});
    large.resize(60000, '\0');
    put("fe\\global\\f008.fsh", large);

    ASSERT_EQ(loadflagpicture(flag, 39), 1);
    const int16_t shown = box->shapeslot;
    ASSERT_GE(shown, 0);
    EXPECT_NE(getshapefile(shown), nullptr);
    EXPECT_EQ(loadflagpicture(flag, 8), 0);
    EXPECT_EQ(box->shapeslot, shown);
    EXPECT_EQ(loadflagpicture(flag, 12), 0);
    EXPECT_EQ(box->shapeslot, shown);
}

}  // namespace
