// The keyboard a panel field borrows: back to the window that held it, unless the user has moved on.
#include "Vidav/Card/KeyboardLoan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

/// A window manager that activates at once and remembers what it was asked.
struct LoanDesktop : KeyboardLoan::Desktop {
    std::uint32_t active = 0;
    std::set<std::uint32_t> windows{1, 2, 9};
    std::vector<std::string> asked;
    std::uint32_t activeWindow() override { return active; }
    bool exists(std::uint32_t window) override { return windows.contains(window); }
    void activate(std::uint32_t window) override {
        asked.push_back("activate " + std::to_string(window));
        active = window;
    }
    void dropFocus() override {
        asked.push_back("drop");
        active = 0;
    }
};

constexpr std::uint32_t panel = 9;

TEST(KeyboardLoanTest, TheKeyboardGoesBackToItsLenderUnlessTheUserMovedOn) {
    const struct Case {
        const char* name;
        std::uint32_t activeBefore;
        std::uint32_t clickedMeanwhile; ///< 0: none
        bool lenderCloses;
        std::vector<std::string> asked;
        std::uint32_t activeAfter;
    } cases[] = {
        {"back to the editor", 1, 0, false, {"activate 9", "activate 1"}, 1},
        {"the user clicked another window", 1, 2, false, {"activate 9"}, 2},
        {"nobody held it", 0, 0, false, {"activate 9", "drop"}, 0},
        {"the lender closed meanwhile", 1, 0, true, {"activate 9", "drop"}, 0},
        {"the panel held it already", panel, 0, false, {"activate 9", "drop"}, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        LoanDesktop desktop;
        desktop.active = each.activeBefore;
        KeyboardLoan loan;
        loan.borrow(desktop, panel);
        EXPECT_TRUE(loan.isOut());
        EXPECT_EQ(desktop.active, panel);
        if (each.clickedMeanwhile != 0)
            desktop.active = each.clickedMeanwhile;
        if (each.lenderCloses)
            desktop.windows.erase(each.activeBefore);
        loan.giveBack(desktop);
        EXPECT_FALSE(loan.isOut());
        EXPECT_EQ(desktop.asked, each.asked);
        EXPECT_EQ(desktop.active, each.activeAfter);
    }
}

TEST(KeyboardLoanTest, ASecondBorrowKeepsTheFirstLenderAndOnlyOneLoanIsGivenBack) {
    LoanDesktop desktop;
    desktop.active = 1;
    KeyboardLoan loan;
    loan.giveBack(desktop);
    EXPECT_TRUE(desktop.asked.empty()) << "nothing was lent";
    loan.borrow(desktop, panel);
    loan.borrow(desktop, panel);
    loan.giveBack(desktop);
    loan.giveBack(desktop);
    EXPECT_EQ(desktop.asked, (std::vector<std::string>{"activate 9", "activate 9", "activate 1"}));
    EXPECT_EQ(desktop.active, 1U);
}

} // namespace
} // namespace vidav
