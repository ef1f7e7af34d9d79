#include "Vidav/Card/AskRowCaption.h"
#include "Vidav/Card/VirareFolderDoor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(AskRowCaptionTest, SessionNameAndSpokenCaption) {
    struct Case {
        std::optional<std::string> slug;
        std::string title;
        std::optional<std::string> name;
        std::string spoken;
    };
    const Case cases[] = {
        {"~proj", "PROJ", std::nullopt, "PROJ"},
        {"~/proj", "proj", "proj", "/proj \u00B7 proj"},
        {"~proj", " \tProj\t ", std::nullopt, " \tProj\t "},
        {"~proj", "  fix login ", "fix login", "proj \u00B7 fix login"},
        {std::nullopt, "  untrimmed ", std::nullopt, "  untrimmed "},
        {"~", "title", std::nullopt, "title"},
        {"  ", "title", std::nullopt, "title"},
        {"~proj", " \t", std::nullopt, " \t"},
        // Only spaces and tabs are white space here: a line break makes the title say something else.
        {"proj", "\nproj", "\nproj", "proj \u00B7 \nproj"},
    };
    for (const auto& [slug, title, name, spoken] : cases) {
        EXPECT_EQ(AskRowCaption::sessionName(slug, title), name) << slug.value_or("(none)") << " / " << title;
        EXPECT_EQ(AskRowCaption::spoken(slug, title), spoken) << slug.value_or("(none)") << " / " << title;
    }
}

TEST(VirareFolderDoorTest, DestinationSkipsBlankFoldersAndKeepsTheFirstAsStored) {
    EXPECT_EQ(VirareFolderDoor::destination({"", "   ", "/a ", "/b"}), "/a ");
    EXPECT_EQ(VirareFolderDoor::destination({}), std::nullopt);
    // White space and newlines both count as blank here.
    EXPECT_EQ(VirareFolderDoor::destination({" \n", "\t"}), std::nullopt);
}

TEST(VirareFolderDoorTest, TooltipListsEveryNonBlankFolder) {
    const L10n english([] { return std::vector<std::string>{"en"}; });
    struct Case {
        std::vector<std::string> folders;
        std::string tooltip;
    };
    const Case cases[] = {
        {{"/a"}, "Open /a"},
        {{"", "/a", "/b"}, "Open /a\n/b"},
        {{"/a", "\n", "/b ", "/c"}, "Open /a\n/b \n/c"},
        {{"", " "}, ""},
    };
    for (const auto& [folders, tooltip] : cases)
        EXPECT_EQ(VirareFolderDoor::tooltip(folders, english), tooltip);
}

} // namespace
} // namespace vidav
