#include "TestSupport.h"
#include "Vidav/Shell/InstanceLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace vidav {
namespace {

namespace fs = std::filesystem;

TEST(InstanceLock, OneHolderAtATimeAndTheNextTakesOverOnRelease) {
    testing::TemporaryDirectory folder;
    const fs::path path = folder.path() / ".vidav" / InstanceLock::fileName;

    bool heldElsewhere = true;
    auto first = InstanceLock::acquire(path, &heldElsewhere);
    ASSERT_TRUE(first);
    EXPECT_FALSE(heldElsewhere);
    // A missing folder is made owner-only: the sessions file lives there too.
    EXPECT_EQ(testing::fileMode(path.parent_path()), 0700u);
    EXPECT_EQ(testing::fileMode(path), 0600u);

    // The lock belongs to the open file, so a second open in this same process is refused too.
    EXPECT_FALSE(InstanceLock::acquire(path, &heldElsewhere));
    EXPECT_TRUE(heldElsewhere);

    // A moved lock still holds; the lock goes with its last holder.
    std::optional<InstanceLock> moved(std::move(*first));
    first.reset();
    EXPECT_FALSE(InstanceLock::acquire(path, &heldElsewhere));
    moved.reset();
    EXPECT_TRUE(InstanceLock::acquire(path, &heldElsewhere));
    EXPECT_FALSE(heldElsewhere);
}

TEST(InstanceLock, AFileThatCannotBeOpenedIsNotTakenForAnotherHolder) {
    testing::TemporaryDirectory folder;
    // A folder where the lock file should be.
    const fs::path path = folder.path() / InstanceLock::fileName;
    fs::create_directories(path);
    bool heldElsewhere = true;
    EXPECT_FALSE(InstanceLock::acquire(path, &heldElsewhere));
    EXPECT_FALSE(heldElsewhere);
}

} // namespace
} // namespace vidav
