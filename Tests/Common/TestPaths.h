// Where this build put the programs the tests start and the folders they read and write.
//
// The values are compiled into one generated source file per test binary, so no other file's compilation
// names a folder of this checkout: their objects are then the same in every checkout, and a compiler cache
// shares them. A binary defines only the paths it was given; naming another one fails at its link.
#pragma once

namespace vidav::testing::paths {

extern const char* const bridge;              ///< the vidav-bridge program
extern const char* const app;                 ///< the vidav program
extern const char* const appLeakSuppressions; ///< LeakSanitizer's suppressions for the application
extern const char* const screenshots;         ///< where views write what they drew, for people to look at
extern const char* const ownFixtures;         ///< Tests/Fixtures
extern const char* const sharedFixtures;      ///< the fixtures real agents wrote, beside the checkout
extern const char* const buildFolder;         ///< this build's folder, for `cmake --install`
extern const char* const cmake;               ///< the cmake program that configured this build
extern const char* const agentStandIn;        ///< Tests/Helpers/AgentStandIn, a process posing as an agent
extern const char* const crashingChild;       ///< Tests/Helpers/CrashingChild, a process that crashes

} // namespace vidav::testing::paths
