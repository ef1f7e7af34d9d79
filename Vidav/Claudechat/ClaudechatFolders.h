// Where the desktop chat app keeps its files on this desktop. Read, never written.
#pragma once

#include <string>

namespace vidav::ClaudechatFolders {

/// The chat app's support folder: "$XDG_CONFIG_HOME/Claude", else "~/.config/Claude", from the user's
/// environment (not the injectable home: the chat app does not follow it).
std::string supportFolder();

/// The chat app's IndexedDB folder, "<support folder>/IndexedDB": the store SystemClaudechatStoreReader
/// reads.
std::string indexedDBFolder();

} // namespace vidav::ClaudechatFolders
