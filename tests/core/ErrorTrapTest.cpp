#include "core/Error.h"
#include "core/ErrorTrap.h"
#include "tests/support/ScriptedPlatform.h"

#include <gtest/gtest.h>

using namespace cw;

TEST(ErrorTrap, BoxTextCaptionAndStyle)
{
    test::ScriptedPlatform platform;
    ErrorTrap trap(platform, QStringLiteral("Tamberlow2021/08/31.Form1.Form_Load"));
    EXPECT_FALSE(trap.run(136, [] {
        throw Error(ErrorNumber::InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
    }));
    ASSERT_EQ(platform.messages.size(), 1u);
    const auto& box = platform.messages[0];
    EXPECT_EQ(box.caption, QStringLiteral("Application Error"));
    EXPECT_EQ(box.icon, Platform::Icon::Warning);
    EXPECT_EQ(box.buttons, Platform::Buttons::Ok);
    EXPECT_EQ(box.text, QStringLiteral("Invalid procedure call or argument\r\nin Tamberlow2021/08/31.Form1.Form_Load at line 136\r\r"
                                       "Please email screenshot of this message to support@calderwick.example.com"));
}

TEST(ErrorTrap, ResumesByActionAndStaysArmed)
{
    test::ScriptedPlatform platform;
    ErrorTrap trap(platform, QStringLiteral("Loc"));
    QStringList done;
    // Three actions under one step number: the first fails, the other two still run.
    trap.run(130, [] { throw std::runtime_error("caption failed"); });
    trap.run(130, [&] { done << QStringLiteral("icon"); });
    trap.run(130, [&] { done << QStringLiteral("title"); });
    trap.run(132, [] { throw std::runtime_error("second"); });
    EXPECT_EQ(done, (QStringList{QStringLiteral("icon"), QStringLiteral("title")}));
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_TRUE(platform.messages[0].text.startsWith(QStringLiteral("caption failed\r\nin Loc at line 130\r\r")));
    EXPECT_TRUE(platform.messages[1].text.startsWith(QStringLiteral("second\r\nin Loc at line 132\r\r")));
}

TEST(ErrorTrap, FailedBranchTestGoesInsideTheBranch)
{
    test::ScriptedPlatform platform;
    ErrorTrap trap(platform, QStringLiteral("Loc"));
    EXPECT_TRUE(trap.test(104, []() -> bool { throw std::runtime_error("x"); }));
    EXPECT_FALSE(trap.test(104, [] { return false; }));
    EXPECT_EQ(trap.lastStep(), 104);
}
