// What the application hands the core library at start-up, before anything lists the agents.
#pragma once

namespace vidav::AppHostInputs {

/// Makes the core read the user-defined agents from the settings store, anew on every read.
void install();

} // namespace vidav::AppHostInputs
