// Where this build put the programs the benchmarks start, and the shared fixtures: compiled into one
// generated source file, so no other object names a folder of this checkout.
#pragma once

namespace vidav::benchmarks::paths {

extern const char* const app; ///< the vidav application (empty when the build has none)
extern const char* const
    minimalQuickWindow;                  ///< the yardstick of its start-up (empty when the build has none)
extern const char* const bridge;         ///< the vidav-bridge program
extern const char* const trivialProgram; ///< the yardstick the bridge's start-up is compared with
extern const char* const chatStoreRead;  ///< the chat store benchmark's measuring and reading program
extern const char* const sharedFixtures; ///< the fixtures real agents wrote, beside the checkout
extern const char* const ownFixtures;    ///< Tests/Fixtures
extern const char* const buildFolder;    ///< this build's folder, where generated inputs are kept

} // namespace vidav::benchmarks::paths
